#pragma once
// Part files: one fetched article each, in a tool's parts folder, named after the Files row's ID and the
// file name so that two posts of one name never share a part, written under a temporary name and
// renamed so that a part file exists under its name only when it is whole.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace news {

// "<filesID>-<name>-p<part, at least five digits>.txt", within the 255-byte name limit.
std::string PartFileName(int64_t filesID, std::string_view fileName, int64_t partNo);
// "<filesID>-<name>.txt": the joined text of a file's parts.
std::string AssembledTextName(int64_t filesID, std::string_view fileName);

// Undoes NNTP dot-stuffing in place: every line (after a LF) that starts with ".." loses one dot. The
// reply's terminator line "." is left alone.
void UndoDotStuffingInPlace(std::string& reply);

// Undoes the dot-stuffing of `reply` in place, writes it to `tempName` in `folder` (a leftover or a
// planted link of that name is removed first, never followed) and renames it to `finalName`, replacing
// an older part file of that name. A part file is the suite's own, readable by its owner only. False
// when any step failed; no part file is left half written.
bool WritePartFile(const std::filesystem::path& folder, const std::string& tempName,
                   const std::string& finalName, std::string& reply);

}  // namespace news

namespace news {

// The whole part file as bytes, or nothing when it cannot be read through.
std::optional<std::string> ReadPartFile(const std::filesystem::path& path);

// The temporary names of a numbered download run (a newsgroup downloader, a RAR-set job): the part file
// being written in the parts folder, and the file being decoded in the downloads folder.
std::string RunPartTemp(int64_t run);
std::string RunOutputTemp(int64_t run, const std::string& ext = {});

// Removes what a run that was ended (a kill, a crash) left of a tool's numbered temporary files in
// `folder`: the files named `prefix`, the decimal digits of a number and one of `endings`, as the tool
// makes them. A file whose name merely starts alike (a download named so) stays. Links are removed,
// never followed.
void RemoveLeftovers(const std::filesystem::path& folder, const std::string& prefix,
                     const std::vector<std::string>& endings);

}  // namespace news
