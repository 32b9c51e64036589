#pragma once
// A file or folder named by its absolute POSIX path. Paths are bytes and are never converted. A path is
// kept normalised: no repeated or trailing slash (the root is "/"), no "." components, and ".." resolved
// lexically. Nothing here follows a symlink in the last component: a planted link is never a folder, is
// deleted itself rather than its target, and is never overwritten by a rename or a move.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/MadeFor.h"

namespace fw {

class FolderItem final {
 public:
  // The folder holding "Drovana.sdb", "Newsgroups", the download folders and the logs: by
  // default the folder of the running executable.
  static FolderItem ApplicationFolder();
  // Points the application's folder elsewhere (tests use a temporary folder); an empty path restores the
  // default. Refuses (false) a path that is not absolute.
  static bool SetApplicationFolder(const std::string& path);

  // None when the text is empty, relative or holds a NUL.
  static std::optional<FolderItem> FromAbsolutePath(const std::string& text);
  // Whether a single file name is acceptable inside a folder: not empty, ".", "..", no '/' or NUL, at
  // most 255 bytes. File names from posts pass through Child(), so this is the last line of defence.
  static bool IsValidName(const std::string& name);

  std::optional<FolderItem> Child(const std::string& name) const;
  // The root is its own parent.
  FolderItem Parent() const;
  // The last component ("" for the root).
  std::string Name() const;
  // The name as a window shows it (the root shows as "/").
  std::string DisplayName() const;
  const std::string& AbsolutePath() const { return path_; }

  // A dangling symlink exists: it occupies the name.
  bool Exists() const;
  // A real folder, never a symlink to one.
  bool IsFolder() const;
  bool IsSymlink() const;
  // Bytes in a regular file as the OS sees them now (0 for anything else or when missing).
  int64_t Length() const;

  // Creates the folder, its owner's only (0700) for the suite's own state, 0777 less the umask for the
  // user's downloads. True when it was created or already is a real folder (whose mode stays as it is).
  bool CreateAsFolder(MadeFor whose) const;
  // Removes a file, a symlink (not its target) or an empty folder.
  bool Delete() const;
  // Renames within the same folder; refuses (false) an invalid name or a name already taken. On success
  // this item names the renamed file.
  bool Rename(const std::string& newName);
  // Moves into another folder under the same name, with the same refusal rule. Files are copied when the
  // folder sits on another file system; the copy keeps the file's mode, as a rename does.
  bool MoveTo(const FolderItem& folder);

  // The entries of this folder (without "." and ".."), sorted by name bytes. Count() reads the folder
  // afresh; Item(index), 1-based, answers from the listing the latest Count() took (or reads one).
  int Count() const;
  std::optional<FolderItem> Item(int index) const;

  bool operator==(const FolderItem& other) const { return path_ == other.path_; }

 private:
  explicit FolderItem(std::string path) : path_(std::move(path)) {}

  std::string path_;
  mutable std::shared_ptr<const std::vector<std::string>> listing_;
};

}  // namespace fw
