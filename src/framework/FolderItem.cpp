#include "framework/FolderItem.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>

namespace fw {

namespace {

constexpr size_t kMaxNameBytes = 255;

std::optional<std::string>& ApplicationFolderOverride() {
  static std::optional<std::string> path;
  return path;
}

std::string ExecutableFolder() {
  std::string buffer(PATH_MAX, '\0');
  ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (n <= 0) return "/";
  buffer.resize(static_cast<size_t>(n));
  size_t slash = buffer.rfind('/');
  if (slash == std::string::npos || slash == 0) return "/";
  return buffer.substr(0, slash);
}

// Lexical normalisation of an absolute path (the caller checked the leading '/').
std::string Normalise(const std::string& text) {
  std::vector<std::string> components;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('/', start);
    if (end == std::string::npos) end = text.size();
    std::string component = text.substr(start, end - start);
    if (component == "..") {
      if (!components.empty()) components.pop_back();
    } else if (!component.empty() && component != ".") {
      components.push_back(std::move(component));
    }
    start = end + 1;
  }
  if (components.empty()) return "/";
  std::string out;
  for (const auto& component : components) out += "/" + component;
  return out;
}

std::string Join(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

bool LStat(const std::string& path, struct stat& st) { return lstat(path.c_str(), &st) == 0; }

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Renames without ever replacing an existing target. RENAME_NOREPLACE closes the race between the check
// and the rename; file systems that lack it fall back to check-then-rename.
bool RenameNoReplace(const std::string& from, const std::string& to, int& error) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  error = errno;
  if (error != EINVAL && error != ENOSYS) return false;
  struct stat st;
  if (LStat(to, st)) {
    error = EEXIST;
    return false;
  }
  if (rename(from.c_str(), to.c_str()) == 0) return true;
  error = errno;
  return false;
}

// Copies a regular file to a new name that must not exist yet (across file systems). The copy is its
// owner's only until it is whole, then takes the file's mode.
bool CopyRegularFile(const std::string& from, const std::string& to) {
  int in = open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (in < 0) return false;
  struct stat st;
  if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(in);
    return false;
  }
  int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (out < 0) {
    close(in);
    return false;
  }
  bool ok = true;
  std::string buffer(1 << 16, '\0');
  for (;;) {
    ssize_t n = read(in, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    if (!WriteAll(out, buffer.data(), static_cast<size_t>(n))) {
      ok = false;
      break;
    }
  }
  close(in);
  if (ok && fchmod(out, st.st_mode & 0777) != 0) ok = false;
  if (close(out) != 0) ok = false;
  if (!ok) unlink(to.c_str());
  return ok;
}

}  // namespace

FolderItem FolderItem::ApplicationFolder() {
  const auto& override = ApplicationFolderOverride();
  if (override) return FolderItem(*override);
  static const std::string executableFolder = ExecutableFolder();
  return FolderItem(executableFolder);
}

bool FolderItem::SetApplicationFolder(const std::string& path) {
  if (path.empty()) {
    ApplicationFolderOverride().reset();
    return true;
  }
  auto item = FromAbsolutePath(path);
  if (!item) return false;
  ApplicationFolderOverride() = item->path_;
  return true;
}

std::optional<FolderItem> FolderItem::FromAbsolutePath(const std::string& text) {
  if (text.empty() || text[0] != '/' || text.find('\0') != std::string::npos) return std::nullopt;
  return FolderItem(Normalise(text));
}

bool FolderItem::IsValidName(const std::string& name) {
  // Control characters (NUL, line breaks, escapes, DEL) would hide or forge parts of a name wherever it is
  // shown or logged.
  return !name.empty() && name != "." && name != ".." && name.size() <= kMaxNameBytes &&
         name.find('/') == std::string::npos && std::none_of(name.begin(), name.end(), [](char c) {
           const auto u = static_cast<unsigned char>(c);
           return u < 0x20 || u == 0x7f;
         });
}

std::optional<FolderItem> FolderItem::Child(const std::string& name) const {
  if (!IsValidName(name)) return std::nullopt;
  return FolderItem(Join(path_, name));
}

FolderItem FolderItem::Parent() const {
  size_t slash = path_.rfind('/');
  if (slash == 0 || slash == std::string::npos) return FolderItem("/");
  return FolderItem(path_.substr(0, slash));
}

std::string FolderItem::Name() const {
  if (path_ == "/") return "";
  return path_.substr(path_.rfind('/') + 1);
}

std::string FolderItem::DisplayName() const { return path_ == "/" ? "/" : Name(); }

bool FolderItem::Exists() const {
  struct stat st;
  return LStat(path_, st);
}

bool FolderItem::IsFolder() const {
  struct stat st;
  return LStat(path_, st) && S_ISDIR(st.st_mode);
}

bool FolderItem::IsSymlink() const {
  struct stat st;
  return LStat(path_, st) && S_ISLNK(st.st_mode);
}

int64_t FolderItem::Length() const {
  struct stat st;
  if (!LStat(path_, st) || !S_ISREG(st.st_mode)) return 0;
  return static_cast<int64_t>(st.st_size);
}

bool FolderItem::CreateAsFolder(MadeFor whose) const {
  if (mkdir(path_.c_str(), FolderMode(whose)) == 0) return true;
  return errno == EEXIST && IsFolder();
}

bool FolderItem::Delete() const {
  struct stat st;
  if (!LStat(path_, st)) return false;
  if (S_ISDIR(st.st_mode)) return rmdir(path_.c_str()) == 0;
  return unlink(path_.c_str()) == 0;
}

bool FolderItem::Rename(const std::string& newName) {
  if (path_ == "/") return false;
  auto target = Parent().Child(newName);
  if (!target) return false;
  if (target->path_ == path_) return true;
  int error = 0;
  if (!RenameNoReplace(path_, target->path_, error)) return false;
  path_ = target->path_;
  listing_.reset();
  return true;
}

bool FolderItem::MoveTo(const FolderItem& folder) {
  if (path_ == "/" || !folder.IsFolder()) return false;
  auto target = folder.Child(Name());
  if (!target) return false;
  if (target->path_ == path_) return true;
  int error = 0;
  if (!RenameNoReplace(path_, target->path_, error)) {
    if (error != EXDEV || !CopyRegularFile(path_, target->path_)) return false;
    if (unlink(path_.c_str()) != 0) {
      unlink(target->path_.c_str());
      return false;
    }
  }
  path_ = target->path_;
  listing_.reset();
  return true;
}

int FolderItem::Count() const {
  auto names = std::make_shared<std::vector<std::string>>();
  // A symlink to a folder lists nothing, like IsFolder() says.
  int fd = open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  DIR* dir = fd >= 0 ? fdopendir(fd) : nullptr;
  if (!dir && fd >= 0) close(fd);
  if (dir) {
    while (dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names->push_back(std::move(name));
    }
    closedir(dir);
  }
  std::sort(names->begin(), names->end());
  listing_ = std::move(names);
  return static_cast<int>(listing_->size());
}

std::optional<FolderItem> FolderItem::Item(int index) const {
  if (!listing_) Count();
  if (index < 1 || static_cast<size_t>(index) > listing_->size()) return std::nullopt;
  return FolderItem(Join(path_, (*listing_)[static_cast<size_t>(index) - 1]));
}

}  // namespace fw
