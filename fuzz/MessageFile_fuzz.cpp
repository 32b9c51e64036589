// The maker's message file as fetched from the network: any body must parse without reading out of
// bounds, and the text must come from the body.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/CodeMessageFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string body(reinterpret_cast<const char*>(data), size);
  const Code::MessageFile m = Code::ParseMessageFile(body);
  if (m.text.size() > size || m.url.size() > size) std::abort();
  return 0;
}
