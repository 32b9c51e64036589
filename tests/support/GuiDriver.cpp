#include "support/GuiDriver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabWidget>
#include <QTest>
#include <QUrl>

#include "framework/CheckBox.h"
#include "framework/EditField.h"
#include "framework/PopupMenu.h"

namespace fw_test {

namespace {

QWidget* WidgetOf(fw::Control* c) {
  if (!c) throw std::runtime_error("no control given to the GUI driver");
  return c->Widget();
}

Qt::MouseButton QtButton(Button b) { return b == Button::Right ? Qt::RightButton : Qt::LeftButton; }

Qt::KeyboardModifiers QtModifiers(int m) {
  Qt::KeyboardModifiers q;
  if (m & ControlKey) q |= Qt::ControlModifier;
  if (m & ShiftKey) q |= Qt::ShiftModifier;
  if (m & AltKey) q |= Qt::AltModifier;
  return q;
}

Qt::Key QtKey(Key k) {
  switch (k) {
    case Key::Return:
      return Qt::Key_Return;
    case Key::Enter:
      return Qt::Key_Enter;
    case Key::Escape:
      return Qt::Key_Escape;
    case Key::Delete:
      return Qt::Key_Delete;
    case Key::Backspace:
      return Qt::Key_Backspace;
    case Key::Tab:
      return Qt::Key_Tab;
    case Key::Space:
      return Qt::Key_Space;
    case Key::Up:
      return Qt::Key_Up;
    case Key::Down:
      return Qt::Key_Down;
    case Key::Left:
      return Qt::Key_Left;
    case Key::Right:
      return Qt::Key_Right;
    case Key::Home:
      return Qt::Key_Home;
    case Key::End:
      return Qt::Key_End;
  }
  return Qt::Key_unknown;
}

// Mouse events go to the innermost widget under the point (a text area's viewport, not its frame), the
// way the window system would route them; the point comes back in that widget's coordinates.
QWidget* TargetAt(QWidget* w, QPoint& pos) {
  QWidget* child = w->childAt(pos);
  if (!child) return w;
  pos = child->mapFrom(w, pos);
  return child;
}

// QTest sends the events straight to the widget; the mouse grab Qt gives a pressed widget is emulated
// by remembering where the press went.
QWidget* g_pressed = nullptr;

// Where a move or a release goes: to the pressed widget while the press lasts, else to the widget under
// the point; pos comes back in the target's coordinates.
QWidget* HeldTarget(QWidget* w, QPoint& pos) {
  if (g_pressed && (g_pressed == w || w->isAncestorOf(g_pressed))) {
    pos = g_pressed->mapFrom(w, pos);
    return g_pressed;
  }
  return TargetAt(w, pos);
}

}  // namespace

fw::Control* FindControl(fw::Window& window, const std::string& name) {
  fw::Control* c = window.FindControl(name);
  if (!c) {
    ADD_FAILURE() << "window " << window.ClassName() << " has no control named \"" << name << "\"";
    throw std::runtime_error("no control named \"" + name + "\"");
  }
  return c;
}

bool Activate(fw::Window& window) {
  QWidget* top = window.Widget();
  if (!top->isVisible()) window.Show();
  if (QApplication::activeWindow() == top) return true;
  top->activateWindow();
  return QTest::qWaitForWindowActive(top);
}

class ActivationChanges::Filter final : public QObject {
 public:
  int count = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::ActivationChange) ++count;
    return QObject::eventFilter(watched, e);
  }
};

ActivationChanges::ActivationChanges(fw::Window& window) : filter_(std::make_unique<Filter>()) {
  window.Widget()->installEventFilter(filter_.get());
}

ActivationChanges::~ActivationChanges() = default;

int ActivationChanges::Count() const { return filter_->count; }

void PressAt(fw::Control* c, int x, int y, Button button, int modifiers) {
  QPoint pos(x, y);
  QWidget* target = TargetAt(WidgetOf(c), pos);
  g_pressed = target;
  QTest::mousePress(target, QtButton(button), QtModifiers(modifiers), pos);
}

void ReleaseAt(fw::Control* c, int x, int y, Button button, int modifiers) {
  QWidget* w = WidgetOf(c);
  QPoint pos(x, y);
  QWidget* target = HeldTarget(w, pos);
  g_pressed = nullptr;
  QTest::mouseRelease(target, QtButton(button), QtModifiers(modifiers), pos);
}

void MoveAt(fw::Control* c, int x, int y, Button button) {
  QWidget* w = WidgetOf(c);
  QPoint pos(x, y);
  QWidget* target = HeldTarget(w, pos);
  // QTest's own move may not carry the held button, and a drag is only a drag with it.
  QMouseEvent move(QEvent::MouseMove, QPointF(pos), QPointF(target->mapToGlobal(pos)), Qt::NoButton,
                   QtButton(button), Qt::NoModifier);
  QApplication::sendEvent(target, &move);
}

void ClickAt(fw::Control* c, int x, int y, Button button, int modifiers) {
  PressAt(c, x, y, button, modifiers);
  ReleaseAt(c, x, y, button, modifiers);
}

