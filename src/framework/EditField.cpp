/*
 * Wraps either a QLineEdit or a QPlainTextEdit, chosen once by the constructor, behind one
 * text-field interface; each method checks which pointer is set and forwards to that widget. An
 * EditFieldMouse filter sits in front of the editor, so a MouseDown handler can swallow a press
 * together with its drag, release and context menu. Edits in either widget reach FireTextChange
 * through GuardEvent, and muted_ lets SetText report a multi-step replacement once.
 */
#include "framework/EditField.h"

#include <QEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QObject>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

#include "framework/EventGuard.h"
#include "framework/Font.h"

namespace fw {

namespace {

QString FromText(const std::string& text, bool multiline) {
  QString s = QString::fromStdString(text);
  // Texts written for the Mac may break lines with CR.
  if (multiline) s.replace("\r\n", "\n").replace('\r', '\n');
  return s;
}

}  // namespace

// Sees presses before the editor does, so a MouseDown handler can keep the caret and selection where
// they are. Installed on the line edit itself or on the plain text edit's viewport.
class EditFieldMouse final : public QObject {
 public:
  // The filter is parented to the target widget, so Qt deletes it with that widget if the field's
  // destructor has not already done so.
  EditFieldMouse(EditField* owner, QWidget* field, QWidget* target)
      : QObject(target), owner_(owner), field_(field), target_(target) {}

  void Detach() { owner_ = nullptr; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Once detached, or for any object other than its target, the filter passes every event on
    // untouched.
    if (watched != target_ || !owner_) return false;
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick: {
        if (!field_->isEnabled()) return false;
        auto* me = static_cast<QMouseEvent*>(event);
        // A right click, or a Control-click with the left button, counts as contextual, as
        // IsContextualClick later reports.
        const bool contextual = me->button() == Qt::RightButton ||
                                (me->button() == Qt::LeftButton && (me->modifiers() & Qt::ControlModifier));
        // Positions arriving on the plain text edit's viewport are shifted into the field's own
        // coordinates, so the handler sees the same frame for both kinds of field.
        const QPoint p = target_->mapTo(field_, me->position().toPoint());
        consumed_ = owner_->HandleMouseDown(p.x(), p.y(), contextual);
        // The same answer also decides whether a context menu that follows this press is
        // swallowed.
        suppressMenu_ = consumed_;
        return consumed_;
      }
      case QEvent::MouseMove:
        // A drag after a consumed press would otherwise extend the selection.
        return consumed_ && (static_cast<QMouseEvent*>(event)->buttons() != Qt::NoButton);
      case QEvent::MouseButtonRelease:
        // The release that ends a consumed press is swallowed and clears the flag, so the next
        // press starts fresh.
        if (!consumed_) return false;
        consumed_ = false;
        return true;
      case QEvent::ContextMenu:
        // The handler already answered the right click; the editor's own menu would cover its answer.
        if (!suppressMenu_) return false;
        suppressMenu_ = false;
        return true;
      default:
        return false;
    }
  }

 private:
  EditField* owner_;
  QWidget* field_;
  QWidget* target_;
  bool consumed_ = false;
  bool suppressMenu_ = false;
};

EditField::EditField(Window* window, const std::string& name, int left, int top, int width, int height,
                     bool multiline)
    : Control(window, name,
              multiline ? static_cast<QWidget*>(new QPlainTextEdit) : static_cast<QWidget*>(new QLineEdit),
              left, top, width, height) {
  if (multiline) {
    plain_ = static_cast<QPlainTextEdit*>(Widget());
    plain_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    plain_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    plain_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    mouse_ = new EditFieldMouse(this, plain_, plain_->viewport());
    plain_->viewport()->installEventFilter(mouse_);
    // contentsChange rather than textChanged: layout and format updates also raise the latter.
    QObject::connect(
        plain_->document(), &QTextDocument::contentsChange, mouse_, [this](int, int removed, int added) {
          // Format-only changes arrive with nothing removed or added and are ignored.
          if (removed != 0 || added != 0)
            GuardEvent("EditField.TextChange",
                       [this] { GuardEvent("EditField.TextChange", [this] { FireTextChange(); }); });
        });
  } else {
    line_ = static_cast<QLineEdit*>(Widget());
    mouse_ = new EditFieldMouse(this, line_, line_);
    line_->installEventFilter(mouse_);
    QObject::connect(line_, &QLineEdit::textChanged, mouse_,
                     [this] { GuardEvent("EditField.TextChange", [this] { FireTextChange(); }); });
  }
}

EditField::~EditField() {
  // Deleting the filter also drops the connections that used it as their context.
  delete mouse_;
}

std::string EditField::Text() const { return (plain_ ? plain_->toPlainText() : line_->text()).toStdString(); }

void EditField::SetText(const std::string& text) {
  const QString s = FromText(text, Multiline());
  if (plain_) {
    // Setting the same text again raises no TextChange, as with the line edit.
    if (plain_->toPlainText() == s) return;
    // The document clears and then inserts; the window hears of one change.
    ++muted_;
    plain_->setPlainText(s);
    --muted_;
    // FireTextChange runs only after muted_ is lowered again, so the clear-and-insert is reported
    // once; if a caller had already muted the field, it still hears nothing.
    FireTextChange();
  } else {
    line_->setText(s);  // no signal when unchanged
  }
}

