/*
 * Makes names taken from posts fit to use in one folder, and gives a finished file its name
 * without ever replacing another file. SafeFileName strips the bytes that cannot stand in a name
 * and cuts the name to length. Candidate builds the n-th try, "stem (n).ext". PlaceOutput and
 * ChooseOutput walk those tries in order, stopping at a free name or at one whose file holds the
 * same bytes (SameContent).
 */
#include "news/SafeOutputName.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <vector>

namespace news {

namespace fs = std::filesystem;

std::string SafeFileName(std::string_view name, size_t maxBytes) {
  std::string out;
  out.reserve(name.size());
  for (unsigned char c : name) {
    // Only control bytes, DEL and '/' are dropped. Bytes of 0x80 and above are kept, so UTF-8
    // names pass whole.
    if (c < 0x20 || c == 0x7f || c == '/') continue;
    out.push_back(static_cast<char>(c));
  }
  // The end is kept, where the extension is. The cut moves forward past continuation bytes
  // (10xxxxxx) to a lead byte: for 300 bytes the cut starts at 45, and if byte 45 continues a
  // character it moves to 46 or beyond, leaving fewer than 255 bytes.
  if (out.size() > maxBytes) {
    size_t cut = out.size() - maxBytes;
    while (cut < out.size() && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) ++cut;
    out.erase(0, cut);
  }
  if (out.empty() || out == "." || out == "..") return {};
  return out;
}

bool SameContent(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  // A link or anything but a regular file never counts as the same, and different sizes end the
  // check before any byte is read.
  if (!fs::is_regular_file(fs::symlink_status(a, ec)) || !fs::is_regular_file(fs::symlink_status(b, ec)))
    return false;
  if (fs::file_size(a, ec) != fs::file_size(b, ec) || ec) return false;
  std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
  std::vector<char> ba(1 << 16), bb(1 << 16);
  while (fa && fb) {
    fa.read(ba.data(), static_cast<std::streamsize>(ba.size()));
    fb.read(bb.data(), static_cast<std::streamsize>(bb.size()));
    if (fa.gcount() != fb.gcount()) return false;
    if (std::memcmp(ba.data(), bb.data(), static_cast<size_t>(fa.gcount())) != 0) return false;
  }
  // The two files are equal only when both reached their end together after matching every 64 KiB
  // chunk.
  return fa.eof() && fb.eof();
}

namespace {

constexpr int kMaxCandidates = 10000;

// The n-th candidate: the name itself, then "stem (n).ext", still within the byte limit.
std::string Candidate(const std::string& name, int n) {
  if (n == 1) return name;
  const size_t dot = name.rfind('.');
  // With dot > 0, a name such as ".nfo" is all stem, so the mark goes after it. For "a.rar" and n
  // = 3 the result is "a (3).rar".
  const bool hasExt = dot != std::string::npos && dot > 0;
  std::string stem = hasExt ? name.substr(0, dot) : name;
  const std::string ext = hasExt ? name.substr(dot) : "";
  const std::string mark = " (" + std::to_string(n) + ")";
  if (stem.size() + mark.size() + ext.size() > kMaxNameBytes) {
    // The stem is shortened so that the mark fits along with up to half the byte limit of
    // extension. For a 251-byte stem, ext ".mkv" and mark " (2)", keep = 255 - 4 - 4 = 247. The
    // final SafeFileName trims from the front whatever still exceeds the limit.
    size_t keep = kMaxNameBytes - mark.size() - std::min(ext.size(), kMaxNameBytes / 2);
    while (keep > 0 && (static_cast<unsigned char>(stem[keep]) & 0xC0) == 0x80) --keep;
    stem.resize(keep);
  }
  return SafeFileName(stem + mark + ext);
}

}  // namespace

NameResult NameOutput(const fs::path& made, const fs::path& target) {
  // A hard link never replaces an existing name, so a file that appears meanwhile is not lost.
  if (::link(made.c_str(), target.c_str()) == 0) {
    ::unlink(made.c_str());
    return NameResult::Named;
  }
  // Any error other than an existing name is taken for a file system without hard links, where a
  // no-replace rename is tried instead.
  if (errno != EEXIST) {
    // File systems without hard links: a rename that refuses to replace.
    if (::renameat2(AT_FDCWD, made.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
      return NameResult::Named;
    if (errno != EEXIST) return NameResult::Failed;
  }
  return NameResult::Taken;
}

fs::path ChooseOutput(const fs::path& made, const fs::path& folder, const std::string& name, bool& same) {
  same = false;
  // Try 1 is the name itself; later tries number from 2 up to kMaxCandidates - 1.
  for (int n = 1; n < kMaxCandidates; ++n) {
    const std::string candidate = Candidate(name, n);
    if (candidate.empty()) return {};
    const fs::path target = folder / candidate;
    std::error_code ec;
    // A free name is returned without being claimed, so a file may still take it before
    // PlaceOutput runs.
    if (!fs::exists(fs::symlink_status(target, ec))) return target;
    if (SameContent(made, target)) {
      same = true;
      return target;
    }
  }
  return {};
}

fs::path PlaceOutput(const fs::path& made, const fs::path& folder, const std::string& name) {
  for (int n = 1; n < kMaxCandidates; ++n) {
    const std::string candidate = Candidate(name, n);
    if (candidate.empty()) return {};
    const fs::path target = folder / candidate;
    const NameResult named = NameOutput(made, target);
    if (named == NameResult::Named) return target;
    if (named == NameResult::Failed) return {};
    // The name is taken. If its file holds the same bytes, the existing file is kept and the made
    // copy goes; otherwise the next number is tried.
    if (SameContent(made, target)) {
      ::unlink(made.c_str());
      return target;
    }
  }
  return {};
}

}  // namespace news
