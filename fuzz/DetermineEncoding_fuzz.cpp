// The article functions on arbitrary text: encoding detection, both cutters, the name from the body
// (which must come out safe as a file name), dot-stuffing and the XML escapes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "toolkit/CodeBody.h"
#include "toolkit/CodeNames.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::string enc = Code::DetermineEncoding(text);
  if (!enc.empty() && enc != "yEnc" && enc != "UU" && enc != "Base64") std::abort();
  Code::StripUU(text);
  Code::StripBase64(text);
  std::string name = Code::ExtractFilenameFromBody(text);
  if (name == "." || name == ".." || name.find('/') != std::string::npos ||
      name.find('\0') != std::string::npos)
    std::abort();
  if (Code::UndoDotStuffing(text).size() > size) std::abort();
  Code::RemoveXMLEscapeSequences(text);
  return 0;
}
