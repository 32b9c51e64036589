#include "news/Assembly.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "framework/Base64Stream.h"
#include "framework/FolderItem.h"
#include "framework/Text.h"
#include "framework/UUCoderStream.h"
#include "news/SafeOutputName.h"
#include "toolkit/CodeBody.h"

namespace news {

namespace fs = std::filesystem;

namespace {

constexpr size_t kBlock = 1 << 20;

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

// A new file, never through a planted link; a leftover of an earlier run is replaced.
int CreateNew(const fs::path& path) {
  ::unlink(path.c_str());
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

}  // namespace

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
  out_ = CreateNew(TempOutput());
  return out_ >= 0;
}

bool Assembler::WriteOut(const char* data, size_t n) { return OpenOutput() && WriteAll(out_, data, n); }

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

bool Assembler::AppendJoined(const std::string& text) {
  if (joinedFd_ < 0) joinedFd_ = CreateNew(parts_ / assembled_);
  if (joinedFd_ < 0 || !WriteAll(joinedFd_, text.data(), text.size())) return false;
  joined_ += static_cast<int64_t>(text.size());
  return true;
}

void Assembler::AssumeEncoding(const std::string& encoding) {
  if (encoding_.empty() && joinedFd_ < 0 && joined_ == 0) encoding_ = encoding;
}

bool Assembler::AddPart(const std::string& text) {
  if (failed_) return false;
  if (encoding_.empty()) {
    encoding_ = Code::DetermineEncoding(text);
    if (fw::EqualsText(encoding_, "yEnc") && joinedFd_ >= 0) {
      // Parts before the first telling one went to the joined text; the decoder skips what is not yEnc
      // there, so hand it over first and go on without the joined text.
      ::close(joinedFd_);
      joinedFd_ = -1;
      joined_ = 0;
      const int in = ::open((parts_ / assembled_).c_str(), O_RDONLY | O_CLOEXEC);
      std::string block(kBlock, '\0');
      ssize_t r = 0;
      while (in >= 0 && (r = ::read(in, block.data(), block.size())) > 0)
        if (!FeedYenc(block.data(), static_cast<size_t>(r))) break;
      if (in >= 0) ::close(in);
      ::unlink((parts_ / assembled_).c_str());
    }
  }
  bool ok;
  if (fw::EqualsText(encoding_, "yEnc")) {
    ok = FeedYenc(text.data(), text.size());
  } else if (fw::EqualsText(encoding_, "UU")) {
    ok = AppendJoined(Code::StripUU(text));
  } else if (fw::EqualsText(encoding_, "Base64")) {
    ok = AppendJoined(Code::StripBase64(text));
  } else {
    ok = AppendJoined(text);
  }
  if (!ok) failed_ = true;
  return ok;
}

AssemblyResult Assembler::Fail(AssemblyResult r, std::string problem) {
  r.outcome = ArticleOutcome::Corrupt;
  r.problem = std::move(problem);
  if (out_ >= 0) ::close(out_);
  out_ = -1;
  ::unlink(TempOutput().c_str());
  return r;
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
    if (r.bytes == 0) return Fail(r, "nothing could be decoded");
    if (!yencResult_.PartsOk() || yencResult_.fileCrc == Code::YencCheck::Bad)
      return Fail(r, "checksum mismatch");
    if (!yencResult_.Complete())
      return Fail(r, "size mismatch (" + std::to_string(r.bytes) + " of " +
                         std::to_string(yencResult_.fileSize) + " bytes)");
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
    if (r.bytes == 0) return Fail(r, "nothing could be decoded");
  } else {
    return Fail(r, "no encoding recognised");
  }
  if (::close(out_) != 0) {
    out_ = -1;
    return Fail(r, "the output could not be written");
  }
  out_ = -1;
  const std::string name = SafeFileName(fileName);
  if (name.empty()) return Fail(r, "the file name is not usable");
  r.output = PlaceOutput(TempOutput(), downloads_, name);
  if (r.output.empty()) return Fail(r, "the file could not be named");
  r.outcome = ArticleOutcome::Finished;
  return r;
}

void Assembler::RemoveWorkFiles() {
  if (joinedFd_ >= 0) ::close(joinedFd_);
  joinedFd_ = -1;
  if (out_ >= 0) ::close(out_);
  out_ = -1;
  ::unlink((parts_ / assembled_).c_str());
  ::unlink(TempOutput().c_str());
}

}  // namespace news
