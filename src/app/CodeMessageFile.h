#pragma once
// The maker's message files: an id line, a web-address line, then the message text.
#include <cstdint>
#include <string>

namespace Code {

struct MessageFile {
  int32_t id = 0;
  std::string url;
  std::string text;  // line ends are CRs
};

// Reads a fetched body. CR LF, LF and CR line ends read alike. A first line that does not start with a
// number, or whose number lies outside 0 to 2^31-1, gives id 0, which is never new.
MessageFile ParseMessageFile(const std::string& body);

// A new Message window showing the text, its Go! button opening url.
void ShowMessage(const std::string& url, const std::string& text);

}  // namespace Code
