#include "framework/Digest.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <atomic>
#include <cerrno>
#include <vector>

#include "framework/Worker.h"

namespace fw {

namespace {

// Set by a test while readers may run.
std::atomic<FileBlockHook> gFileBlockHook{nullptr};

}  // namespace

std::string Sha256Hex(std::string_view bytes) {
  return QCryptographicHash::hash(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())),
                                  QCryptographicHash::Sha256)
      .toHex()
      .toStdString();
}

bool ReadFileBlocks(const std::filesystem::path& file, const std::function<void(const char*, size_t)>& take) {
  // Non-blocking, so that a pipe in a file's place is turned down instead of waiting for a writer.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  std::vector<char> block(1 << 20);
  while (ok) {
    // Nobody waits for the answer any more.
    if (WorkerStopping()) {
      ok = false;
      break;
    }
    if (const FileBlockHook hook = gFileBlockHook.load()) hook();
    const ssize_t n = ::read(fd, block.data(), block.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    take(block.data(), static_cast<size_t>(n));
  }
  ::close(fd);
  return ok;
}

void SetFileBlockHook(FileBlockHook hook) { gFileBlockHook.store(hook); }

std::optional<std::string> Blake2bHexOfFile(const std::filesystem::path& file) {
  QCryptographicHash hash(QCryptographicHash::Blake2b_256);
  if (!ReadFileBlocks(file, [&hash](const char* bytes, size_t n) {
        hash.addData(QByteArrayView(bytes, static_cast<qsizetype>(n)));
      }))
    return std::nullopt;
  return hash.result().toHex().toStdString();
}

}  // namespace fw