void ClickInWindow(fw::Window& window, int x, int y) {
  QPoint pos(x, y);
  QWidget* target = TargetAt(window.Content(), pos);
  QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, pos);
}

void ClickOnPlace(fw::Control* c) {
  const Point at = PositionInWindow(c);
  ClickInWindow(*c->ParentWindow(), at.x + c->Width() / 2, at.y + c->Height() / 2);
}

void DoubleClickAt(fw::Control* c, int x, int y) {
  QPoint pos(x, y);
  QWidget* target = TargetAt(WidgetOf(c), pos);
  QTest::mouseDClick(target, Qt::LeftButton, Qt::NoModifier, pos);
}

void Click(fw::Control* c) {
  QWidget* w = WidgetOf(c);
  QPoint at = w->rect().center();
  // A check box reacts only on its box and caption, which may not reach the middle of a wide control.
  if (auto* box = qobject_cast<QCheckBox*>(w)) {
    QStyleOptionButton opt;
    opt.initFrom(box);
    at = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &opt, box).center();
  }
  ClickAt(c, at.x(), at.y());
}

void Type(fw::EditField* field, const std::string& text) {
  QWidget* w = WidgetOf(field);
  if (auto* line = qobject_cast<QLineEdit*>(w)) line->end(false);
  if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) plain->moveCursor(QTextCursor::End);
  for (QChar ch : QString::fromStdString(text)) {
    if (ch == '\n') {
      QTest::keyClick(w, Qt::Key_Return);
    } else {
      QTest::keyClicks(w, QString(ch));
    }
  }
}

void SetText(fw::EditField* field, const std::string& text) {
  QWidget* w = WidgetOf(field);
  if (!w->isEnabled() || field->ReadOnly()) return;
  if (auto* line = qobject_cast<QLineEdit*>(w)) {
    line->selectAll();
    line->insert(QString::fromStdString(text));
  } else if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) {
    plain->selectAll();
    plain->textCursor().insertText(QString::fromStdString(text));
  }
}

bool Choose(fw::PopupMenu* popup, int row) {
  auto* combo = qobject_cast<QComboBox*>(WidgetOf(popup));
  if (!combo || !combo->isEnabled() || !combo->isVisibleTo(combo->window())) return false;
  if (row < 0 || row >= combo->count()) return false;
  // What QComboBox does when a row of its open list is clicked.
  combo->setCurrentIndex(row);
  emit combo->activated(row);
  emit combo->textActivated(combo->itemText(row));
  return true;
}

bool Choose(fw::PopupMenu* popup, const std::string& rowText) {
  for (int i = 0; i < popup->ListCount(); ++i) {
    if (popup->List(i) == rowText) return Choose(popup, i);
  }
  return false;
}

void Check(fw::CheckBox* box, bool checked) {
  if (box->Value() != checked) Click(box);
}

void PressKey(fw::Control* c, Key key, int modifiers) {
  QWidget* w = WidgetOf(c);
  if (!Activate(*c->ParentWindow()))
    ADD_FAILURE() << "window of \"" << c->Name() << "\" could not be activated";
  QTest::keyClick(w, QtKey(key), QtModifiers(modifiers));
}

bool DropFiles(fw::Control* c, const std::vector<std::string>& paths) {
  QWidget* w = WidgetOf(c);
  // Qt hands drags only to widgets that accept drops.
  if (!w->acceptDrops() || !w->isEnabled()) return false;
  QMimeData mime;
  QList<QUrl> urls;
  for (const std::string& p : paths) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(p)));
  mime.setUrls(urls);
  const QPointF at = QPointF(w->rect().center());
  QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &enter);
  if (!enter.isAccepted()) return false;
  QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &drop);
  return drop.isAccepted();
}

std::string Text(fw::Control* c) {
  QWidget* w = WidgetOf(c);
  if (auto* label = qobject_cast<QLabel*>(w)) return label->text().toStdString();
  if (auto* line = qobject_cast<QLineEdit*>(w)) return line->displayText().toStdString();
  if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) return plain->toPlainText().toStdString();
  if (auto* button = qobject_cast<QAbstractButton*>(w))
    return button->text().replace("&&", "&").toStdString();
  if (auto* combo = qobject_cast<QComboBox*>(w)) {
    return combo->currentIndex() < 0 ? std::string() : combo->currentText().toStdString();
  }
  if (auto* group = qobject_cast<QGroupBox*>(w)) return group->title().replace("&&", "&").toStdString();
  if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
    return tabs->tabText(tabs->currentIndex()).replace("&&", "&").toStdString();
  }
  ADD_FAILURE() << "the GUI driver cannot read the text of \"" << c->Name() << "\"";
  return {};
}

bool IsEnabled(fw::Control* c) { return WidgetOf(c)->isEnabled(); }

Point PositionInWindow(fw::Control* c) {
  const QPoint p = WidgetOf(c)->mapTo(c->ParentWindow()->Content(), QPoint(0, 0));
  return {p.x(), p.y()};
}

void ProcessEvents() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
}

bool IsVisible(fw::Control* c) {
  QWidget* w = WidgetOf(c);
  return w->isVisibleTo(w->window());
}

}  // namespace fw_test
