#pragma once
// Builders of test fixtures the way posting programs write them: yEnc, UU and Base64 MIME article
// bodies, whole articles, and NZB files. Everything is bytes in std::string; every produced line ends in
// CR LF, the wire form, and is not dot-stuffed unless the function says so.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fw_test {

// CRC-32 (IEEE 802.3, as yEnc uses). Pass the previous result to continue over more data.
uint32_t Crc32(std::string_view data, uint32_t crc = 0);
std::string Crc32Hex(std::string_view data);  // eight lower-case hex digits

// Deterministic pseudo-random bytes for fixtures.
std::string RandomBytes(size_t count, uint32_t seed);

// The encoded lines only (no =ybegin/=yend). Escapes NUL, LF, CR and '=' always, TAB and space at the
// start or end of a line, and '.' at the start of a line.
std::string YEncLines(std::string_view data, int lineLength = 128);
// A single-part yEnc body: =ybegin line= size= name=, the lines, =yend size= crc32=.
std::string YEncSingle(const std::string& name, std::string_view data, int lineLength = 128);
// A multi-part set: parts of partBytes each (the last one shorter). Each body has =ybegin part= total=
// line= size= name=, =ypart begin= end=, the lines, =yend size= part= pcrc32= crc32=.
std::vector<std::string> YEncMultipart(const std::string& name, std::string_view data, size_t partBytes,
                                       int lineLength = 128);
// The same, part i being partBytes[i] long (the last one takes what is left), as a poster that splits
// unevenly writes them.
std::vector<std::string> YEncMultipart(const std::string& name, std::string_view data,
                                       const std::vector<size_t>& partBytes, int lineLength = 128);
// The text with the size= of its first "=yend" line changed by `by`: a part that announces a wrong
// length while its data and checksums are as posted.
std::string YEncEndSizeOff(std::string text, int64_t by);
// The text without its "=ypart" lines: parts that do not say where they go.
std::string YEncWithoutPlaces(std::string text);
// The text without the pcrc32= of its "=yend" line: only the whole file's check sees a changed byte.
std::string YEncWithoutPartCrc(std::string text);
// The text without the crc32= of its "=yend" line: no check of the whole file, as many posters send it.
std::string YEncWithoutFileCrc(std::string text);
// The text with a data byte of the first line of an unplaced part (see YEncWithoutPlaces) lost (by < 0),
// changed (0) or one more (by > 0).
std::string YEncDamaged(std::string text, int by);

// "begin 644 name", lines of 45 bytes ('`' for zero), a "`" line and "end".
std::string UUEncode(const std::string& name, std::string_view data, const std::string& mode = "644");
// The same text split by lines over `parts` bodies, as posters do: the first holds "begin", the last
// "end".
std::vector<std::string> UUMultipart(const std::string& name, std::string_view data, int parts,
                                     const std::string& mode = "644");

std::string Base64(std::string_view data);  // one line, no line breaks
std::string Base64Lines(std::string_view data, size_t lineLength = 76);

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// A Base64 MIME post: the headers to add to the article and its body.
struct MimePost {
  HeaderList headers;
  std::string body;
};
// multipart: multipart/mixed with a short text part and the file as an attachment; otherwise the
// article itself is the file.
MimePost MimeBase64Post(const std::string& name, std::string_view data, bool multipart,
                        const std::string& contentType = "application/octet-stream");

struct ArticleHeaders {
  std::string from = "Drovana Tester <tester@drovana.test>";
  std::string newsgroups = "alt.binaries.test";
  std::string subject;
  std::string messageId;  // with angle brackets
  std::string date;       // empty: now, in RFC 5322 form
  HeaderList extra;       // further header lines, in order
};
// Head, blank line and body with CR LF line ends; a body not ending in CR LF gets one. Not dot-stuffed.
std::string BuildArticle(const ArticleHeaders& headers, std::string_view body);
std::string RfcDate(int64_t unixSeconds);

// Doubles a '.' at the start of every line. Lines are separated by LF. No terminator is added.
std::string DotStuff(std::string_view text);

struct NzbSegment {
  uint64_t bytes = 0;
  int64_t number = 0;
  std::string messageId;  // angle brackets are removed when written
};
struct NzbFile {
  std::string poster;
  int64_t date = 0;  // unix seconds
  std::string subject;
  // Written in single quotes, its double quotes as they are (valid XML, and what some writers choose for a
  // text that holds double quotes).
  bool subjectInSingleQuotes = false;
  std::vector<std::string> groups;
  std::vector<NzbSegment> segments;
};
std::string WriteNzb(const std::vector<NzbFile>& files);
std::string XmlEscape(std::string_view text);

}  // namespace fw_test
