#include "framework/OpenDialog.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>

#include "framework/FileDialog_p.h"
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
    QFileDialog dialog(QApplication::activeWindow());
    MakeDialogReadNothing(dialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
      path = QFile::encodeName(dialog.selectedFiles().front()).toStdString();
  }
  if (path.empty()) return std::nullopt;
  return FolderItem::FromAbsolutePath(path);
}

void SetOpenDialogResponder(OpenDialogResponder responder) { Responder() = std::move(responder); }

}  // namespace fw
