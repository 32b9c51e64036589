#include "news/Assembly.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <string_view>
#include <utility>

#include "framework/Base64Stream.h"
#include "framework/FolderItem.h"
#include "framework/MadeFor.h"
#include "framework/Text.h"
#include "framework/UUCoderStream.h"
#include "news/KeptCrc.h"
#include "news/SafeOutputName.h"
#include "toolkit/CodeBody.h"

namespace news {

namespace fs = std::filesystem;

namespace {

constexpr size_t kBlock = 1 << 20;
// Ends the name of the copy a kept file's parts are placed into, beside the output.
constexpr const char* kPlacedEnding = "+";

bool WriteAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// A new file, never through a planted link; a leftover of an earlier run is replaced. The output and the
// copy its parts are placed into become the user's file under its own name by a link or a rename, so they
// are made with the user's mode from the start; the joined text stays the suite's.
int CreateNew(const fs::path& path, fw::MadeFor whose) {
  ::unlink(path.c_str());
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, fw::FileMode(whose));
}

bool ReadAt(int fd, char* p, size_t n, int64_t at) {
  while (n > 0) {
    const ssize_t r = ::pread(fd, p, n, static_cast<off_t>(at));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    p += r;
    n -= static_cast<size_t>(r);
    at += r;
  }
  return true;
}

bool WriteAt(int fd, const char* p, size_t n, int64_t at) {
  while (n > 0) {
    const ssize_t w = ::pwrite(fd, p, n, static_cast<off_t>(at));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
    at += w;
  }
  return true;
}

// Where a decoded part stands in its file, from begin up to end: at its "=ypart" offsets, else at `next`,
// where the part before it ended, for its Length(). So a part that lost or gained a byte leaves the parts
// after it at their places, and so does a sound one whose "=yend" announces a wrong size.
struct Span {
  int64_t begin;
  int64_t end;
};
Span PartSpan(const Code::YencPart& part, int64_t next) {
  if (part.begin >= 0) return {part.begin, part.end > part.begin ? part.end : part.begin + part.bytes};
  // Sizes have at most 18 digits: added up from here they cannot overflow.
  constexpr int64_t kFar = int64_t{1} << 62;
  return {next, std::min(kFar, next + part.Length())};
}

}  // namespace

std::string KeptMark(const AssemblyResult& result) {
  return result.outcome == ArticleOutcome::Missing ? "Incomplete" : "Damaged";
}

std::string KeptNote(const AssemblyResult& result) {
  // Kept again, nothing was written: the file there (perhaps mended by repair since) stays untouched.
  return KeptMark(result) + ": " + result.problem +
         (result.keptBefore ? ", the file kept earlier stays as it is."
                            : ", saved at full length for repair.");
}

bool IsKeptMark(const std::string& mark) {
  return fw::EqualsText(mark, "Damaged") || fw::EqualsText(mark, "Incomplete");
}

std::string LackingNote(const AssemblyResult& result) {
  return "Incomplete: " + result.problem + ". Its parts stay in the parts folder.";
}

