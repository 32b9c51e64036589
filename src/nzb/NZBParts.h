#pragma once
// The Parts column of an NZBFiles row: one entry per segment, entries joined by ",", each entry the
// segment number, "-", the article's byte count as the NZB file wrote it, "-" and the message-id.
//
// So that no text from an NZB file can shift or split an entry, three bytes are written escaped as
// "%" and two upper-case hex digits: "%" always, "," always, and "-" inside the number and bytes fields
// (a message-id keeps its "-": everything after an entry's second "-" is the message-id). Ordinary
// entries ("7-384000-part7of50.abc@news.example") therefore read exactly as they always did.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace NZBParts {

struct Segment {
  int64_t number = 0;
  std::string bytes;  // as the NZB file gave it ("0123" stays "0123")
  std::string messageID;
  bool operator==(const Segment&) const = default;
};

// Appends one entry, with the "," before it when parts is not empty.
void AppendEntry(std::string& parts, int64_t number, std::string_view bytes, std::string_view messageID);

// The entries of a Parts text in their stored order. An entry without its two "-" is not a segment
// and is left out.
std::vector<Segment> Read(std::string_view parts);

}  // namespace NZBParts
