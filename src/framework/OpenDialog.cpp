#include "framework/OpenDialog.h"

#include <QApplication>
#include <QFileDialog>

#include "framework/UIContext.h"

namespace fw {

namespace {
OpenDialogResponder& Responder() {
  static OpenDialogResponder r;
  return r;
}
}  // namespace

std::optional<FolderItem> GetOpenFolderItem() {
  std::string path;
  if (Responder()) {
    path = Responder()();
  } else {
    UIContextScope ui;
    path = QFileDialog::getOpenFileName(QApplication::activeWindow()).toStdString();
  }
  if (path.empty()) return std::nullopt;
  return FolderItem::FromAbsolutePath(path);
}

void SetOpenDialogResponder(OpenDialogResponder responder) { Responder() = std::move(responder); }

}  // namespace fw
