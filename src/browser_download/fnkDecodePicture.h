#pragma once
// Decodes the article a picture viewer saved, shows the picture, records the file under its post (as the
// downloaders record theirs, before it takes its name, beside another file of that name) and the Files row
// as downloaded. It is given its picture's values when it is made, so the viewer may go on to the next
// picture at once; its temporary files go on every way out but success.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/CodeDatabase.h"
#include "framework/FolderItem.h"
#include "framework/Thread.h"

class fnkViewer;
namespace fw {
class Database;
}

class fnkDecodePicture final : public fw::Thread {
 public:
  // What one picture's decoding works on.
  struct Picture {
    std::string name;      // the picture's file name in the downloads folder
    std::string ext;       // the row's extension, for the picture readers
    std::string encoding;  // "yEnc", "UU" or "Base64"
    int64_t filesID = 0;
    std::string folder;   // the downloads folder
    std::string temp;     // the saved article's name there
    std::string postKey;  // what the suite's records know its post by
  };

  fnkDecodePicture(fnkViewer* viewer, Picture picture);
  ~fnkDecodePicture() override;
  fnkViewer* w;
  std::unique_ptr<fw::Database> db;
  const Picture& Values() const { return picture_; }

 protected:
  void Run() override;

 private:
  class Outcome;
  void ConnectDatabase();
  bool MarkDownloaded(int64_t filesID, const std::vector<Code::SqlStatement>& forget);
  Picture picture_;
};