namespace {

// Where each decoded part goes in its file: from `from` in the stream, `length` bytes at `at` (its place
// as PartSpan gives it, cut at the file's end and its own), and the spans of those bytes no later part
// writes over.
struct Placing {
  int64_t from = 0;
  int64_t at = 0;
  int64_t length = 0;
  std::vector<std::pair<int64_t, int64_t>> shown;  // begin and end, in the file
};

std::vector<Placing> LayOut(const std::vector<Code::YencPart>& parts, int64_t fileSize) {
  std::vector<Placing> out;
  int64_t from = 0;  // where the part's bytes start in the stream
  int64_t next = 0;  // where a part without a place of its own goes
  for (const Code::YencPart& part : parts) {
    const auto [begin, end] = PartSpan(part, next);
    // Bytes beyond the part's announced end belong to no place.
    int64_t len = std::min(part.bytes, end - begin);
    if (begin < fileSize)
      len = std::min(len, fileSize - begin);
    else
      len = 0;
    out.push_back({from, begin, std::max<int64_t>(len, 0), {}});
    from += part.bytes;
    next = end;
  }
  // Later parts are written over earlier ones: what each shows is its span less the later ones'.
  std::map<int64_t, int64_t> covered;  // begin -> end, apart from one another
  for (auto p = out.rbegin(); p != out.rend(); ++p) {
    int64_t at = p->at;
    const int64_t end = p->at + p->length;
    auto c = covered.upper_bound(at);
    if (c != covered.begin() && std::prev(c)->second > at) --c;
    for (; at < end; ++c) {
      const int64_t stop = c == covered.end() ? end : std::min(end, c->first);
      if (stop > at) p->shown.emplace_back(at, stop);
      if (c == covered.end()) break;
      at = std::max(at, c->second);
    }
    if (p->length == 0) continue;
    // Merges its span into what is covered.
    int64_t begin = p->at, finish = end;
    auto first = covered.upper_bound(begin);
    if (first != covered.begin() && std::prev(first)->second >= begin) --first;
    auto last = first;
    for (; last != covered.end() && last->first <= finish; ++last) {
      begin = std::min(begin, last->first);
      finish = std::max(finish, last->second);
    }
    covered.erase(first, last);
    covered.emplace(begin, finish);
  }
  return out;
}

// The part shows every byte it decoded, none written over: the decoder's crc32 of them is that span's.
bool ShowsAll(const Placing& p, const Code::YencPart& part) {
  return p.length == part.bytes && p.shown.size() == 1 &&
         p.shown.front() == std::pair<int64_t, int64_t>{p.at, p.at + p.length};
}

bool InOrder(const std::vector<Placing>& layout, const std::vector<Code::YencPart>& parts) {
  int64_t end = 0;
  for (size_t i = 0; i < layout.size(); ++i) {
    if (layout[i].length != parts[i].bytes || layout[i].at < end) return false;
    end = layout[i].at + layout[i].length;
  }
  return true;
}

}  // namespace

bool PlacesInOrder(const std::vector<Code::YencPart>& parts, int64_t fileSize) {
  return InOrder(LayOut(parts, fileSize), parts);
}

bool PlaceParts(int streamFd, const fs::path& placed, const std::vector<Code::YencPart>& parts,
                int64_t fileSize, const std::function<bool()>& betweenBlocks,
                const std::vector<uint32_t>& partCrcs, uint32_t* crc) {
  const int out = CreateNew(placed, fw::MadeFor::User);
  if (out < 0) return false;
  bool ok = ::ftruncate(out, static_cast<off_t>(fileSize)) == 0;
  const std::vector<Placing> layout = LayOut(parts, fileSize);
  // The crc32 of each span the file shows: the decoder's of a part that shows all its bytes, otherwise
  // taken of the span's bytes as they go by.
  std::vector<CrcPiece> pieces;
  std::string block;
  for (size_t i = 0; ok && i < layout.size(); ++i) {
    const Placing& p = layout[i];
    const size_t first = pieces.size();
    const bool known = i < partCrcs.size() && ShowsAll(p, parts[i]);
    if (known) {
      pieces.push_back({p.at, p.length, partCrcs[i]});
    } else {
      for (const auto& [b, e] : p.shown)
        pieces.push_back({b, e - b, static_cast<uint32_t>(crc32(0, nullptr, 0))});
    }
    const bool passing = !known && pieces.size() > first;
    for (int64_t done = 0; ok && done < p.length;) {
      const size_t n = static_cast<size_t>(std::min<int64_t>(kBlock, p.length - done));
      block.resize(n);
      ok = ReadAt(streamFd, block.data(), n, p.from + done) && WriteAt(out, block.data(), n, p.at + done);
      const int64_t at = p.at + done;
      for (size_t s = first; ok && passing && s < pieces.size(); ++s) {
        const int64_t b = std::max(pieces[s].at, at);
        const int64_t e = std::min(pieces[s].at + pieces[s].length, at + static_cast<int64_t>(n));
        if (b < e)
          pieces[s].crc = static_cast<uint32_t>(crc32(pieces[s].crc,
                                                      reinterpret_cast<const Bytef*>(block.data() + (b - at)),
                                                      static_cast<uInt>(e - b)));
      }
      done += static_cast<int64_t>(n);
      if (ok && betweenBlocks) ok = betweenBlocks();
    }
  }
  if (::close(out) != 0) ok = false;
  if (!ok) ::unlink(placed.c_str());
  if (ok && crc) *crc = Crc32OfPlaced(std::move(pieces), fileSize);
  return ok;
}

