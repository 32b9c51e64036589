// A server's LIST or NEWGROUPS reply of any content: the reader must end, stay inside the text, and give
// only names without blanks or CR LF.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "setup/NewsgroupsReply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view reply(reinterpret_cast<const char*>(data), size);
  NewsgroupsReply::GroupListReader reader(reply);
  std::string_view name;
  size_t names = 0;
  while (reader.Next(name)) {
    if (name.empty() || name.data() < reply.data() || name.data() + name.size() > reply.data() + size)
      std::abort();
    if (name.find(' ') != std::string_view::npos || name.find("\r\n") != std::string_view::npos) std::abort();
    if (++names > size) std::abort();  // every name uses at least one byte
  }
  return 0;
}
