#include "framework/MessageBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>

#include "framework/UIContext.h"
#include "framework/Window_p.h"

namespace fw {

namespace {
MessageBoxResponder& Responder() {
  static MessageBoxResponder r;
  return r;
}

MsgButton Show(const MessageBoxRequest& req) {
  if (Responder()) return Responder()(req);
  UIContextScope ui;
  QMessageBox box(req.okCancel ? QMessageBox::Warning : QMessageBox::NoIcon,
                  QString::fromStdString(req.title.empty() ? "Drovana" : req.title),
                  QString::fromStdString(req.text),
                  req.okCancel ? (QMessageBox::Ok | QMessageBox::Cancel) : QMessageBox::Ok, BoxParent());
  box.setDefaultButton(QMessageBox::Ok);
  const QPointer<QWidget> parent = box.parentWidget();
  const MsgButton pressed = box.exec() == QMessageBox::Ok ? MsgButton::OK : MsgButton::Cancel;
  // The window the box belonged to comes back to the front, not whichever was active before it.
  if (parent && parent->isVisible()) {
    parent->raise();
    parent->activateWindow();
  }
  return pressed;
}
}  // namespace

void MsgBox(const std::string& text) { Show({text, "", false}); }

MsgButton MsgBoxOKCancel(const std::string& text, const std::string& title) {
  return Show({text, title, true});
}

void SetMessageBoxResponder(MessageBoxResponder responder) { Responder() = std::move(responder); }

}  // namespace fw
