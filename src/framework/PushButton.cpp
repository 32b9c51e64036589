#include "framework/PushButton.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeySequence>
#include <QMimeData>
#include <QPalette>
#include <QPushButton>
#include <QShortcut>
#include <QUrl>

#include "framework/EventGuard.h"
#include "framework/Font.h"

namespace fw {

namespace {

std::vector<std::string> LocalPaths(const QMimeData* mime) {
  std::vector<std::string> paths;
  if (!mime || !mime->hasUrls()) return paths;
  for (const QUrl& url : mime->urls()) {
    if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdString());
  }
  return paths;
}

// The original captions use '&' literally; Qt would take it for a mnemonic marker.
QString EscapeAmpersands(const std::string& s) { return QString::fromStdString(s).replace('&', "&&"); }

}  // namespace

class PushButtonWidget final : public QPushButton {
 public:
  PushButton* owner = nullptr;

 protected:
  void dragEnterEvent(QDragEnterEvent* e) override {
    if (!LocalPaths(e->mimeData()).empty()) e->acceptProposedAction();
  }
  void dragMoveEvent(QDragMoveEvent* e) override {
    if (!LocalPaths(e->mimeData()).empty()) e->acceptProposedAction();
  }
  void dropEvent(QDropEvent* e) override {
    std::vector<std::string> paths = LocalPaths(e->mimeData());
    if (paths.empty()) return;
    e->acceptProposedAction();
    if (owner) owner->HandleDrop(paths);
  }
};

PushButton::PushButton(Window* window, const std::string& name, int left, int top, int width, int height,
                       const std::string& caption)
    : Control(window, name, new PushButtonWidget, left, top, width, height),
      button_(static_cast<PushButtonWidget*>(Widget())) {
  button_->owner = this;
  // Mac buttons take no keyboard focus; keeping them out of the focus chain keeps Return for the default.
  button_->setFocusPolicy(Qt::NoFocus);
  button_->setAutoDefault(false);
  button_->setText(EscapeAmpersands(caption));
  QObject::connect(button_, &QPushButton::clicked, button_, [b = button_] {
    if (b->owner && b->owner->Action)
      GuardEvent("PushButton.Action", std::function<void()>(b->owner->Action));
  });
}

PushButton::~PushButton() {
  button_->owner = nullptr;
  delete defaultKey_;
  delete cancelKey_;
}

std::string PushButton::Caption() const { return button_->text().replace("&&", "&").toStdString(); }

void PushButton::SetCaption(const std::string& caption) { button_->setText(EscapeAmpersands(caption)); }

void PushButton::Push() { button_->click(); }

static QShortcut* MakeKey(QPushButton* button, const QList<QKeySequence>& keys) {
  auto* shortcut = new QShortcut(button);
  shortcut->setKeys(keys);
  shortcut->setContext(Qt::WindowShortcut);
  // QShortcut already stays silent while its button is hidden or disabled.
  QObject::connect(shortcut, &QShortcut::activated, button, [button] { button->click(); });
  return shortcut;
}

void PushButton::SetDefault(bool isDefault) {
  if (isDefault == Default()) return;
  button_->setDefault(isDefault);
  if (isDefault) {
    defaultKey_ = MakeKey(button_, {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
  } else {
    delete defaultKey_;
    defaultKey_ = nullptr;
  }
}

void PushButton::SetCancel(bool isCancel) {
  if (isCancel == Cancel()) return;
  if (isCancel) {
    cancelKey_ = MakeKey(button_, {QKeySequence(Qt::Key_Escape)});
  } else {
    delete cancelKey_;
    cancelKey_ = nullptr;
  }
}

void PushButton::SetHighlighted(bool highlighted) {
  if (highlighted == highlighted_) return;
  highlighted_ = highlighted;
  if (!highlighted) {
    // Nothing else sets the button's palette: an empty one inherits the window's again.
    button_->setPalette(QPalette());
    return;
  }
  QPalette p = button_->palette();
  for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    p.setColor(group, QPalette::Button, p.color(group, QPalette::Highlight));
    p.setColor(group, QPalette::ButtonText, p.color(group, QPalette::HighlightedText));
  }
  button_->setPalette(p);
}

void PushButton::SetBold(bool bold) {
  bold_ = bold;
  Font::Apply(button_, textSize_, bold_);
}

void PushButton::SetTextSize(int size) {
  textSize_ = size;
  Font::Apply(button_, textSize_, bold_);
}

void PushButton::SetAcceptFileDrop(bool accept) { button_->setAcceptDrops(accept); }

bool PushButton::AcceptFileDrop() const { return button_->acceptDrops(); }

void PushButton::HandleDrop(const std::vector<std::string>& paths) {
  if (DropObject) GuardEvent("PushButton.DropObject", [&] { DropObject(paths); });
}

}  // namespace fw
