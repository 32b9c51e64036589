/*
 * Plans the next header-scan request from the scanned range, blobBottom to blobTop, and the
 * group's first and last article numbers, and reports how much of the group that range covers.
 */
#include "news/BatchPlan.h"

#include <algorithm>

BatchPlan NextBatch(int64_t blobTop, int64_t blobBottom, int64_t firstArticle, int64_t lastArticle,
                    int64_t batchSize) {
  BatchPlan p;
  p.blobTop = blobTop;
  p.blobBottom = blobBottom;
  // The scanned range already spans the group, so the plan stays AllScanned and nothing is
  // requested.
  if (blobBottom <= firstArticle && lastArticle <= blobTop) return p;
  if (blobBottom == 0 && blobTop == 0) {
    p.kind = BatchPlan::Kind::Fresh;
    p.blobTop = lastArticle;
    // A group of fewer articles than a batch starts at its first article, never at 0 or below.
    p.blobBottom = std::max({lastArticle - batchSize + 1, firstArticle, int64_t{1}});
    if (p.blobBottom > p.blobTop) p.blobBottom = p.blobTop;
    p.first = p.blobBottom;
    p.last = p.blobTop;
  } else if (blobTop < lastArticle) {
    p.kind = BatchPlan::Kind::End;
    // E.g. blobTop 1000, lastArticle 1500, batchSize 300: 500 remain above, so articles 1001..1300
    // are requested.
    p.blobTop = lastArticle - blobTop > batchSize ? blobTop + batchSize : lastArticle;
    p.first = blobTop + 1;
    p.last = p.blobTop;
  } else {
    p.kind = BatchPlan::Kind::Beginning;
    // E.g. blobBottom 900, firstArticle 100, batchSize 300: articles 601..899 are requested, 299
    // of them.
    p.blobBottom = blobBottom - firstArticle > batchSize ? blobBottom - batchSize + 1 : firstArticle;
    p.first = p.blobBottom;
    p.last = blobBottom - 1;
  }
  return p;
}

double ScannedPercent(int64_t blobTop, int64_t blobBottom, int64_t firstArticle, int64_t lastArticle) {
  if (lastArticle <= firstArticle) return 100;
  const double v =
      static_cast<double>(blobTop - blobBottom) / static_cast<double>(lastArticle - firstArticle) * 100;
  return std::clamp(v, 0.0, 100.0);
}
