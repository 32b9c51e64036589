#pragma once
// The part list of a Files row (column Parts): entries "part-bytes-article" joined by ",", in the order
// the analysis met the articles. Part n is present when the list starts with "n-" or holds ",n-".
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct PartEntry {
  int64_t part = 0;
  int64_t bytes = 0;
  std::string article;  // the article number as received
};

// "part-bytes-article".
std::string FormatPartEntry(int64_t part, int64_t bytes, std::string_view article);
void AppendPartEntry(std::string& parts, int64_t part, int64_t bytes, std::string_view article);
bool HasPart(std::string_view parts, int64_t part);
// Readers' split: the part before the first "-", the bytes up to the second, the rest the article.
std::vector<PartEntry> ParsePartList(std::string_view parts);
// Only the part numbers, for a batch that must test many parts of one row.
void CollectPartNumbers(std::string_view parts, std::vector<int64_t>& out);
