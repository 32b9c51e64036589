#pragma once
// The PAR2 window: verifies and repairs with par2 (one shared instance).
#include <optional>

#include "framework/FolderItem.h"
#include "framework/Window.h"

class Par final : public fw::Window {
 public:
  Par();

  std::optional<fw::FolderItem> fInput;

  // Takes f as the file to work on and starts the job.
  void OpenDocumentEvent(const fw::FolderItem& f);

  // Registers "Par.OpenDocumentEvent" for the document routing of the application.
  static void RegisterWindowMethods();
};