bool PlacePartsInPlace(int fd, const std::vector<Code::YencPart>& parts, int64_t fileSize,
                       const std::function<bool()>& betweenBlocks, const std::vector<uint32_t>& partCrcs,
                       uint32_t* crc) {
  const std::vector<Placing> layout = LayOut(parts, fileSize);
  if (!InOrder(layout, parts) || partCrcs.size() < parts.size()) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_size > fileSize) return false;
  const auto streamed = static_cast<int64_t>(st.st_size);
  bool ok = ::ftruncate(fd, static_cast<off_t>(fileSize)) == 0;
  std::string block;
  // The last part first, each from its end: a part only ever moves towards the file's end.
  for (size_t i = layout.size(); ok && i-- > 0;) {
    const Placing& p = layout[i];
    if (p.from == p.at) continue;
    for (int64_t left = p.length; ok && left > 0;) {
      const size_t n = static_cast<size_t>(std::min<int64_t>(kBlock, left));
      left -= static_cast<int64_t>(n);
      block.resize(n);
      ok = ReadAt(fd, block.data(), n, p.from + left) && WriteAt(fd, block.data(), n, p.at + left);
      if (ok && betweenBlocks) ok = betweenBlocks();
    }
  }
  // What the stream left where no part goes is zeros again; beyond it the file grew with zeros.
  std::vector<CrcPiece> pieces;
  int64_t end = 0;
  auto clear = [&](int64_t from, int64_t to) {
    to = std::min(to, streamed);
    if (!ok || to <= from) return;
    if (::fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, from, to - from) == 0) return;
    const std::string zeros(static_cast<size_t>(std::min<int64_t>(kBlock, to - from)), '\0');
    for (int64_t at = from; ok && at < to; at += static_cast<int64_t>(zeros.size()))
      ok = WriteAt(fd, zeros.data(), static_cast<size_t>(std::min<int64_t>(to - at, kBlock)), at);
  };
  for (size_t i = 0; i < layout.size(); ++i) {
    clear(end, layout[i].at);
    if (layout[i].length > 0) pieces.push_back({layout[i].at, layout[i].length, partCrcs[i]});
    end = layout[i].at + layout[i].length;
  }
  clear(end, fileSize);
  if (ok && crc) *crc = Crc32OfPlaced(std::move(pieces), fileSize);
  return ok;
}

const char* OutcomeName(ArticleOutcome outcome) {
  switch (outcome) {
    case ArticleOutcome::Finished:
      return "finished";
    case ArticleOutcome::Missing:
      return "missing";
    case ArticleOutcome::Corrupt:
      return "corrupt";
    case ArticleOutcome::Refused:
      return "refused";
    case ArticleOutcome::OtherPost:
      return "another post's";
  }
  return "";
}

Assembler::Assembler(fs::path partsFolder, fs::path downloadsFolder, std::string assembledName,
                     std::string tempOutputName)
    : parts_(std::move(partsFolder)),
      downloads_(std::move(downloadsFolder)),
      assembled_(std::move(assembledName)),
      tempOutput_(std::move(tempOutputName)) {}

Assembler::~Assembler() {
  if (out_ >= 0) ::close(out_);
  if (joinedFd_ >= 0) ::close(joinedFd_);
}

bool Assembler::OpenOutput() {
  if (out_ >= 0) return true;
  out_ = CreateNew(TempOutput(), fw::MadeFor::User);
  return out_ >= 0;
}

bool Assembler::WriteOut(const char* data, size_t n) { return OpenOutput() && WriteAll(out_, data, n); }

bool Assembler::FeedYencPart(const char* data, size_t n, int64_t partNo) {
  const size_t before = yenc_.Parts().size();
  if (!FeedYenc(data, n)) return false;
  const size_t after = yenc_.Parts().size();
  if (after == before) silentParts_.push_back(partNo);
  yencOwner_.resize(after, partNo);
  return true;
}

