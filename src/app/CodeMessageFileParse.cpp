// The message-file parser on its own, without windows, so the fuzz build can take it alone.
#include <limits>

#include "app/CodeMessageFile.h"
#include "framework/Text.h"

namespace Code {

MessageFile ParseMessageFile(const std::string& body) {
  // CR LF is one line end, not two: otherwise the address line would read as empty and the address
  // would land in the text.
  const std::string b = fw::ReplaceAll(fw::ReplaceAll(body, "\r\n", "\r"), "\n", "\r");
  MessageFile m;
  const std::string first = fw::NthField(b, "\r", 1);
  const int64_t n = fw::ValInt64(first);
  // A negative id is a number too (never new, but it sets where the text starts); only one beyond
  // 32 bits counts as 0.
  m.id = n >= std::numeric_limits<int32_t>::min() && n <= std::numeric_limits<int32_t>::max()
             ? static_cast<int32_t>(n)
             : 0;
  m.url = fw::NthField(b, "\r", 2);
  // The text starts after the id's own decimal text, the address and two line ends, so an id written
  // with leading zeros moves the start as it always did.
  const int64_t p =
      static_cast<int64_t>(std::to_string(m.id).size()) + 1 + static_cast<int64_t>(m.url.size()) + 2;
  m.text = p <= static_cast<int64_t>(b.size()) ? fw::Mid(b, p) : std::string();
  return m;
}

}  // namespace Code
