#pragma once
// The downloader of one stored RAR-set job (a new window per job).
#include <cstdint>
#include <optional>

#include "framework/FolderItem.h"
#include "framework/Window.h"

class orxDownloader final : public fw::Window {
 public:
  orxDownloader();

  int32_t ID = 0;
  std::optional<fw::FolderItem> fParts;
  std::optional<fw::FolderItem> fDownloads;

  // Loads the job; the window fetches nothing until the user starts it.
  void Init();

  // Registers "orxDownloader.OpenJob", through which start-up reopens each stored job.
  static void RegisterWindowMethods();
};