bool Assembler::FeedYenc(const char* data, size_t n) {
  for (size_t at = 0; at < n; at += kBlock) {
    const size_t len = std::min(kBlock, n - at);
    scratch_.resize(len);
    const size_t got = yenc_.Decode(data + at, len, scratch_.data());
    if (!WriteOut(scratch_.data(), got)) return false;
  }
  joined_ += static_cast<int64_t>(n);
  return true;
}

bool Assembler::AppendJoined(const std::string& text, int64_t partNo) {
  if (joinedFd_ < 0) joinedFd_ = CreateNew(parts_ / assembled_, fw::MadeFor::Suite);
  if (joinedFd_ < 0 || !WriteAll(joinedFd_, text.data(), text.size())) return false;
  joined_ += static_cast<int64_t>(text.size());
  if (encoding_.empty()) joinedParts_.emplace_back(partNo, static_cast<int64_t>(text.size()));
  return true;
}

void Assembler::AssumeEncoding(const std::string& encoding) {
  if (encoding_.empty() && joinedFd_ < 0 && joined_ == 0) encoding_ = encoding;
}

bool Assembler::AddPart(const std::string& text, int64_t partNo) {
  if (failed_) return false;
  if (partNo < 0) partNo = static_cast<int64_t>(partNos_.size()) + 1;
  partNos_.push_back(partNo);
  if (encoding_.empty()) {
    encoding_ = Code::DetermineEncoding(text);
    if (fw::EqualsText(encoding_, "yEnc") && joinedFd_ >= 0) {
      // Parts before the first telling one went to the joined text; the decoder skips what is not yEnc
      // there, so hand it over first, part by part, and go on without the joined text.
      ::close(joinedFd_);
      joinedFd_ = -1;
      joined_ = 0;
      const int in = ::open((parts_ / assembled_).c_str(), O_RDONLY | O_CLOEXEC);
      std::string block;
      bool ok = in >= 0;
      int64_t at = 0;
      for (const auto& [no, bytes] : joinedParts_) {
        if (!ok) break;
        block.resize(static_cast<size_t>(bytes));
        ok = (bytes == 0 || ReadAt(in, block.data(), block.size(), at)) &&
             FeedYencPart(block.data(), block.size(), no);
        at += bytes;
      }
      joinedParts_.clear();
      if (in >= 0) ::close(in);
      ::unlink((parts_ / assembled_).c_str());
    }
  }
  bool ok;
  if (fw::EqualsText(encoding_, "yEnc")) {
    ok = FeedYencPart(text.data(), text.size(), partNo);
  } else if (fw::EqualsText(encoding_, "UU")) {
    ok = AppendJoined(Code::StripUU(text), partNo);
  } else if (fw::EqualsText(encoding_, "Base64")) {
    ok = AppendJoined(Code::StripBase64(text), partNo);
  } else {
    ok = AppendJoined(text, partNo);
  }
  if (!ok) failed_ = true;
  return ok;
}

AssemblyResult Assembler::Fail(AssemblyResult r, std::string problem) {
  if (r.outcome == ArticleOutcome::Finished) r.outcome = ArticleOutcome::Corrupt;
  r.problem = std::move(problem);
  r.keptForRepair = false;
  r.output.clear();
  if (out_ >= 0) ::close(out_);
  out_ = -1;
  ::unlink(TempOutput().c_str());
  return r;
}

// The parts themselves are at fault: none of them is used again.
AssemblyResult Assembler::FailData(AssemblyResult r, std::string problem) {
  r.outcome = ArticleOutcome::Corrupt;
  r.fetchAgain = partNos_;
  return Fail(std::move(r), std::move(problem));
}

