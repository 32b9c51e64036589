// How fast fw::TCPSocket takes a large reply off the wire: a loopback sender pushes 512 MiB of
// overview-shaped lines, read (a) whole on every data event and (b) line by line as a header scan does.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "framework/TCPSocket.h"
#include "support/LoopbackServer.h"
#include "support/TestApp.h"

namespace {

constexpr int64_t kTotalBytes = int64_t{512} << 20;

// 1 MiB of whole lines shaped like overview lines (about 150 bytes each), padded by one filler line.
const std::string& Chunk() {
  static const std::string chunk = [] {
    std::string c;
    c.reserve(1 << 20);
    char line[256];
    for (int i = 0;; ++i) {
      const int n =
          std::snprintf(line, sizeof line,
                        "%d\tHoliday pictures %06d - \"img%05d.jpg\" yEnc (1/50)\tposter%04d@example.invalid"
                        "\t12 Dec 2026 20:00:00 GMT\t<part%d@example.invalid>\t\t512000\t3900\r\n",
                        1000000 + i, i * 7 % 1000000, i % 100000, i % 5000, i);
      if (c.size() + static_cast<size_t>(n) + 3 > (1u << 20)) break;
      c.append(line, static_cast<size_t>(n));
    }
    c.append(std::string((1u << 20) - c.size() - 2, 'x'));
    c.append("\r\n");
    return c;
  }();
  return chunk;
}

// Connects, lets the server push kTotalBytes and close, and calls read() on every data event until the
// remote close; returns the bytes read.
template <class ReadFn>
int64_t Receive(int port, ReadFn read) {
  fw::TCPSocket s;
  int64_t got = 0;
  bool closed = false;
  s.DataAvailable = [&] { got += read(s); };
  s.Error = [&](int) { closed = true; };
  s.SetAddress("127.0.0.1");
  s.SetPort(port);
  s.Connect();
  fw_test::RunUntil([&] { return closed && s.BytesAvailable() == 0; }, 600000);
  return got;
}

template <class ReadFn>
void RunBench(benchmark::State& state, ReadFn read) {
  fw_test::EnsureApp();
  fw_test::LoopbackServer server([](fw_test::LoopbackServer::Connection& c) {
    for (int64_t sent = 0; sent < kTotalBytes; sent += static_cast<int64_t>(Chunk().size()))
      if (!c.Send(Chunk())) return;
    c.Close();
  });
  Chunk();
  int64_t total = 0;
  for (auto _ : state) {
    const int64_t got = Receive(server.Port(), read);
    if (got != kTotalBytes) state.SkipWithError("short read");
    total += got;
  }
  state.SetBytesProcessed(total);
}

void BM_ReadWhole(benchmark::State& state) {
  RunBench(state, [](fw::TCPSocket& s) {
    const std::string all = s.ReadAll();
    benchmark::DoNotOptimize(all.data());
    return static_cast<int64_t>(all.size());
  });
}
BENCHMARK(BM_ReadWhole)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadLines(benchmark::State& state) {
  RunBench(state, [](fw::TCPSocket& s) {
    int64_t bytes = 0;
    std::string_view line;
    while (s.TakeLine(line)) {
      benchmark::DoNotOptimize(line.data());
      bytes += static_cast<int64_t>(line.size()) + 2;
    }
    return bytes;
  });
}
BENCHMARK(BM_ReadLines)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
