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
enum class LineKind { Text, Data, ShortData, Zero, End, Damaged };

// Data length announced by the first character, or -1 when the line cannot be UU data. missing tells
// how many encoded characters are absent (some posters strip trailing spaces, which were zeros).
int AnnouncedLength(const std::string& line, size_t& missing) {
  if (line.empty()) return -1;
  for (char c : line)
    if (!InAlphabet(c)) return -1;
  int n = SixBits(line[0]);
  size_t expected = static_cast<size_t>((n + 2) / 3 * 4);
  size_t body = line.size() - 1;
  // Up to two characters more than needed: some encoders append a check character.
  if (body > expected + 2) return -1;
  missing = body < expected ? expected - body : 0;
  return n;
}

size_t Missing(const std::string& line) {
  size_t missing = 0;
  AnnouncedLength(line, missing);
  return missing;
}

LineKind Classify(const std::string& line) {
  // "end" alone (trailing blanks allowed), so that text such as "end of segment 2" is not taken for it.
  if (line.compare(0, 3, "end") == 0 && line.find_first_not_of(" \t", 3) == std::string::npos)
    return LineKind::End;
  // The signature delimiter, the text most often found right after the data of a post.
  if (line == "--" || line == "-- ") return LineKind::Text;
  size_t missing = 0;
  int n = AnnouncedLength(line, missing);
  if (n < 0) return LineKind::Text;
  if (n == 0) return line.size() <= 2 ? LineKind::Zero : LineKind::Text;
  // A full-length line that lost trailing spaces is still plainly data.
  if (missing == 0 || n == kFullLineBytes) return LineKind::Data;
  // Encoders write 45 bytes a line: a longer announcement on a short line is text ("SEGMENT 2 OF 3").
  return n < kFullLineBytes ? LineKind::ShortData : LineKind::Text;
}

// A line whose first character announces about as many bytes as the line carries, but which holds
// characters outside the alphabet: data damaged on the way rather than text between posts.
bool ShapedAsData(const std::string& line) {
  if (line.size() < 2 || !InAlphabet(line[0])) return false;
  const int n = SixBits(line[0]);
  if (n == 0) return false;
  const size_t expected = static_cast<size_t>((n + 2) / 3 * 4);
  const size_t body = line.size() - 1;
  return body + 2 >= expected && body <= expected + 2;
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
  size_t missing = 0;
  int n = AnnouncedLength(line, missing);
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
  if (stream->FindBegin()) {
    stream->lastWasData_ = true;  // a one-line file has its short line right after begin
    stream->DecodeChunk();
  } else {
    stream->finished_ = true;
  }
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
      // No "end": a short line stays unconfirmed and is dropped.
      finished_ = true;
      break;
    }
    std::string line = text_->ReadLine();
    LineKind kind = Classify(line);
    if (kind == LineKind::ShortData && backquoteStyle_) kind = LineKind::Text;
    // Right after data, a line shaped as data with characters outside the alphabet is damage; text
    // between posts is hardly ever shaped so.
    if (kind == LineKind::Text && lastWasData_ && ShapedAsData(line)) kind = LineKind::Damaged;
    switch (kind) {
      case LineKind::Data:
        afterData_.clear();
        beforeEnd_.clear();
        if (line.find('`') != std::string::npos) backquoteStyle_ = true;
        DecodeLine(line, pending_);
        break;
      case LineKind::ShortData:
        if (lastWasData_) afterData_ = line;
        beforeEnd_ = std::move(line);
        break;
      case LineKind::Zero:
      case LineKind::End: {
        const std::string* last = &beforeEnd_;
        if (beforeEnd_.empty() || (!afterData_.empty() && Missing(afterData_) < Missing(beforeEnd_)))
          last = &afterData_;
        if (!last->empty()) DecodeLine(*last, pending_);
        afterData_.clear();
        beforeEnd_.clear();
        if (kind == LineKind::End) finished_ = true;
        break;
      }
      case LineKind::Damaged:
        ++damagedLines_;
        afterData_.clear();
        beforeEnd_.clear();
        break;
      case LineKind::Text:
        // A blank line may be a zero line that lost its space.
        if (!line.empty()) beforeEnd_.clear();
        break;
    }
    // A run of damaged lines is still amid data.
    lastWasData_ = kind == LineKind::Data || kind == LineKind::Damaged;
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
  afterData_.clear();
  beforeEnd_.clear();
  finished_ = true;
}

}  // namespace fw