// Which parts the next run fetches again. A part whose own check failed, or that gave no yEnc part at
// all, is damaged: only those. Parts merely lacking are fetched anyway, as they have no part file. When
// nothing present is damaged and nothing lacks but the whole file's check fails, any part may be at
// fault: all of them.
void Assembler::ChooseYencRefetch(AssemblyResult& r) const {
  const std::vector<Code::YencPart>& parts = yenc_.Parts();
  std::vector<int64_t> damaged = silentParts_;
  for (size_t i = 0; i < parts.size() && i < yencOwner_.size(); ++i)
    if (parts[i].Damaged()) damaged.push_back(yencOwner_[i]);
  std::sort(damaged.begin(), damaged.end());
  damaged.erase(std::unique(damaged.begin(), damaged.end()), damaged.end());
  const bool lacking = yencResult_.fileSize >= 0 && yencResult_.bytes < yencResult_.fileSize;
  if (!damaged.empty()) {
    r.outcome = ArticleOutcome::Corrupt;
    r.problem = "checksum mismatch";
    r.fetchAgain = std::move(damaged);
  } else if (lacking) {
    r.outcome = ArticleOutcome::Missing;
    r.problem = "size mismatch (" + std::to_string(yencResult_.bytes) + " of " +
                std::to_string(yencResult_.fileSize) + " bytes)";
  } else {
    r.outcome = ArticleOutcome::Corrupt;
    r.problem = yencResult_.fileCrc == Code::YencCheck::Bad
                    ? "checksum mismatch"
                    : "size mismatch (" + std::to_string(yencResult_.bytes) + " of " +
                          std::to_string(yencResult_.fileSize) + " bytes)";
    r.fetchAgain = partNos_;
  }
}

bool Assembler::SameSize(const fs::path& kept) const {
  std::error_code ec;
  if (!fs::is_regular_file(fs::symlink_status(kept, ec))) return false;
  const auto size = static_cast<int64_t>(fs::file_size(kept, ec));
  return !ec && size == yencResult_.fileSize &&
         static_cast<int64_t>(fs::file_size(TempOutput(), ec)) == size && !ec;
}

void Assembler::ReplacesKept(std::string keptName, std::vector<std::string> keptHere,
                             std::vector<int64_t> refetched, std::optional<FileIdentity> keptFound) {
  keptName_ = std::move(keptName);
  keptHere_ = std::move(keptHere);
  refetched_ = std::move(refetched);
  found_.clear();
  const std::string own = keptName_.empty() ? std::string() : SafeFileName(keptName_);
  for (const std::string& name : keptHere_)
    if (const std::optional<FileIdentity> now = IdentityOf(downloads_ / name)) found_[name] = *now;
  if (own.empty()) return;
  if (!keptFound) keptFound = IdentityOf(downloads_ / own);
  if (keptFound)
    found_[own] = *keptFound;
  else
    found_.erase(own);
}

// The kept file of that name is still the very one the lookup found: nothing was renamed or written over it.
bool Assembler::AsFound(const std::string& name) const {
  const auto found = found_.find(name);
  return found != found_.end() && IdentityOf(downloads_ / name) == found->second;
}

