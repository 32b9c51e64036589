#include "repair/OutputLines.h"

#include "toolkit/CodeText.h"

namespace repair {

void OutputLineSplitter::Feed(std::string_view bytes, std::vector<std::string>& lines) {
  for (char c : bytes) {
    if (c == '\n' && lastWasCR_) {
      lastWasCR_ = false;
      continue;
    }
    lastWasCR_ = c == '\r';
    if (c == '\r' || c == '\n') {
      lines.push_back(std::move(tail_));
      tail_.clear();
    } else {
      tail_ += c;
    }
  }
}

void OutputLineSplitter::Finish(std::vector<std::string>& lines) {
  if (!tail_.empty()) lines.push_back(std::move(tail_));
  Reset();
}

void OutputLineSplitter::Reset() {
  tail_.clear();
  lastWasCR_ = false;
}

bool BeginsWith(std::string_view line, std::string_view prefix) {
  return line.size() >= prefix.size() && Code::EqualsNoCase(line.substr(0, prefix.size()), prefix);
}

bool IsUnrarFileLine(std::string_view line) {
  return BeginsWith(line, "Extracting ") || BeginsWith(line, "Refused     ") ||
         BeginsWith(line, "Skipping    ") || BeginsWith(line, "Failed      ");
}

std::string Par2TargetName(std::string_view line) {
  constexpr std::string_view kStart = "Target: \"";
  if (!BeginsWith(line, kStart)) return {};
  const size_t end = line.rfind("\" - ");
  if (end == std::string_view::npos || end < kStart.size()) return {};
  return std::string(line.substr(kStart.size(), end - kStart.size()));
}

}  // namespace repair
