#include "framework/PopupMenu.h"

#include <QComboBox>
#include <QVariant>

#include "framework/EventGuard.h"
#include "framework/Font.h"

namespace fw {

namespace {

class Mute {
 public:
  explicit Mute(int& counter) : counter_(counter) { ++counter_; }
  ~Mute() { --counter_; }
  Mute(const Mute&) = delete;
  Mute& operator=(const Mute&) = delete;

 private:
  int& counter_;
};

}  // namespace

PopupMenu::PopupMenu(Window* window, const std::string& name, int left, int top, int width, int height)
    : Control(window, name, new QComboBox, left, top, width, height),
      combo_(static_cast<QComboBox*>(Widget())),
      events_(new QObject(combo_)) {
  combo_->setFocusPolicy(Qt::NoFocus);
  combo_->setEditable(false);
  // Every index move, the user's and setCurrentIndex's alike, passes here.
  QObject::connect(combo_, &QComboBox::currentIndexChanged, events_, [this] {
    if (muted_ == 0) GuardEvent("PopupMenu.Change", [this] { FireChange(); });
  });
}

PopupMenu::~PopupMenu() { delete events_; }

void PopupMenu::AddRow(const std::string& text) {
  Mute mute(muted_);
  const int before = combo_->currentIndex();
  combo_->addItem(QString::fromStdString(text));
  // QComboBox chooses the first row it gets; the original kept none chosen until told.
  if (before == -1 && combo_->currentIndex() != -1) combo_->setCurrentIndex(-1);
}

void PopupMenu::AddRow(const std::string& text, int tag) {
  AddRow(text);
  SetRowTag(combo_->count() - 1, tag);
}

void PopupMenu::RemoveRow(int row) {
  if (row < 0 || row >= combo_->count()) return;
  const int chosen = combo_->currentIndex();
  {
    Mute mute(muted_);
    combo_->removeItem(row);
    if (row == chosen) {
      combo_->setCurrentIndex(-1);
    } else if (row < chosen) {
      combo_->setCurrentIndex(chosen - 1);
    }
  }
  if (row == chosen) FireChange();
}

void PopupMenu::DeleteAllRows() {
  const bool hadChoice = combo_->currentIndex() != -1;
  {
    Mute mute(muted_);
    combo_->clear();
  }
  if (hadChoice) FireChange();
}

int PopupMenu::ListCount() const { return combo_->count(); }

std::string PopupMenu::List(int row) const {
  if (row < 0 || row >= combo_->count()) return {};
  return combo_->itemText(row).toStdString();
}

int PopupMenu::RowTag(int row) const {
  if (row < 0 || row >= combo_->count()) return 0;
  return combo_->itemData(row).toInt();
}

void PopupMenu::SetRowTag(int row, int tag) {
  if (row < 0 || row >= combo_->count()) return;
  combo_->setItemData(row, tag);
}

int PopupMenu::ListIndex() const { return combo_->currentIndex(); }

void PopupMenu::SetListIndex(int row) {
  if (row < -1 || row >= combo_->count()) return;
  combo_->setCurrentIndex(row);  // raises Change through currentIndexChanged when it moves
}

std::string PopupMenu::Text() const {
  return combo_->currentIndex() < 0 ? std::string() : combo_->currentText().toStdString();
}

void PopupMenu::SetTextSize(int size) {
  textSize_ = size;
  Font::Apply(combo_, textSize_, bold_);
}

void PopupMenu::SetBold(bool bold) {
  bold_ = bold;
  Font::Apply(combo_, textSize_, bold_);
}

void PopupMenu::FireChange() {
  if (Change) Change();
}

}  // namespace fw
