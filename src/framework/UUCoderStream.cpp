#include "framework/UUCoderStream.h"

#include <algorithm>

#include "framework/FolderItem.h"
#include "framework/TextInputStream.h"

namespace fw {

namespace {

constexpr size_t kChunkSize = 64 * 1024;
constexpr int kFullLineBytes = 45;

int SixBits(char c) { return (static_cast<unsigned char>(c) - 0x20) & 0x3F; }

bool InAlphabet(char c) { return c >= 0x20 && c <= 0x60; }

// How the stream treats a line inside the data.
enum class LineKind { Text, Data, ShortData, Zero, End };

// Data length announced by the first character, or -1 when the line cannot be UU data. complete tells
// whether every encoded character is present (some posters strip trailing spaces, which were zeros).
int AnnouncedLength(const std::string& line, bool& complete) {
  if (line.empty()) return -1;
  for (char c : line)
    if (!InAlphabet(c)) return -1;
  int n = SixBits(line[0]);
  size_t expected = static_cast<size_t>((n + 2) / 3 * 4);
  size_t body = line.size() - 1;
  // Up to two characters more than needed: some encoders append a check character.
  if (body > expected + 2) return -1;
  complete = body >= expected;
  return n;
}

LineKind Classify(const std::string& line) {
  if (line.compare(0, 3, "end") == 0 && (line.size() == 3 || line[3] == ' ' || line[3] == '\t'))
    return LineKind::End;
  bool complete = false;
  int n = AnnouncedLength(line, complete);
  if (n < 0) return LineKind::Text;
  if (n == 0) return line.size() <= 2 ? LineKind::Zero : LineKind::Text;
  // A full-length line that lost trailing spaces is still plainly data; a shorter line is only data
  // when it turns out to be the last one, which text between parts rarely is.
  if (complete || n == kFullLineBytes) return LineKind::Data;
  return LineKind::ShortData;
}

bool IsOctal(char c) { return c >= '0' && c <= '7'; }

// "begin <octal mode> <name>": the name, or "" when the line is not a begin line.
std::string BeginName(const std::string& line) {
  if (line.compare(0, 6, "begin ") != 0) return "";
  size_t i = 6;
  while (i < line.size() && line[i] == ' ') ++i;
  size_t digits = i;
  while (i < line.size() && IsOctal(line[i])) ++i;
  if (i == digits || i >= line.size() || line[i] != ' ') return "";
  return line.substr(i + 1);
}

}  // namespace

bool UUCoderStream::DecodeLine(const std::string& line, std::string& out) {
  bool complete = false;
  int n = AnnouncedLength(line, complete);
  if (n < 0) return false;
  size_t at = 1;
  // Characters lost to stripping were spaces: zero bits.
  auto next = [&]() { return at < line.size() ? SixBits(line[at++]) : 0; };
  for (int done = 0; done < n; done += 3) {
    int a = next(), b = next(), c = next(), d = next();
    char bytes[3] = {static_cast<char>((a << 2) | (b >> 4)), static_cast<char>(((b & 0x0F) << 4) | (c >> 2)),
                     static_cast<char>(((c & 0x03) << 6) | d)};
    out.append(bytes, static_cast<size_t>(std::min(3, n - done)));
  }
  return true;
}

std::unique_ptr<UUCoderStream> UUCoderStream::Open(const FolderItem& item) {
  auto text = TextInputStream::Open(item);
  if (!text) return nullptr;
  std::unique_ptr<UUCoderStream> stream(new UUCoderStream(std::move(text)));
  // Read ahead so that FileName() and Eof() answer before the first Read().
  if (stream->FindBegin())
    stream->DecodeChunk();
  else
    stream->finished_ = true;
  return stream;
}

UUCoderStream::UUCoderStream(std::unique_ptr<TextInputStream> text) : text_(std::move(text)) {}

UUCoderStream::~UUCoderStream() = default;

bool UUCoderStream::FindBegin() {
  while (!text_->Eof()) {
    std::string name = BeginName(text_->ReadLine());
    if (!name.empty()) {
      fileName_ = std::move(name);
      return true;
    }
  }
  return false;
}

void UUCoderStream::DecodeChunk() {
  while (!finished_ && pending_.size() < kChunkSize) {
    if (!text_ || text_->Eof()) {
      // No "end": a held short line stays unconfirmed and is dropped.
      finished_ = true;
      break;
    }
    std::string line = text_->ReadLine();
    switch (Classify(line)) {
      case LineKind::Data:
        heldLine_.clear();
        DecodeLine(line, pending_);
        break;
      case LineKind::ShortData:
        heldLine_ = std::move(line);
        break;
      case LineKind::Zero:
      case LineKind::End:
        if (!heldLine_.empty()) DecodeLine(heldLine_, pending_);
        heldLine_.clear();
        if (Classify(line) == LineKind::End) finished_ = true;
        break;
      case LineKind::Text:
        break;
    }
  }
}

std::string UUCoderStream::Read() {
  std::string out;
  out.swap(pending_);
  DecodeChunk();
  return out;
}

void UUCoderStream::Close() {
  text_.reset();
  pending_.clear();
  heldLine_.clear();
  finished_ = true;
}

}  // namespace fw
