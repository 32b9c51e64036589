// The UU decoder on an arbitrary file: it must not read or write out of bounds, must end, and must give
// no more bytes than the encoded lines can hold.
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
  if (total > size) std::abort();
  std::string out;
  const std::string line(reinterpret_cast<const char*>(data), size < 200 ? size : 200);
  if (!fw::UUCoderStream::DecodeLine(line, out) && !out.empty()) std::abort();
  return 0;
}
