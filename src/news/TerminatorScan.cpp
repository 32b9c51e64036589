// Apart from the session so that it builds without Qt, for the fuzz target of the scan.
#include <string_view>

#include "news/ArticleSession.h"

namespace news {

namespace {
constexpr std::string_view kTerminator = "\r\n.\r\n";
}  // namespace

size_t TerminatorScan::Find(std::string_view buffered) {
  // The status line's CR LF may be the terminator's first two bytes (an article without lines), and the
  // last bytes already seen may start one that this event completes.
  const size_t backUp = kTerminator.size() - 1;
  size_t start = scanned_ > from_ + backUp ? scanned_ - backUp : (from_ >= 2 ? from_ - 2 : 0);
  scanned_ = buffered.size();
  const size_t at = buffered.find(kTerminator, start);
  return at == std::string_view::npos ? 0 : at + kTerminator.size();
}

}  // namespace news
