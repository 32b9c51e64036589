#include "news/PartFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "framework/Digest.h"
#include "framework/MadeFor.h"
#include "framework/Text.h"
#include "news/PartList.h"
#include "news/PostFile.h"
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

constexpr size_t kTagDigits = 16;

// "<id>", whether or not the id came with its angle brackets.
std::string Bracketed(std::string_view messageID) {
  if (!messageID.empty() && messageID.front() == '<') return std::string(messageID);
  return "<" + std::string(messageID) + ">";
}

std::string Tag(const std::string& identity) { return fw::Sha256Hex(identity).substr(0, kTagDigits); }

bool EndsWithText(std::string_view s, std::string_view end) {
  return s.size() >= end.size() &&
         fw::EqualsText(std::string(s.substr(s.size() - end.size())), std::string(end));
}

// The part number of "<stem>-p<digits>" at the end of `s`, and where "-p" starts.
std::optional<std::pair<size_t, int64_t>> NumberAtEnd(std::string_view s) {
  size_t digits = s.size();
  while (digits > 0 && s[digits - 1] >= '0' && s[digits - 1] <= '9') --digits;
  const size_t count = s.size() - digits;
  if (count < 5 || count > 18 || digits < 3) return std::nullopt;
  if (!fw::EqualsText(std::string(s.substr(digits - 2, 2)), "-p")) return std::nullopt;
  return std::pair<size_t, int64_t>{digits - 2, std::stoll(std::string(s.substr(digits)))};
}

bool IsTag(std::string_view s) {
  return s.size() == kTagDigits && std::all_of(s.begin(), s.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

// The stem cut to leave room for `suffix` within a name, never empty, "." or "..".
std::string Stem(std::string_view stem, size_t suffix) {
  std::string s = SafeFileName(stem, kMaxNameBytes - suffix);
  return s.empty() ? "file" : s;
}

// Reads from fd until `out` is full or the file ends: the bytes read.
size_t ReadInto(int fd, std::string& out) {
  size_t got = 0;
  while (got < out.size()) {
    const ssize_t r = ::read(fd, out.data() + got, out.size() - got);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += static_cast<size_t>(r);
  }
  return got;
}

}  // namespace

std::string MessageIDTag(std::string_view messageID) { return Tag("message-id " + Bracketed(messageID)); }

std::string ArticleNumberTag(int64_t serverID, int64_t groupID, std::string_view articleNo, int64_t bytes) {
  return EarlierArticleNumberTag(serverID, groupID, NumberedArticle(articleNo, bytes));
}

std::string EarlierArticleNumberTag(int64_t serverID, int64_t groupID, std::string_view articleNo) {
  return Tag("server " + std::to_string(serverID) + " newsgroup " + std::to_string(groupID) + " article " +
             std::string(articleNo));
}

std::string NumberedArticle(std::string_view articleNo, int64_t bytes) {
  return std::string(articleNo) + " of " + std::to_string(bytes) + " bytes";
}

std::string NumberedPostKey(int64_t serverID, int64_t groupID, std::string_view parts) {
  std::vector<std::string> articles;
  for (const PartEntry& e : ParsePartList(parts)) articles.push_back(NumberedArticle(e.article, e.bytes));
  return PostKey("server " + std::to_string(serverID) + " newsgroup " + std::to_string(groupID),
                 std::move(articles));
}

std::string PartFileName(std::string_view stem, int64_t partNo, std::string_view tag) {
  char digits[32];
  std::snprintf(digits, sizeof digits, "-p%05lld", static_cast<long long>(partNo));
  // An earlier build's name is the stem as it was.
  if (tag.empty()) return std::string(stem) + digits + ".txt";
  const std::string suffix = digits + ("-" + std::string(tag)) + ".txt";
  return Stem(stem, suffix.size()) + suffix;
}

std::string PartFileName(int64_t filesID, std::string_view fileName, int64_t partNo, std::string_view tag) {
  // The name is cut, never the ID that leads it.
  const std::string prefix = std::to_string(filesID) + "-";
  const std::string whole = PartFileName("x", partNo, tag);
  return PartFileName(prefix + Stem(fileName, prefix.size() + whole.size() - 1), partNo, tag);
}

std::vector<std::string> EarlierPartFileNames(int64_t filesID, std::string_view fileName, int64_t partNo,
                                              int64_t serverID, int64_t groupID, std::string_view articleNo) {
  return {PartFileName(filesID, fileName, partNo, EarlierArticleNumberTag(serverID, groupID, articleNo)),
          PartFileName(filesID, fileName, partNo, "")};
}

std::optional<PartFileNameParts> ParsePartFileName(std::string_view name) {
  if (!EndsWithText(name, ".txt")) return std::nullopt;
  std::string_view rest = name.substr(0, name.size() - 4);
  PartFileNameParts out;
  if (rest.size() > kTagDigits + 1 && rest[rest.size() - kTagDigits - 1] == '-' &&
      IsTag(rest.substr(rest.size() - kTagDigits))) {
    if (const auto n = NumberAtEnd(rest.substr(0, rest.size() - kTagDigits - 1))) {
      out.stem = std::string(rest.substr(0, n->first));
      out.partNo = n->second;
      out.tag = std::string(rest.substr(rest.size() - kTagDigits));
      return out;
    }
  }
  const auto n = NumberAtEnd(rest);
  if (!n) return std::nullopt;
  out.stem = std::string(rest.substr(0, n->first));
  out.partNo = n->second;
  return out;
}

std::string AssembledTextName(std::string_view stem, std::string_view postKey) {
  const std::string suffix = "-" + Tag("post " + std::string(postKey)) + ".txt";
  return Stem(stem, suffix.size()) + suffix;
}

std::string AssembledTextName(int64_t filesID, std::string_view fileName, std::string_view postKey) {
  const std::string prefix = std::to_string(filesID) + "-";
  const std::string whole = AssembledTextName("x", postKey);
  return AssembledTextName(prefix + Stem(fileName, prefix.size() + whole.size() - 1), postKey);
}

std::optional<std::string> ReadPartFileHead(const std::filesystem::path& path, size_t bytes) {
  // Heads are read on the GUI thread: whatever is not a plain file (a pipe would wait for a writer) is not
  // read at all.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  std::string head(bytes, '\0');
  head.resize(ReadInto(fd, head));
  ::close(fd);
  return head;
}

void RemoveUnusableParts(
    const std::filesystem::path& folder,
    const std::function<std::optional<UsableParts>(const std::set<int64_t>& filesIDs)>& usable) {
  // The Files ID that leads a part file's stem: its digits and a "-".
  const auto filesIDOf = [](const std::string& name) -> std::optional<int64_t> {
    const auto parts = ParsePartFileName(name);
    if (!parts) return std::nullopt;
    size_t digits = 0;
    while (digits < parts->stem.size() && parts->stem[digits] >= '0' && parts->stem[digits] <= '9') ++digits;
    // An ID as the tool writes it: no leading zero.
    if (digits == 0 || digits > 18 || (digits > 1 && parts->stem[0] == '0') || digits >= parts->stem.size() ||
        parts->stem[digits] != '-')
      return std::nullopt;
    return std::stoll(parts->stem.substr(0, digits));
  };
  struct Found {
    std::string name;
    bool plain;  // a plain file, as every build writes part files; never a link
  };
  std::vector<Found> found;
  std::set<int64_t> ids;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    const auto id = filesIDOf(name);
    if (!id) continue;
    const std::filesystem::file_status status = entry.symlink_status(ec);
    if (std::filesystem::is_directory(status)) continue;
    found.push_back({name, std::filesystem::is_regular_file(status)});
    ids.insert(*id);
  }
  if (found.empty()) return;
  // Rows that could not be read show nothing useless.
  const std::optional<UsableParts> rows = usable(ids);
  if (!rows) return;
  for (const Found& f : found) {
    if (rows->names.count(f.name)) continue;
    const std::filesystem::path path = folder / f.name;
    const auto [first, last] = rows->earlier.equal_range(f.name);
    if (first != last && f.plain) {
      // An earlier build's name: its head tells whose part it is. Read once, and only when some row's post is
      // known to compare it with.
      const bool known = std::any_of(first, last, [](const auto& e) { return e.second.post.Known(); });
      const std::optional<std::string> head =
          known ? ReadPartFileHead(path, kPartFileHeadBytes) : std::nullopt;
      bool other = head.has_value();
      bool adopted = false;
      for (auto e = first; head && e != last && !adopted; ++e) {
        const HeadVerdict verdict = ArticleOfPost(*head, e->second.post, e->second.partNo);
        if (verdict == HeadVerdict::Other) continue;
        other = false;
        struct stat st {};
        const std::filesystem::path now = folder / e->second.name;
        adopted = verdict == HeadVerdict::Same && ::lstat(now.c_str(), &st) != 0 && errno == ENOENT &&
                  std::rename(path.c_str(), now.c_str()) == 0;
      }
      if (!other) continue;
    }
    ::unlink(path.c_str());
  }
}

