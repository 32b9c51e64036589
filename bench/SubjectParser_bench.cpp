// How many overview subjects per second the subject-line parser takes apart: a million subjects in the
// mix a header scan meets (yEnc posts with quoted names, old-style volumes, PAR2 sets, numeric split
// files, and chatter that names no file), against the default file-type list.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "toolkit/CodeModule.h"
#include "toolkit/CodeSubject.h"
#include "toolkit/CodeTypeList.h"

namespace {

constexpr int kSubjects = 1000000;

std::vector<std::string> MakeSubjects() {
  std::mt19937 rng(20261212);
  std::uniform_int_distribution<int> pick(0, 99999);
  std::vector<std::string> out;
  out.reserve(kSubjects);
  char buf[256];
  for (int i = 0; i < kSubjects; ++i) {
    const int n = pick(rng), parts = 1 + pick(rng) % 250, part = 1 + pick(rng) % parts;
    switch (i % 10) {
      case 0:
      case 1:  // yEnc with a quoted name
        std::snprintf(buf, sizeof buf, "[%d/%d] - \"Holiday.Set.%05d.part%02d.rar\" yEnc (%d/%d)", 1 + n % 40,
                      40, n, n % 40, part, parts);
        break;
      case 2:  // yEnc, unquoted, with a collection counter in front
        std::snprintf(buf, sizeof buf,
                      "Some.Show.S01E%02d.720p - [%02d/%02d] - Some.Show.S01E%02d.mkv yEnc (%03d/%03d)",
                      n % 24, n % 30, 30, n % 24, part, parts);
        break;
      case 3:  // old-style volumes
        std::snprintf(buf, sizeof buf, "Linux ISO collection - disc%03d.r%02d (%d/%d)", n % 100, n % 100,
                      part, parts);
        break;
      case 4:  // PAR2 volumes
        std::snprintf(buf, sizeof buf, "\"backup.%05d.vol%03d+%02d.PAR2\" yEnc (%d/%d)", n, n % 128,
                      1 + n % 64, part, parts);
        break;
      case 5:  // numeric split files, found by the fall-back
        std::snprintf(buf, sizeof buf, "Archive %05d - backup.7z.%03d (%d/%d)", n, 1 + n % 200, part, parts);
        break;
      case 6:  // pictures
        std::snprintf(buf, sizeof buf, "Re: Pics of the week - IMG_%05d.JPG (1/%d)", n, 1 + n % 5);
        break;
      case 7:  // music
        std::snprintf(buf, sizeof buf,
                      "Album %d [%02d/%02d] - \"%02d - Track title number %d.mp3\" yEnc (%d/%d)", n, n % 14,
                      14, n % 14, n, part, parts);
        break;
      default:  // no binary at all
        std::snprintf(buf, sizeof buf, "Re: Anyone have the new release from %d? Please repost (thanks)", n);
        break;
    }
    out.emplace_back(buf);
  }
  return out;
}

void BM_ScanForBinaryPost(benchmark::State& state) {
  Code::SetTypes({"jpg", "mpg", "avi",  "mov", "ra",  "rm",  "mp3", "gif", "rar", "r**", "s**",
                  "p**", "par", "par2", "nzb", "bmp", "nfo", "sfv", "mkv", "m3u", "wmv"});
  Code::NeedToLoadTypes = false;
  Code::MaxFileLength = 240;
  const std::vector<std::string> subjects = MakeSubjects();
  std::string name, ext;
  int32_t part = 0, count = 0;
  int64_t found = 0;
  for (auto _ : state) {
    for (const std::string& s : subjects) {
      Code::ScanForBinaryPost(s, name, ext, part, count);
      found += part > 0;
    }
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(subjects.size()));
  state.counters["with_file"] = static_cast<double>(found) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ScanForBinaryPost)->Unit(benchmark::kMillisecond);

}  // namespace
