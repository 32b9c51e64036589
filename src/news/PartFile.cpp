#include "news/PartFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "framework/MadeFor.h"
#include "news/SafeOutputName.h"

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace news {

namespace {

// The next "\n.." in [p, p + n): the line start of a dot-stuffed line. Megabyte articles are scanned
// sixteen bytes at a time where the processor allows it (SSE2 is part of every x86-64).
const char* FindStuffedLine(const char* p, size_t n) {
  if (n < 3) return nullptr;
  const char* const end = p + n;
#if defined(__x86_64__)
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i dot = _mm_set1_epi8('.');
  for (; p + 18 <= end; p += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2));
    const __m128i hit =
        _mm_and_si128(_mm_cmpeq_epi8(a, lf), _mm_and_si128(_mm_cmpeq_epi8(b, dot), _mm_cmpeq_epi8(c, dot)));
    const int mask = _mm_movemask_epi8(hit);
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
  }
#endif
  return static_cast<const char*>(::memmem(p, static_cast<size_t>(end - p), "\n..", 3));
}

std::string Prefixed(int64_t filesID, std::string_view fileName, const std::string& suffix) {
  const std::string prefix = std::to_string(filesID) + "-";
  const size_t room = kMaxNameBytes - prefix.size() - suffix.size();
  std::string name = SafeFileName(fileName, room);
  if (name.empty()) name = "file";
  return prefix + name + suffix;
}

}  // namespace

std::string PartFileName(int64_t filesID, std::string_view fileName, int64_t partNo) {
  char digits[32];
  std::snprintf(digits, sizeof digits, "-p%05lld.txt", static_cast<long long>(partNo));
  return Prefixed(filesID, fileName, digits);
}

std::string AssembledTextName(int64_t filesID, std::string_view fileName) {
  return Prefixed(filesID, fileName, ".txt");
}

void UndoDotStuffingInPlace(std::string& reply) {
  char* const begin = reply.data();
  const size_t n = reply.size();
  size_t read = 0;
  size_t write = 0;
  for (;;) {
    const char* hit = FindStuffedLine(begin + read, n - read);
    const size_t stop = hit ? static_cast<size_t>(hit - begin) + 2 : n;
    if (write != read) std::memmove(begin + write, begin + read, stop - read);
    write += stop - read;
    if (!hit) break;
    read = stop + 1;  // skip the doubled dot
  }
  reply.resize(write);
}

bool WritePartFile(const std::filesystem::path& folder, const std::string& tempName,
                   const std::string& finalName, std::string& reply) {
  UndoDotStuffingInPlace(reply);
  const std::filesystem::path temp = folder / tempName;
  // Always a new file of our own: one left over (or planted) under the temporary name is removed first.
  // Nearly always there is none, so the removal is tried only when the name is taken.
  const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  const mode_t mode = fw::FileMode(fw::MadeFor::Suite);
  int fd = ::open(temp.c_str(), flags, mode);
  if (fd < 0 && errno == EEXIST) {
    ::unlink(temp.c_str());
    fd = ::open(temp.c_str(), flags, mode);
  }
  if (fd < 0) return false;
  const char* p = reply.data();
  size_t left = reply.size();
  bool ok = true;
  while (left > 0) {
    const ssize_t w = ::write(fd, p, left);
    if (w < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    p += w;
    left -= static_cast<size_t>(w);
  }
  if (::close(fd) != 0) ok = false;
  if (ok) ok = std::rename(temp.c_str(), (folder / finalName).c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

}  // namespace news

namespace news {

std::optional<std::string> ReadPartFile(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string out;
  const off_t size = ::lseek(fd, 0, SEEK_END);
  ::lseek(fd, 0, SEEK_SET);
  out.resize(size > 0 ? static_cast<size_t>(size) : 0);
  size_t got = 0;
  while (got < out.size()) {
    const ssize_t r = ::read(fd, out.data() + got, out.size() - got);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += static_cast<size_t>(r);
  }
  ::close(fd);
  if (got != out.size()) return std::nullopt;
  return out;
}

std::string RunPartTemp(int64_t run) { return "dvtemppart" + std::to_string(run) + ".txt"; }

std::string RunOutputTemp(int64_t run, const std::string& ext) {
  return "dvtemp" + std::to_string(run) + ext;
}

void RemoveLeftovers(const std::filesystem::path& folder, const std::string& prefix,
                     const std::vector<std::string>& endings) {
  const auto made = [&](const std::string& name) {
    if (name.compare(0, prefix.size(), prefix) != 0) return false;
    size_t at = prefix.size();
    while (at < name.size() && name[at] >= '0' && name[at] <= '9') ++at;
    if (at == prefix.size()) return false;
    const std::string_view rest = std::string_view(name).substr(at);
    return std::find(endings.begin(), endings.end(), rest) != endings.end();
  };
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    if (!made(entry.path().filename().string())) continue;
    if (!std::filesystem::is_directory(entry.symlink_status(ec))) ::unlink(entry.path().c_str());
  }
}

}  // namespace news
