#include "rarset_download/orxDownloader.h"

#include <functional>

#include "app/CodeWindowMethods.h"

orxDownloader::orxDownloader() : fw::Window("orxDownloader") {}

void orxDownloader::Init() {}

void orxDownloader::RegisterWindowMethods() {
  std::function<void(int32_t, const fw::FolderItem&, const fw::FolderItem&)> open =
      [](int32_t id, const fw::FolderItem& parts, const fw::FolderItem& downloads) {
        auto* w = new orxDownloader();
        w->ID = id;
        w->fParts = parts;
        w->fDownloads = downloads;
        w->Init();
        w->RunOpen();
      };
  Code::RegisterWindowMethod("orxDownloader.OpenJob", open);
}
