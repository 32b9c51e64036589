#include <QAbstractFileIconProvider>
#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QStyle>

#include "framework/FileDialog_p.h"

namespace fw {

namespace {

// A folder icon for folders and a file icon for the rest, told apart by the file's status alone.
class PlainIconProvider final : public QAbstractFileIconProvider {
 public:
  QIcon icon(IconType type) const override {
    return Standard(type == Folder || type == Drive ? QStyle::SP_DirIcon : QStyle::SP_FileIcon);
  }
  QIcon icon(const QFileInfo& info) const override {
    return Standard(info.isDir() ? QStyle::SP_DirIcon : QStyle::SP_FileIcon);
  }
  QString type(const QFileInfo& info) const override {
    return info.isDir() ? QStringLiteral("Folder") : QStringLiteral("File");
  }

 private:
  static QIcon Standard(QStyle::StandardPixmap which) {
    QStyle* style = QApplication::style();
    return style ? style->standardIcon(which) : QIcon();
  }
};

}  // namespace

void MakeDialogReadNothing(QFileDialog& dialog) {
  static PlainIconProvider provider;
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setOption(QFileDialog::DontUseCustomDirectoryIcons, true);
  dialog.setIconProvider(&provider);
}

}  // namespace fw
