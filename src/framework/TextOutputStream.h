#pragma once
// A text file written line by line (logs, "unPar.txt", exported lists). Every Write goes straight to the
// OS, so a log survives a crash and a window reading the file sees each line as it is written.
#include <memory>
#include <string>

#include "framework/MadeFor.h"

namespace fw {

class FolderItem;

class TextOutputStream final {
 public:
  // Creates or truncates the file (a new one 0600 for the suite's own state, 0666 less the umask for the
  // user's downloads; a truncated one keeps its mode). Null when it cannot be opened, when it is not a
  // regular file, or when the name is a symlink: a planted link is never written through.
  static std::unique_ptr<TextOutputStream> Create(const FolderItem& item, MadeFor whose);
  // Opens for appending, creating the file when missing with the mode Create gives; same refusals.
  static std::unique_ptr<TextOutputStream> Append(const FolderItem& item, MadeFor whose);

  ~TextOutputStream();
  TextOutputStream(const TextOutputStream&) = delete;
  TextOutputStream& operator=(const TextOutputStream&) = delete;

  // The bytes as given. False once any write has failed or the stream is closed.
  bool Write(const std::string& text);
  // Appends "\n". Lines the suite already ends with CR LF therefore end in CR LF LF on disk; that is
  // intended, and a TextInputStream reads such a line back followed by an empty one.
  bool WriteLine(const std::string& text);
  // False when any write failed.
  bool Close();

 private:
  explicit TextOutputStream(int fd) : fd_(fd) {}
  static std::unique_ptr<TextOutputStream> OpenWith(const FolderItem& item, int flags, MadeFor whose);

  int fd_;
  bool failed_ = false;
};

}  // namespace fw
