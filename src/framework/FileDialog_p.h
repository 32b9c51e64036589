#pragma once
// The Qt side of the open dialog and the folder picker.
#include <QFileDialog>
#include <QString>

class QWidget;

namespace fw {

// Configures dialog to list files without ever opening them: Qt's own dialog rather than the desktop's,
// and names, folders and plain icons only. Guessing a file's type or icon reads it, and opening and
// closing a database file would drop the locks that the suite's connections hold on it.
void MakeDialogReadNothing(QFileDialog& dialog);

}  // namespace fw
