// unrar: extracts a RAR 4 or RAR 5 set, single or multi-volume, into one folder without paths.
//   unrar e -o+ [--] <archive> <destination folder>/
// Every line goes out as soon as it is known (the suite follows the redirected output while we run), and
// the last line is "All OK", "Total errors: N" or "No files to extract". Nothing is written outside the
// destination: names that are absolute or climb with ".." are refused, links are not extracted, and a
// planted symlink in the destination is replaced, never written through. What is extracted is the user's:
// new files 0666 and a new destination folder 0777, less the umask, as tar makes them; the modes the
// archive stores are never applied, and a file overwritten in place keeps its own.
#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "RarVolumes.h"

namespace {

void Line(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

int Usage() {
  std::fputs("usage: unrar e -o+ [--] <archive> <destination folder>/\n", stderr);
  return 7;
}

std::string Absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  std::vector<char> cwd(4096);
  if (!::getcwd(cwd.data(), cwd.size())) return path;
  return std::string(cwd.data()) + "/" + path;
}

// The name as an extraction line shows it: the name, at least three blanks, then the verdict.
std::string FileLine(const std::string& name, const std::string& verdict) {
  const size_t pad = name.size() < 54 ? 57 - name.size() : 3;
  return "Extracting  " + name + std::string(pad, ' ') + verdict;
}

// Opens name in the destination for writing without following a link that sits there.
int CreateInDestination(int dir, const std::string& name) {
  const int flags = O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC;
  int fd = ::openat(dir, name.c_str(), flags, 0666);
  if (fd >= 0) {
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) return fd;
    ::close(fd);
    errno = EISDIR;
    return -1;
  }
  if (errno != ELOOP) return -1;
  if (::unlinkat(dir, name.c_str(), 0) != 0) return -1;
  return ::openat(dir, name.c_str(), flags | O_EXCL, 0666);
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Announces each volume once libarchive has started reading it.
class VolumeAnnouncer {
 public:
  explicit VolumeAnnouncer(const std::vector<std::string>& volumes) : volumes_(volumes) {
    int64_t end = 0;
    for (const auto& v : volumes_) {
      struct stat st {};
      end += ::stat(v.c_str(), &st) == 0 ? st.st_size : 0;
      ends_.push_back(end);
    }
  }
  // bytesRead: raw bytes taken from the volumes so far.
  void Reached(int64_t bytesRead) {
    while (next_ < volumes_.size() && (next_ == 0 || bytesRead > ends_[next_ - 1]))
      Line("Extracting from " + volumes_[next_++]);
  }
  bool AnyAnnounced() const { return next_ > 0; }

 private:
  const std::vector<std::string>& volumes_;
  std::vector<int64_t> ends_;
  size_t next_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> positional;
  bool optionsDone = false;
  if (argc < 2 || std::strcmp(argv[1], "e") != 0) return Usage();
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (!optionsDone && a == "--") {
      optionsDone = true;
    } else if (!optionsDone && !a.empty() && a[0] == '-') {
      if (a != "-o+") return Usage();
    } else {
      positional.push_back(a);
    }
  }
  if (positional.size() != 2) return Usage();
  const std::string archivePath = Absolute(positional[0]);
  const std::string destination = positional[1];

  struct stat st {};
  if (::stat(archivePath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    Line("Cannot open " + archivePath);
    Line("No files to extract");
    return 10;
  }
  ::mkdir(destination.c_str(), 0777);
  const int dir = ::open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) {
    std::fprintf(stderr, "unrar: cannot open the destination %s: %s\n", destination.c_str(),
                 std::strerror(errno));
    Line("Total errors: 1");
    return 3;
  }

  const std::vector<std::string> volumes = unrar::VolumeSet(archivePath);
  std::vector<const char*> names;
  for (const auto& v : volumes) names.push_back(v.c_str());
  names.push_back(nullptr);

  archive* a = archive_read_new();
  archive_read_support_format_rar(a);
  archive_read_support_format_rar5(a);
  VolumeAnnouncer announcer(volumes);
  int errors = 0;
  int extracted = 0;

