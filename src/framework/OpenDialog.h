#pragma once
// The open dialog for one file of any type. Tests answer it through a responder, so no test ever blocks
// on a real dialog.
#include <functional>
#include <optional>
#include <string>

#include "framework/FolderItem.h"

namespace fw {

// Shows the dialog (a nested loop inside the UI context); none when the user cancels.
std::optional<FolderItem> GetOpenFolderItem();

// The responder returns the path to choose, or "" to cancel. An empty function restores the dialog.
using OpenDialogResponder = std::function<std::string()>;
void SetOpenDialogResponder(OpenDialogResponder responder);

}  // namespace fw
