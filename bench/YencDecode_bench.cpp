// yEnc decoding speed: 64 MiB of encoded text in memory with each bulk loop, and Code.DecodeYencFile on a
// 256 MiB file in a temporary folder. Figures come from a Release build run by hand.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "support/Encoders.h"
#include "toolkit/CodeYenc.h"

namespace {

namespace fs = std::filesystem;

// Random data encoded with 128-character lines, made once.
const std::string& EncodedText(size_t dataBytes) {
  static std::string text;
  static size_t made = 0;
  if (made != dataBytes) {
    text = "=ybegin line=128 size=" + std::to_string(dataBytes) + " name=bench.bin\r\n" +
           fw_test::YEncLines(fw_test::RandomBytes(dataBytes, 42), 128) +
           "=yend size=" + std::to_string(dataBytes) + "\r\n";
    made = dataBytes;
  }
  return text;
}

void BM_YencDecodeMemory(benchmark::State& state, const char* loop) {
  if (!Code::UseYencDataLoop(loop)) {
    state.SkipWithError("not supported by this processor");
    return;
  }
  const std::string& text = EncodedText(64u << 20);
  std::unique_ptr<char[]> out(new char[text.size()]);
  // Touched once, so the first pass does not time page faults.
  std::memset(out.get(), 0, text.size());
  for (auto _ : state) {
    Code::YencDecoder decoder;
    size_t n = decoder.Decode(text.data(), text.size(), out.get());
    benchmark::DoNotOptimize(n);
    benchmark::DoNotOptimize(decoder.Finish());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  Code::UseYencDataLoop("best");
}
BENCHMARK_CAPTURE(BM_YencDecodeMemory, best, "best")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_YencDecodeMemory, avx512, "avx512")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_YencDecodeMemory, avx2, "avx2")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_YencDecodeMemory, sse2, "sse2")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_YencDecodeMemory, portable, "portable")->Unit(benchmark::kMillisecond);

class TempFiles {
 public:
  TempFiles() {
    char tmpl[] = "/tmp/drovana-yenc-bench-XXXXXX";
    dir_ = ::mkdtemp(tmpl);
    const size_t dataBytes = 256u << 20;
    std::ofstream f(In(), std::ios::binary);
    f << "=ybegin line=128 size=" << dataBytes << " name=bench.bin\r\n";
    // In slices, so the fixture never holds the whole encoded file in memory.
    const size_t slice = 16u << 20;
    for (size_t done = 0; done < dataBytes; done += slice)
      f << fw_test::YEncLines(fw_test::RandomBytes(slice, static_cast<uint32_t>(done / slice)), 128);
    f << "=yend size=" << dataBytes << "\r\n";
  }
  ~TempFiles() { fs::remove_all(dir_); }
  fs::path In() const { return dir_ / "in.yenc"; }
  fs::path Out() const { return dir_ / "out.bin"; }

 private:
  fs::path dir_;
};

// Made on first use and shared by the file benchmarks.
const TempFiles& Files() {
  static TempFiles files;
  return files;
}

void BM_DecodeYencFile(benchmark::State& state) {
  const TempFiles& files = Files();
  const int64_t size = static_cast<int64_t>(fs::file_size(files.In()));
  for (auto _ : state) {
    // The decoder creates its output new; removing the last one is not part of the measure.
    state.PauseTiming();
    fs::remove(files.Out());
    state.ResumeTiming();
    benchmark::DoNotOptimize(Code::DecodeYencFile(files.In(), files.Out()));
  }
  state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(BM_DecodeYencFile)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor for the file decode: the same file read and written in the same blocks with no decoding.
void BM_CopyFileBaseline(benchmark::State& state) {
  const TempFiles& files = Files();
  const int64_t size = static_cast<int64_t>(fs::file_size(files.In()));
  std::unique_ptr<char[]> block(new char[Code::kYencFileBlock]);
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove(files.Out());
    state.ResumeTiming();
    std::ifstream in(files.In(), std::ios::binary);
    std::ofstream out(files.Out(), std::ios::binary | std::ios::trunc);
    while (in.read(block.get(), Code::kYencFileBlock) || in.gcount() > 0) out.write(block.get(), in.gcount());
  }
  state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(BM_CopyFileBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
