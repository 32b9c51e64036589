#include "framework/TextInputStream.h"

#include "framework/FolderItem.h"
#include "framework/LongBinaryStream.h"

namespace fw {

namespace {
constexpr int64_t kBlockSize = 64 * 1024;
}

std::unique_ptr<TextInputStream> TextInputStream::Open(const FolderItem& item) {
  auto file = LongBinaryStream::Open(item, false);
  if (!file) return nullptr;
  return std::unique_ptr<TextInputStream>(new TextInputStream(std::move(file)));
}

TextInputStream::TextInputStream(std::unique_ptr<LongBinaryStream> file) : file_(std::move(file)) {}

TextInputStream::~TextInputStream() = default;

bool TextInputStream::Fill() {
  if (!file_) return false;
  buffer_.erase(0, next_);
  bufferStart_ += static_cast<int64_t>(next_);
  next_ = 0;
  file_->SetPosition(bufferStart_ + static_cast<int64_t>(buffer_.size()));
  std::string block = file_->Read(kBlockSize);
  if (block.empty()) return false;
  buffer_ += block;
  return true;
}

std::string TextInputStream::ReadLine() {
  size_t scan = next_;
  for (;;) {
    size_t end = buffer_.find_first_of("\r\n", scan);
    if (end != std::string::npos) {
      std::string line = buffer_.substr(next_, end - next_);
      next_ = end + 1;
      if (buffer_[end] == '\r') {
        // A CR at the end of the block may be the first half of a CR LF.
        if (next_ == buffer_.size()) Fill();
        if (next_ < buffer_.size() && buffer_[next_] == '\n') ++next_;
      }
      return line;
    }
    size_t scanned = buffer_.size() - next_;
    if (!Fill()) {
      std::string line = buffer_.substr(next_);
      next_ = buffer_.size();
      return line;
    }
    scan = next_ + scanned;
  }
}

std::string TextInputStream::ReadAll() {
  while (Fill()) {
  }
  std::string rest = buffer_.substr(next_);
  next_ = buffer_.size();
  return rest;
}

bool TextInputStream::Eof() { return next_ == buffer_.size() && !Fill(); }

void TextInputStream::SetPosition(int64_t position) {
  buffer_.clear();
  next_ = 0;
  bufferStart_ = position < 0 ? 0 : position;
}

int64_t TextInputStream::Length() { return file_ ? file_->Length() : 0; }

void TextInputStream::Close() {
  file_.reset();
  buffer_.clear();
  next_ = 0;
}

std::optional<std::string> ReadWholeFile(const FolderItem& item) {
  auto stream = TextInputStream::Open(item);
  if (!stream) return std::nullopt;
  return stream->ReadAll();
}

}  // namespace fw