  if (archive_read_open_filenames(a, names.data(), 64 * 1024) != ARCHIVE_OK) {
    announcer.Reached(0);
    Line(std::string("Cannot read the archive: ") + archive_error_string(a));
    archive_read_free(a);
    ::close(dir);
    Line("Total errors: 1");
    return 3;
  }
  announcer.Reached(0);
  const std::string comment = unrar::ArchiveComment(volumes.front());
  if (!comment.empty()) {
    size_t start = 0;
    while (start < comment.size()) {
      size_t end = comment.find_first_of("\r\n", start);
      if (end == std::string::npos) end = comment.size();
      Line(comment.substr(start, end - start));
      start = end + (comment.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
  }

  const std::vector<unrar::StoredFile> stored = unrar::StoredChecksums(volumes);
  size_t entryIndex = 0;
  archive_entry* entry = nullptr;
  int r = ARCHIVE_OK;
  std::vector<char> buffer(256 * 1024);
  while ((r = archive_read_next_header(a, &entry)) == ARCHIVE_OK || r == ARCHIVE_WARN) {
    announcer.Reached(archive_filter_bytes(a, -1));
    const char* raw = archive_entry_pathname(entry);
    const std::string name = raw ? raw : "";
    const mode_t type = archive_entry_filetype(entry);
    const unrar::StoredFile* check =
        entryIndex < stored.size() && stored[entryIndex].name == name && stored[entryIndex].complete
            ? &stored[entryIndex]
            : nullptr;
    ++entryIndex;
    if (type == AE_IFDIR) continue;
    if (type == AE_IFLNK || archive_entry_hardlink(entry) || archive_entry_symlink(entry)) {
      Line("Skipping    " + name + "   (a link is not extracted)");
      continue;
    }
    if (unrar::EscapesDestination(name)) {
      Line("Refused     " + name + "   (the name leaves the destination folder)");
      ++errors;
      continue;
    }
    const size_t slash = name.find_last_of('/');
    const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    if (base.empty() || base == "." || type != AE_IFREG) {
      Line("Skipping    " + name + "   (not a plain file)");
      continue;
    }
    const int fd = CreateInDestination(dir, base);
    if (fd < 0) {
      Line(FileLine(name, std::string("Cannot create: ") + std::strerror(errno)));
      ++errors;
      continue;
    }
    bool ok = true;
    bool fatal = false;
    std::string why;
    uLong crc = crc32(0L, Z_NULL, 0);
    for (;;) {
      const la_ssize_t n = archive_read_data(a, buffer.data(), buffer.size());
      announcer.Reached(archive_filter_bytes(a, -1));
      if (n == 0) break;
      if (n < 0) {
        ok = false;
        fatal = n == ARCHIVE_FATAL;
        why = archive_error_string(a) ? archive_error_string(a) : "read error";
        break;
      }
      crc = crc32(crc, reinterpret_cast<const Bytef*>(buffer.data()), static_cast<uInt>(n));
      if (!WriteAll(fd, buffer.data(), static_cast<size_t>(n))) {
        ok = false;
        why = std::strerror(errno);
        break;
      }
    }
    ::close(fd);
    if (ok && check && check->crc != static_cast<uint32_t>(crc)) {
      ok = false;
      why = "checksum error";
    }
    if (ok) {
      ++extracted;
      Line(FileLine(name, "OK"));
    } else {
      // A damaged file is not left behind looking like a good one.
      ::unlinkat(dir, base.c_str(), 0);
      ++errors;
      Line("Failed      " + name + "   (" + why + ")");
      if (fatal) {
        r = ARCHIVE_EOF;  // counted above; the archive cannot be read on
        break;
      }
    }
  }
  if (r == ARCHIVE_FATAL) {
    ++errors;
    Line(std::string("Error: ") + (archive_error_string(a) ? archive_error_string(a) : "damaged archive"));
  }
  announcer.Reached(archive_filter_bytes(a, -1));
  archive_read_free(a);
  ::close(dir);

  if (errors > 0) {
    Line("Total errors: " + std::to_string(errors));
    return 3;
  }
  if (extracted == 0) {
    Line("No files to extract");
    return 10;
  }
  Line("All OK");
  return 0;
}
