#pragma once
// What the suite reads from the text of a fetched article (headers, an empty line, the body, lines
// ending in CR LF): its encoding, the text the UU and Base64 decoder streams get, and the file name the
// body announces. Marker searches ignore letter case.
#include <cstdint>
#include <string>
#include <string_view>

namespace Code {

// 0-based index of the LF of the first LF CR LF starting within the first 5000 bytes, or npos.
size_t HeaderEnd(std::string_view article);

// "yEnc", "UU", "Base64" or "".
std::string DetermineEncoding(std::string_view article);

// The text to hand to the UU decoder stream: the body, without a trailing "." terminator line.
std::string StripUU(std::string_view article);
// The text to hand to the Base64 decoder stream: the payload of the base64 part.
std::string StripBase64(std::string_view article);

// The name announced by a yEnc "name=", a UU begin line or a MIME "filename=", already cleaned by
// CleanFilename so it is safe as a name in a folder; "" when the body announces none.
std::string ExtractFilenameFromBody(std::string_view article);
// The same name as the body gives it, trimmed but not cleaned: for what a log reports, never for a path.
std::string ExtractRawFilenameFromBody(std::string_view article);

// Undoes NNTP dot-stuffing: a line that starts with ".." loses its first dot. Lines are taken to start
// at the text's start and after every LF. The downloaders run it on every fetched body, whatever its
// encoding, before the part file is written.
std::string UndoDotStuffing(std::string_view text);

}  // namespace Code
