#include "framework/SelectFolderDialog.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>

#include "framework/FileDialog_p.h"
#include "framework/UIContext.h"

namespace fw {

namespace {
SelectFolderDialog::Responder& CurrentResponder() {
  static SelectFolderDialog::Responder r;
  return r;
}
}  // namespace

std::optional<FolderItem> SelectFolderDialog::ShowModal() const {
  if (CurrentResponder()) return CurrentResponder()(*this);
  UIContextScope ui;
  QFileDialog dialog(QApplication::activeWindow(), QString::fromStdString(Title));
  MakeDialogReadNothing(dialog);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly, true);
  if (!ActionButtonCaption.empty())
    dialog.setLabelText(QFileDialog::Accept, QString::fromStdString(ActionButtonCaption));
  if (InitialDirectory)
    dialog.setDirectory(QFile::decodeName(QByteArray::fromStdString(InitialDirectory->AbsolutePath())));
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty()) return std::nullopt;
  // Paths are bytes: back to the file system's own encoding.
  return FolderItem::FromAbsolutePath(QFile::encodeName(chosen.front()).toStdString());
}

void SelectFolderDialog::SetResponder(Responder responder) { CurrentResponder() = std::move(responder); }

}  // namespace fw
