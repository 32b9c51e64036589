// The end of an article seen on each data event: scanning only the new bytes of a growing reply finds
// the terminator where one scan of the whole reply finds it, however the reply is cut into events.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "news/ArticleSession.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t piece = 1 + data[0] % 13;
  const std::string_view reply(reinterpret_cast<const char*>(data) + 2, size - 2);
  const size_t from = reply.empty() ? 0 : data[1] % (reply.size() + 1);

  news::TerminatorScan whole;
  whole.Reset(from);
  const size_t end = whole.Find(reply);
  if (end != 0 && (end < 5 || reply.substr(end - 5, 5) != "\r\n.\r\n")) std::abort();

  news::TerminatorScan events;
  events.Reset(from);
  size_t found = 0;
  for (size_t have = from; found == 0 && have < reply.size() + piece; have += piece)
    found = events.Find(reply.substr(0, have < reply.size() ? have : reply.size()));
  if (found != end) std::abort();
  return 0;
}