void EditField::AppendText(const std::string& text) {
  const QString s = FromText(text, Multiline());
  if (s.isEmpty()) return;
  if (plain_) {
    QTextCursor c(plain_->document());
    c.movePosition(QTextCursor::End);
    c.insertText(s);
    plain_->verticalScrollBar()->setValue(plain_->verticalScrollBar()->maximum());
  } else {
    // A single-line field appends by setting the whole text, which moves the caret to the end and
    // emits textChanged.
    line_->setText(line_->text() + s);
  }
}

bool EditField::Password() const { return line_ && line_->echoMode() == QLineEdit::Password; }

void EditField::SetPassword(bool password) {
  if (line_) line_->setEchoMode(password ? QLineEdit::Password : QLineEdit::Normal);
}

bool EditField::ReadOnly() const { return plain_ ? plain_->isReadOnly() : line_->isReadOnly(); }

void EditField::SetReadOnly(bool readOnly) {
  if (plain_) {
    plain_->setReadOnly(readOnly);
  } else {
    line_->setReadOnly(readOnly);
  }
}

void EditField::SetLimitText(int maxChars) {
  // Zero or a negative value restores 32767, the line edit's default limit.
  if (line_) line_->setMaxLength(maxChars > 0 ? maxChars : 32767);
}

void EditField::SetTextSize(int size) {
  textSize_ = size;
  // Size and weight are stored so that each setter reapplies both together.
  Font::Apply(Widget(), textSize_, bold_);
}

void EditField::SetBold(bool bold) {
  bold_ = bold;
  Font::Apply(Widget(), textSize_, bold_);
}

std::string EditField::SelText() const {
  if (line_) return line_->selectedText().toStdString();
  // QTextCursor marks paragraph ends with U+2029.
  return plain_->textCursor().selectedText().replace(QChar::ParagraphSeparator, '\n').toStdString();
}

void EditField::SetSelText(const std::string& text) {
  const QString s = FromText(text, Multiline());
  if (line_) {
    line_->insert(s);
  } else {
    QTextCursor c = plain_->textCursor();
    c.insertText(s);
    plain_->setTextCursor(c);
  }
}

int EditField::SelStart() const {
  // Without a selection, the caret position stands in for the start, so SetSelLength selects from
  // the caret.
  if (line_) return line_->hasSelectedText() ? line_->selectionStart() : line_->cursorPosition();
  return plain_->textCursor().selectionStart();
}

void EditField::SetSelStart(int start) {
  start = std::max(start, 0);
  if (line_) {
    line_->setCursorPosition(std::min(start, static_cast<int>(line_->text().size())));
  } else {
    QTextCursor c = plain_->textCursor();
    // characterCount includes the final paragraph separator, so the last valid cursor position is
    // one less.
    c.setPosition(std::min(start, plain_->document()->characterCount() - 1));
    plain_->setTextCursor(c);
  }
}

int EditField::SelLength() const {
  if (line_) return line_->selectionLength();
  const QTextCursor c = plain_->textCursor();
  return c.selectionEnd() - c.selectionStart();
}

void EditField::SetSelLength(int length) {
  // Starts from the current SelStart and clamps the length to what is left of the text: with start
  // 3 in "hello" and length 10, two characters are selected.
  const int start = SelStart();
  length = std::max(length, 0);
  if (line_) {
    line_->setSelection(start, std::min(length, static_cast<int>(line_->text().size()) - start));
  } else {
    QTextCursor c = plain_->textCursor();
    c.setPosition(start);
    c.setPosition(std::min(start + length, plain_->document()->characterCount() - 1),
                  QTextCursor::KeepAnchor);
    plain_->setTextCursor(c);
  }
}

void EditField::Cut() {
  if (ReadOnly()) return;
  if (line_) {
    line_->cut();
  } else {
    plain_->cut();
  }
}

void EditField::Copy() {
  if (line_) {
    line_->copy();  // refuses in password mode
  } else {
    plain_->copy();
  }
}

void EditField::Paste() {
  if (ReadOnly()) return;
  if (line_) {
    line_->paste();
  } else {
    plain_->paste();
  }
}

void EditField::Clear() {
  if (ReadOnly()) return;
  if (line_) {
    // del() with no selection would delete the character after the caret, so it is called only
    // when text is selected.
    if (line_->hasSelectedText()) line_->del();
  } else {
    QTextCursor c = plain_->textCursor();
    c.removeSelectedText();
    plain_->setTextCursor(c);
  }
}

void EditField::SelectAll() {
  if (line_) {
    line_->selectAll();
  } else {
    plain_->selectAll();
  }
}

bool EditField::HandleMouseDown(int x, int y, bool contextual) {
  contextual_ = contextual;
  // A press is consumed only when a MouseDown handler is set and returns true; contextual_ is
  // recorded first so the handler can read it.
  return MouseDown && MouseDown(x, y);
}

void EditField::FireTextChange() {
  if (muted_ == 0 && TextChange) TextChange();
}

}  // namespace fw
