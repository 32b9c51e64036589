#pragma once
// The platform's folder picker, modal, as the original's SelectFolderDialog: an optional starting
// folder and a caption for the confirming button. Tests answer it through a responder.
#include <functional>
#include <optional>
#include <string>

#include "framework/FolderItem.h"

namespace fw {

class SelectFolderDialog final {
 public:
  std::string Title;
  std::string ActionButtonCaption;
  // Where the dialog starts; unset leaves it to the platform.
  std::optional<FolderItem> InitialDirectory;

  // The folder chosen, none when the user cancelled.
  std::optional<FolderItem> ShowModal() const;

  // Gets the dialog as it would be shown and returns the folder to choose, or none to cancel. An empty
  // responder restores the real dialog.
  using Responder = std::function<std::optional<FolderItem>(const SelectFolderDialog&)>;
  static void SetResponder(Responder responder);
};

}  // namespace fw
