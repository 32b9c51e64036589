// The UU decoder on an arbitrary file: it must not read or write out of bounds, must end, and must give
// no more bytes than the encoded lines can hold (a line stripped of its trailing spaces still gives its
// declared length, at most 63 bytes).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "framework/FolderItem.h"
#include "framework/UUCoderStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/drovana-uu-fuzz-" + std::to_string(getpid());
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  auto item = fw::FolderItem::FromAbsolutePath(path);
  if (!item) return 0;
  auto stream = fw::UUCoderStream::Open(*item);
  if (!stream) return 0;
  size_t total = 0;
  while (!stream->Eof()) {
    const std::string chunk = stream->Read();
    if (chunk.empty() && !stream->Eof()) std::abort();  // no progress
    total += chunk.size();
  }
  size_t lines = 1;
  for (size_t i = 0; i < size; ++i) lines += data[i] == '\n' || data[i] == '\r';
  if (total > 63 * lines) std::abort();
  std::string out;
  const std::string line(reinterpret_cast<const char*>(data), size < 200 ? size : 200);
  if (!fw::UUCoderStream::DecodeLine(line, out) && !out.empty()) std::abort();
  return 0;
}