bool PartFileHoldsMessageID(const std::filesystem::path& path, std::string_view messageID) {
  // The head is at the start: a few kilobytes of a megabyte article are read.
  const std::optional<std::string> read = ReadPartFileHead(path);
  if (!read) return false;
  const std::string& head = *read;
  const std::string wanted = Bracketed(messageID);
  const auto trimmed = [](std::string_view v) {
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
    while (!v.empty() && (v.back() == '\r' || v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
    return v;
  };
  std::string_view text(head);
  std::string_view statusID;
  bool first = true;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    if (end == std::string_view::npos) break;  // the head went on past what was read
    const std::string_view line = trimmed(text.substr(0, end));
    text.remove_prefix(end + 1);
    if (first) {
      first = false;
      // "220 <number> <message-id>": the reply's own line, when the file starts with it.
      if (line.substr(0, 4) == "220 ") {
        const size_t at = line.find('<');
        if (at != std::string_view::npos) statusID = line.substr(at, line.find('>', at) - at + 1);
        continue;
      }
    }
    if (line.empty()) break;  // the end of the head
    if (line.size() > 11 && fw::EqualsText(std::string(line.substr(0, 11)), "Message-ID:"))
      return trimmed(line.substr(11)) == wanted;
  }
  return !statusID.empty() && statusID == wanted;
}

bool AdoptEarlierPartFile(const std::filesystem::path& folder, std::string_view stem, int64_t partNo,
                          std::string_view messageID) {
  const std::filesystem::path tagged = folder / PartFileName(stem, partNo, MessageIDTag(messageID));
  if (::access(tagged.c_str(), F_OK) == 0) return true;
  const std::filesystem::path earlier = folder / PartFileName(stem, partNo, "");
  if (!PartFileHoldsMessageID(earlier, messageID)) return false;
  return std::rename(earlier.c_str(), tagged.c_str()) == 0;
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
  const size_t got = ReadInto(fd, out);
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
