#pragma once
// Names for files that take their names from posts: never empty, "." or "..", no "/" NUL or control
// characters, at most 255 bytes (cut at a character boundary, keeping the end, where the extension is),
// and an existing different file is never overwritten.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace news {

inline constexpr size_t kMaxNameBytes = 255;

// The name made safe for one folder, or "" when nothing usable is left.
std::string SafeFileName(std::string_view name, size_t maxBytes = kMaxNameBytes);

// Whether two files hold the same bytes.
bool SameContent(const std::filesystem::path& a, const std::filesystem::path& b);

// Gives `made` the name `target` in its folder, never replacing what is there: Taken when a file has it.
enum class NameResult { Named, Taken, Failed };
NameResult NameOutput(const std::filesystem::path& made, const std::filesystem::path& target);

// The name PlaceOutput would give `made` now: the first that is free or holds the same bytes (`same` then
// says so); empty when there is none.
std::filesystem::path ChooseOutput(const std::filesystem::path& made, const std::filesystem::path& folder,
                                   const std::string& name, bool& same);

// Gives the finished file `made` (in the same folder) the name `name`, or "stem (2).ext", "stem (3).ext"...
// when that name holds a different file; a file with the same bytes under the name is kept and `made`
// removed. Never replaces anything. Returns the path the file ends under, or empty on failure.
std::filesystem::path PlaceOutput(const std::filesystem::path& made, const std::filesystem::path& folder,
                                  const std::string& name);

}  // namespace news
