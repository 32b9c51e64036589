#pragma once
// A digest of bytes, for keys that stand for long texts and for telling a file's bytes again.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace fw {

// The SHA-256 of the bytes, as 64 lower-case hex digits.
std::string Sha256Hex(std::string_view bytes);
// The BLAKE2b-256 of a regular file's bytes, as 64 lower-case hex digits: as sure as SHA-256 and over twice
// as fast. Read in blocks and never through a link; nothing when it cannot be read through. Long work for a
// large file: call it where waiting does not hold up the windows. In a worker whose waiting thread was
// killed it gives up (fw::WorkerStopping).
std::optional<std::string> Blake2bHexOfFile(const std::filesystem::path& file);
// Hands a regular file's bytes to `take` block by block, in order, never through a link: false when it cannot
// be read through. What the digests of a file share.
bool ReadFileBlocks(const std::filesystem::path& file, const std::function<void(const char*, size_t)>& take);
// For tests: called on the reading thread just before each block ReadFileBlocks reads, once it has found
// that nobody stopped it, so a test can count the blocks read and hold the reader at a known point. None
// by default.
using FileBlockHook = void (*)();
void SetFileBlockHook(FileBlockHook hook);

}  // namespace fw
