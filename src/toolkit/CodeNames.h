#pragma once
// Name helpers of the NZB import and of the PAR2 and RAR windows.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace Code {

// The XML escapes of NZB texts, replaced in a fixed order ignoring case: "&amp;" first, so an escaped
// escape is undone twice ("&amp;lt;" gives "<"). Other references stay as they are.
std::string RemoveXMLEscapeSequences(std::string_view text);

// The suffix of a duplicate NZB file name, before its four-digit number.
inline constexpr std::string_view kNZBDupeSuffix = ".Tibbex-DUPE";

// The name cleaned by CleanFilename and CleanSQLString; when isStored says it is already in NZBFiles,
// UnknownNZBFileNo goes up by one and the name gets ".Tibbex-DUPE" and that number in four digits.
std::string FixNZBFilename(std::string_view name, const std::function<bool(const std::string&)>& isStored);
// Whether `name` is `original` with the duplicate suffix and a four-digit number, as FixNZBFilename gives
// the second of two files of one name.
bool IsNZBDupeOf(std::string_view name, std::string_view original);
// The duplicate suffix and its number that end `name` (".Tibbex-DUPE0002"), "" when none does: which copy of
// a name listed more than once it is.
std::string_view NZBDupeSuffix(std::string_view name);

// The path the PAR2 and RAR windows hand to par2 and unrar: the file's absolute POSIX path. Linux shows
// a file by its name, so both forms give the same path.
std::string GetFixedPath(const std::filesystem::path& file);
std::string GetFixedPath2(const std::filesystem::path& file);

}  // namespace Code
