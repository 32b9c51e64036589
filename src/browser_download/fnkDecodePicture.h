#pragma once
// Decodes the article a picture viewer saved, shows the picture, and records the Files row as
// downloaded. It copies what it works on when it starts, so the viewer may go on to the next picture.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "framework/FolderItem.h"
#include "framework/Thread.h"

class fnkViewer;
namespace fw {
class Database;
}

class fnkDecodePicture final : public fw::Thread {
 public:
  explicit fnkDecodePicture(fnkViewer* viewer);
  ~fnkDecodePicture() override;
  fnkViewer* w;
  std::unique_ptr<fw::Database> db;

 protected:
  void Run() override;

 private:
  bool MarkDownloaded(int64_t filesID);
};
