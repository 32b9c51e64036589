#pragma once
// The open-file dialog: one existing file of any type, or none when the user cancels. Tests answer it
// through a responder, as they answer message boxes.
#include <functional>
#include <optional>
#include <string>

#include "framework/FolderItem.h"

namespace fw {

std::optional<FolderItem> GetOpenFolderItem();

// Gets the path the dialog would have returned ("" for a cancel); an empty function restores the
// real dialog.
using OpenDialogResponder = std::function<std::string()>;
void SetOpenDialogResponder(OpenDialogResponder responder);

}  // namespace fw
