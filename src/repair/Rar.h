#pragma once
// The RAR window: extracts with unrar (one shared instance).
#include <optional>

#include "framework/FolderItem.h"
#include "framework/Window.h"

class Rar final : public fw::Window {
 public:
  Rar();

  std::optional<fw::FolderItem> fInput;

  // Takes f as the file to work on and starts the job.
  void OpenDocumentEvent(const fw::FolderItem& f);

  // Registers "Rar.OpenDocumentEvent" for the document routing of the application.
  static void RegisterWindowMethods();
};
