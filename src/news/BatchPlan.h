#pragma once
// Which article range the header scan asks for next, from the scanned range and the group's numbers.
// New articles come first (climbing to the last), then older ones are back-filled downward.
#include <cstdint>

struct BatchPlan {
  enum class Kind { AllScanned, Fresh, End, Beginning };
  Kind kind = Kind::AllScanned;
  int64_t first = 0;  // the range to request (first <= last) unless AllScanned
  int64_t last = 0;
  int64_t blobTop = 0;  // the scanned range once this batch is analysed
  int64_t blobBottom = 0;
};

// batchSize articles at most; the first batch of a fresh group is the newest batchSize articles (never
// below the group's first article or 1), back-filling takes batchSize - 1 while more than batchSize remain.
BatchPlan NextBatch(int64_t blobTop, int64_t blobBottom, int64_t firstArticle, int64_t lastArticle,
                    int64_t batchSize = 300);

// The scanned share of the group in percent, 0..100; 100 for a group without a range of articles.
double ScannedPercent(int64_t blobTop, int64_t blobBottom, int64_t firstArticle, int64_t lastArticle);