bool Assembler::IsKeptFile(const fs::path& kept) const {
  if (!SameSize(kept)) return false;
  std::error_code ec;
  const auto size = static_cast<int64_t>(fs::file_size(kept, ec));
  const int a = ::open(kept.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  const int b = ::open(TempOutput().c_str(), O_RDONLY | O_CLOEXEC);
  enum class Span { Hole, Equal, Differs };
  std::string x, y;
  // What the kept file holds where the part goes: zeros, the part's bytes, or other bytes.
  auto compare = [&](int64_t begin, int64_t end) {
    bool hole = true;
    bool equal = true;
    for (int64_t at = begin; at < end && (hole || equal);) {
      const size_t n = static_cast<size_t>(std::min<int64_t>(end - at, kBlock));
      x.resize(n);
      y.resize(n);
      if (::pread(a, x.data(), n, at) != static_cast<ssize_t>(n) ||
          ::pread(b, y.data(), n, at) != static_cast<ssize_t>(n))
        return Span::Differs;
      hole = hole && std::all_of(x.begin(), x.end(), [](char c) { return c == '\0'; });
      equal = equal && x == y;
      at += static_cast<int64_t>(n);
    }
    return hole ? Span::Hole : equal ? Span::Equal : Span::Differs;
  };
  bool same = a >= 0 && b >= 0;
  bool anyEqual = false;
  const auto& parts = yenc_.Parts();
  int64_t next = 0;
  for (size_t i = 0; same && i < parts.size() && i < yencOwner_.size(); ++i) {
    const Code::YencPart& p = parts[i];
    // Where the kept file has the part: PlaceParts put it there.
    const auto [begin, end] = PartSpan(p, next);
    next = end;
    if (p.Damaged()) continue;
    if (end <= begin || end > size) {
      same = false;
      break;
    }
    const Span span = compare(begin, end);
    anyEqual = anyEqual || span == Span::Equal;
    // A part fetched again may have been damaged in the kept file; one that was not must be there as it
    // is, or a hole of zeros where an earlier run fetched it and ended before its file was joined.
    const bool refetched = std::find(refetched_.begin(), refetched_.end(), yencOwner_[i]) != refetched_.end();
    if (!refetched && span == Span::Differs) same = false;
  }
  if (a >= 0) ::close(a);
  if (b >= 0) ::close(b);
  // Another post of the name and length holds none of this post's parts.
  return same && anyEqual;
}

// A part without "=ypart" goes where the one before it ended: right only when no part before it lacks.
// A lone part of a file nothing is known to lack is a single-part post, whose place is the start.
bool Assembler::YencPlaceable() const {
  const auto& parts = yenc_.Parts();
  if (parts.size() == 1 && lacking_.empty() && !postIncomplete_ && silentParts_.empty()) return true;
  return !parts.empty() &&
         std::all_of(parts.begin(), parts.end(), [](const Code::YencPart& p) { return p.begin >= 0; });
}

// Parts placed one after another fill the file when their lengths add up to its size: then none lacks,
// whatever the subject counts. Unknown without a size.
bool Assembler::YencShort() const {
  int64_t next = 0;
  for (const Code::YencPart& p : yenc_.Parts()) next = PartSpan(p, next).end;
  return yencResult_.fileSize < 0 || next < yencResult_.fileSize;
}

std::string Assembler::LackingProblem() const {
  std::string which;
  for (size_t i = 0; i < lacking_.size() && i < 10; ++i)
    which += (i ? ", " : "") + std::to_string(lacking_[i]);
  if (lacking_.size() > 10) which += ", ...";
  const std::string missing = lacking_.empty()       ? "the post lacks parts"
                              : lacking_.size() == 1 ? "part " + which + " is missing"
                                                     : "parts " + which + " are missing";
  return encoding_.empty() ? missing : missing + " (" + encoding_ + " cannot be saved with holes)";
}

// Rebuilds the output with every part at its place, at the size the post gives. False when the file is
// not to be kept (no sane size) or could not be written.
bool Assembler::KeepYencForRepair(const std::function<void()>& betweenBlocks) {
  const int64_t size = yencResult_.fileSize;
  if (size <= 0 || yencResult_.bytes <= 0 || size > 2 * yencResult_.bytes + kRepairSlack) return false;
  if (out_ >= 0 && ::close(out_) != 0) {
    out_ = -1;
    return false;
  }
  out_ = -1;
  const auto between = [&] {
    if (betweenBlocks) betweenBlocks();
    return !stop_;
  };
  // Where the parts follow one another, only what comes after a gap moves; the checksum is folded from
  // the decoder's crc32s either way.
  if (PlacesInOrder(yenc_.Parts(), size)) {
    const int stream = ::open(TempOutput().c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (stream < 0) return false;
    const bool ok = PlacePartsInPlace(stream, yenc_.Parts(), size, between, yenc_.PartCrcs(), &keptCrc_);
    return ::close(stream) == 0 && ok;
  }
  const int stream = ::open(TempOutput().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (stream < 0) return false;
  const fs::path placed = TempOutput().string() + kPlacedEnding;
  const bool ok = PlaceParts(stream, placed, yenc_.Parts(), size, between, yenc_.PartCrcs(), &keptCrc_);
  ::close(stream);
  return ok && ::rename(placed.c_str(), TempOutput().c_str()) == 0;
}

AssemblyResult Assembler::Finish(const std::string& fileName, const std::function<void()>& betweenBlocks) {
  AssemblyResult r;
  r.encoding = encoding_;
  if (joinedFd_ >= 0) {
    if (::close(joinedFd_) != 0) failed_ = true;
    joinedFd_ = -1;
  }
  if (failed_) return Fail(r, "a file could not be written");
  if (fw::EqualsText(encoding_, "yEnc")) {
    yencResult_ = yenc_.Finish();
    r.bytes = yencResult_.bytes;
    if (!OpenOutput()) return Fail(r, "the output could not be created");
    // A file posted empty decodes to nothing and is whole.
    const bool empty = yencResult_.parts > 0 && yencResult_.fileSize == 0;
    if (r.bytes == 0 && !(empty && yencResult_.FileOk())) return FailData(r, "nothing could be decoded");
    if (!yencResult_.FileOk()) {
      ChooseYencRefetch(r);
      // Parts that do not say where they go would close up the gap a lacking part leaves. As with UU,
      // such a file is not made while a part is lacking, whatever else is wrong with it; nor kept when a
      // part gave no yEnc at all, as its gap would close up the same way. A part is lacking only where
      // the parts fall short of the file's size: a post whose subject counts more parts than it has may
      // be whole.
      if (!YencPlaceable()) {
        if (YencShort() && (r.outcome == ArticleOutcome::Missing || !lacking_.empty() || postIncomplete_)) {
          r.outcome = ArticleOutcome::Missing;
          r.fetchAgain.clear();
          return Fail(r, LackingProblem());
        }
        if (!silentParts_.empty()) return Fail(r, r.problem);
      }
      if (!keepForRepair_) return Fail(r, r.problem);
      if (!KeepYencForRepair(betweenBlocks)) return Fail(r, stop_ ? "stopped" : r.problem);
      r.keptForRepair = true;
      r.checksum = KeptChecksumOf(keptCrc_);
      r.postedCrc = yenc_.PostedCrc();
    } else {
      // Whole, written as decoded: what tells its bytes again once its time no longer does.
      r.checksum = KeptChecksumOf(yenc_.DecodedCrc());
    }
  } else if (!lacking_.empty() || postIncomplete_) {
    // Nothing says where a UU or Base64 part goes: joined without the lacking ones, the file would be
    // whole in name only.
    r.outcome = ArticleOutcome::Missing;
    return Fail(r, LackingProblem());
  } else if (fw::EqualsText(encoding_, "UU") || fw::EqualsText(encoding_, "Base64")) {
    if (!OpenOutput()) return Fail(r, "the output could not be created");
    const auto source = fw::FolderItem::FromAbsolutePath(fs::absolute(parts_ / assembled_).string());
    if (fw::EqualsText(encoding_, "UU")) {
      auto uu = source ? fw::UUCoderStream::Open(*source) : nullptr;
      if (!uu) return Fail(r, "the joined text could not be read");
      while (!uu->Eof()) {
        if (stop_) return Fail(r, "stopped");
        const std::string piece = uu->Read();
        if (!WriteOut(piece.data(), piece.size())) return Fail(r, "the output could not be written");
        r.bytes += static_cast<int64_t>(piece.size());
        if (betweenBlocks) betweenBlocks();
      }
      if (uu->DamagedLines() > 0)
        return FailData(r, "damaged UU data (" + std::to_string(uu->DamagedLines()) + " lines)");
    } else {
      const int in = ::open((parts_ / assembled_).c_str(), O_RDONLY | O_CLOEXEC);
      if (in < 0) return Fail(r, "the joined text could not be read");
      fw::Base64Stream b64;
      std::string block(kBlock, '\0');
      ssize_t got;
      bool ok = true;
      while (ok && !stop_ && (got = ::read(in, block.data(), block.size())) > 0) {
        const std::string piece = b64.Decode(block.substr(0, static_cast<size_t>(got)));
        ok = WriteOut(piece.data(), piece.size());
        r.bytes += static_cast<int64_t>(piece.size());
        if (betweenBlocks) betweenBlocks();
      }
      ::close(in);
      if (stop_) return Fail(r, "stopped");
      const std::string last = b64.FinishDecoding();
      if (!ok || !WriteOut(last.data(), last.size())) return Fail(r, "the output could not be written");
      r.bytes += static_cast<int64_t>(last.size());
    }
    if (r.bytes == 0) return FailData(r, "nothing could be decoded");
  } else {
    return FailData(r, "no encoding recognised");
  }
  if (out_ >= 0 && ::close(out_) != 0) {
    out_ = -1;
    return Fail(r, "the output could not be written");
  }
  out_ = -1;
  const std::string name = SafeFileName(fileName);
  if (name.empty()) return Fail(r, "the file name is not usable");
  if (confirmsExisting_ && !r.keptForRepair && SameContent(TempOutput(), downloads_ / name)) {
    ::unlink(TempOutput().c_str());
    r.output = downloads_ / name;
    r.outcome = ArticleOutcome::Finished;
    return r;
  }
  // Not the very file there: the post's own parts say it is not done, so its file goes beside that one.
  // The post's own kept file under whatever name it has; a kept file any record knows only under this one.
  const std::string own = keptName_.empty() ? std::string() : SafeFileName(keptName_);
  outputName_ = name;
  std::string kept;
  if (fw::EqualsText(encoding_, "yEnc")) {
    if (!own.empty() && SameSize(downloads_ / own) && AsFound(own))
      kept = own;
    else if (std::find(keptHere_.begin(), keptHere_.end(), name) != keptHere_.end() && AsFound(name) &&
             IsKeptFile(downloads_ / name))
      kept = name;
  }
  if (!kept.empty()) {
    r.output = downloads_ / kept;
    if (r.keptForRepair) {
      // Kept again: the file kept before stays, so repair finds what it already had.
      ::unlink(TempOutput().c_str());
      r.keptBefore = true;
      r.checksum.clear();
      return r;
    }
    r.outcome = ArticleOutcome::Finished;
    r.unnamed = TempOutput();
    r.replacesKept = true;
    replacing_ = true;
  } else {
    bool same = false;
    r.output = namesLater_ ? ChooseOutput(TempOutput(), downloads_, name, same) : fs::path();
    if (namesLater_ && r.output.empty()) return Fail(r, "the file could not be named");
    if (same)
      ::unlink(TempOutput().c_str());
    else
      r.unnamed = TempOutput();
    if (!r.keptForRepair) r.outcome = ArticleOutcome::Finished;
  }
  if (!namesLater_) Name(r);
  return r;
}

void Assembler::Name(AssemblyResult& r) {
  if (r.unnamed.empty()) return;
  const fs::path made = std::exchange(r.unnamed, {});
  if (replacing_) {
    // The kept file's record stays until the new one has its place under the name. A file renamed or
    // written over the kept one since the lookup is the user's: the new file goes beside it.
    if (AsFound(r.output.filename().string())) {
      if (::rename(made.c_str(), r.output.c_str()) != 0) r = Fail(r, "the file could not be named");
      return;
    }
    replacing_ = false;
    r.replacesKept = false;
    r.keptTakenOver = r.output.filename().string();
    r.output.clear();
  }
  if (!r.output.empty() && NameOutput(made, r.output) == NameResult::Named) return;
  // Another file took the name meanwhile, or none was chosen yet.
  r.output = PlaceOutput(made, downloads_, outputName_);
  if (r.output.empty()) r = Fail(r, "the file could not be named");
}

void Assembler::RemoveWorkFiles() {
  if (joinedFd_ >= 0) ::close(joinedFd_);
  joinedFd_ = -1;
  if (out_ >= 0) ::close(out_);
  out_ = -1;
  ::unlink((parts_ / assembled_).c_str());
  RemoveLeftOutput(downloads_, tempOutput_);
}

void Assembler::RemoveLeftOutput(const fs::path& downloads, const std::string& tempOutput) {
  for (const std::string& name : OutputNames(tempOutput)) ::unlink((downloads / name).c_str());
}

std::vector<std::string> Assembler::OutputNames(const std::string& tempOutput) {
  return {tempOutput, tempOutput + kPlacedEnding};
}

}  // namespace news
