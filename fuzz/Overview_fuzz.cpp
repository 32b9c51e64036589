// Overview replies and lines from a server: the end of a reply found in one pass over the whole buffer
// is the end found while it arrives in pieces, every line decodes without harm, and an article number
// reads back as the same number.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "news/Overview.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t piece = 1 + data[0] % 11;
  const std::string_view reply(reinterpret_cast<const char*>(data) + 1, size - 1);

  size_t scanned = 0;
  OverviewReplyState whole;
  ScanOverviewReply(reply, scanned, whole);
  size_t scannedInPieces = 0;
  OverviewReplyState pieces;
  for (size_t end = 0; end < reply.size() + piece; end += piece)
    ScanOverviewReply(reply.substr(0, end < reply.size() ? end : reply.size()), scannedInPieces, pieces);
  if (whole.complete != pieces.complete || whole.refused != pieces.refused || whole.lines != pieces.lines)
    std::abort();

  ForEachLine(reply, [](std::string_view line) {
    const OverviewLine o = DecodeOverviewLine(line);
    if (o.bytes < 0) std::abort();
    if (IsArticleNumber(o.articleNo)) {
      const int64_t n = ArticleNumberValue(o.articleNo);
      if (n < 0 || ArticleNumberValue(std::to_string(n)) != n) std::abort();
    } else if (ArticleNumberValue(o.articleNo) != 0) {
      std::abort();
    }
  });
  return 0;
}
