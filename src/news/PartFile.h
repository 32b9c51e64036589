#pragma once
// Part files: one fetched article each, in a tool's parts folder, named after the file and tagged with the
// article they hold, so that a part file serves only that article (another post of the name, or a later row
// that took an old row's ID, has other articles). Written under a temporary name and renamed, so that a
// part file exists under its name only when it is whole.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "news/PartCheck.h"

namespace news {

// The tag of an article in its part file's name: 16 hex digits of the SHA-256 of what names the article.
// By message-id (with or without its angle brackets), the same article from another list or server
// shares it; by number, the server, the newsgroup and NumberedArticle name it.
std::string MessageIDTag(std::string_view messageID);
std::string ArticleNumberTag(int64_t serverID, int64_t groupID, std::string_view articleNo, int64_t bytes);
// What names an article fetched by its number within its server's newsgroup: the number and the article's
// size as the scan read it. After a server renumbers a group and a new scan, a number is another post's
// article, which has another size (its own head and body), so neither its part files nor the records of
// its post's file (a post's key is made of these) are the old post's.
std::string NumberedArticle(std::string_view articleNo, int64_t bytes);
// The key (PostKey, news/PostFile.h) of a post fetched by its numbers in a server's newsgroup, from its
// row's part list ("part-bytes-article", see PartList.h): each article as NumberedArticle names it.
std::string NumberedPostKey(int64_t serverID, int64_t groupID, std::string_view parts);
// The tag an earlier build gave a part file of an article fetched by its number (the RAR-set jobs, the
// newsgroup downloader), before the article's size named it: the server, the newsgroup and the number alone.
// A live row's file of it takes ArticleNumberTag's name only when its head shows it is the row's article.
std::string EarlierArticleNumberTag(int64_t serverID, int64_t groupID, std::string_view articleNo);

// "<stem>-p<part, at least five digits>-<tag>.txt", the stem cut to keep within the 255-byte name limit;
// without a tag, the name an earlier build gave every part file of that stem and number.
std::string PartFileName(std::string_view stem, int64_t partNo, std::string_view tag);
// The same under the stem "<filesID>-<name>" of a tool that names files by their Files row.
std::string PartFileName(int64_t filesID, std::string_view fileName, int64_t partNo, std::string_view tag);
// The names an earlier build gave the part file of a Files row's article fetched by its number: tagged by
// EarlierArticleNumberTag, and untagged.
std::vector<std::string> EarlierPartFileNames(int64_t filesID, std::string_view fileName, int64_t partNo,
                                              int64_t serverID, int64_t groupID, std::string_view articleNo);
// A part file's name taken apart; nothing when it is not one. `tag` is "" for an earlier build's name.
struct PartFileNameParts {
  std::string stem;
  int64_t partNo = 0;
  std::string tag;
};
std::optional<PartFileNameParts> ParsePartFileName(std::string_view name);
// "<stem>-<tag>.txt": the joined text of a post's parts, tagged with the post (its PostKey), so that two
// posts of one name never share it.
std::string AssembledTextName(std::string_view stem, std::string_view postKey);
std::string AssembledTextName(int64_t filesID, std::string_view fileName, std::string_view postKey);

// The first `bytes` of a part file (all of a shorter one), never through a link; nothing when it cannot be
// read or is not a plain file.
std::optional<std::string> ReadPartFileHead(const std::filesystem::path& path, size_t bytes = 64 * 1024);
// Enough of a part file to read its head, which is a few hundred bytes, when only the head is compared.
inline constexpr size_t kPartFileHeadBytes = 16 * 1024;

// What the rows of a tool's Files IDs may use in its parts folder.
struct UsableParts {
  // The names they use: their part files and joined texts.
  std::set<std::string> names;
  // A part file under a name an earlier build gave (EarlierArticleNumberTag's, or untagged): the name it
  // takes now, and the post and part its head must show. Rows that share an earlier name each add theirs.
  struct Earlier {
    std::string name;
    ScannedPost post;
    int64_t partNo = 0;
  };
  std::multimap<std::string, Earlier> earlier;
};

// Removes from a tool's parts folder the part files it names by a Files row ("<Files ID>-<name>-p<part>",
// tagged or under an earlier build's name, see PartFileName) that no row can use any more: `usable` gives
// what the rows of those Files IDs may use, or nothing when it could not read them, and then nothing goes.
// A file under an earlier name is renamed to the first row's name whose post and part its head shows (when
// that name is not taken), goes when its head is every such row's other post or part, and otherwise stays:
// a head that tells nothing shows nothing useless. Any other file in the folder is left as it is; links are
// removed, never followed.
void RemoveUnusableParts(
    const std::filesystem::path& folder,
    const std::function<std::optional<UsableParts>(const std::set<int64_t>& filesIDs)>& usable);

// Whether the part file's head (or the ARTICLE reply's first line) gives the message-id `messageID`.
bool PartFileHoldsMessageID(const std::filesystem::path& path, std::string_view messageID);
// A part file of the article `messageID` that an earlier build left under the untagged name is renamed to
// the tagged one when its head tells it is that article's; any other is left as it is (it may be another
// post's). True when the tagged name is there afterwards.
bool AdoptEarlierPartFile(const std::filesystem::path& folder, std::string_view stem, int64_t partNo,
                          std::string_view messageID);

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
