/*
 * Builds encoded Usenet-style test input: yEnc single and multipart texts plus variants with a
 * trailer field changed or removed or a byte damaged, uuencoded text whole or split, base64 bodies
 * and MIME posts, full articles with dot-stuffing, and NZB documents. CRC32 values come from a
 * table built once and shared by all calls. Lines end in CR LF everywhere except the NZB XML,
 * which uses LF. The editing helpers take a whole encoded text and find their fields by searching
 * from the =ybegin or =yend markers, so they expect text made by the yEnc builders here.
 */
#include "support/Encoders.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <random>

namespace fw_test {

namespace {

const std::array<uint32_t, 256>& CrcTable() {
  // The table is built once, on first use; each entry is its index run through eight shift-and-xor
  // steps.
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  return table;
}

std::string Hex8(uint32_t v) {
  char buf[9];
  std::snprintf(buf, sizeof buf, "%08x", v);
  return buf;
}

// UU maps each 6-bit value to value+32, except 0, which becomes a backtick instead of a space; for
// example, 1 gives '!' and 0 gives '`'.
char UUChar(unsigned v) { return v == 0 ? '`' : static_cast<char>(v + 32); }

// "begin" line, data lines, "`", "end", each with CR LF.
std::vector<std::string> UULines(const std::string& name, std::string_view data, const std::string& mode) {
  std::vector<std::string> lines;
  lines.push_back("begin " + mode + " " + name + "\r\n");
  // Each full line carries 45 bytes, so it has the length character 'M' (45+32) followed by 60
  // encoded characters.
  for (size_t pos = 0; pos < data.size(); pos += 45) {
    size_t n = std::min<size_t>(45, data.size() - pos);
    std::string line(1, UUChar(static_cast<unsigned>(n)));
    // The last group of a short line is padded with zero bytes, while the length character still
    // records the true count n.
    for (size_t i = 0; i < n; i += 3) {
      unsigned b0 = static_cast<unsigned char>(data[pos + i]);
      unsigned b1 = i + 1 < n ? static_cast<unsigned char>(data[pos + i + 1]) : 0;
      unsigned b2 = i + 2 < n ? static_cast<unsigned char>(data[pos + i + 2]) : 0;
      line += UUChar(b0 >> 2);
      line += UUChar(((b0 << 4) | (b1 >> 4)) & 63);
      line += UUChar(((b1 << 2) | (b2 >> 6)) & 63);
      line += UUChar(b2 & 63);
    }
    lines.push_back(line + "\r\n");
  }
  lines.push_back("`\r\n");
  lines.push_back("end\r\n");
  return lines;
}

}  // namespace

// The value is inverted on entry and exit, so passing the result for one chunk as crc when
// processing the next chunk gives the CRC of the joined data.
uint32_t Crc32(std::string_view data, uint32_t crc) {
  const auto& t = CrcTable();
  crc = ~crc;
  for (unsigned char c : data) crc = t[(crc ^ c) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

std::string Crc32Hex(std::string_view data) { return Hex8(Crc32(data)); }

// The same seed always gives the same bytes, because mt19937 is fully specified; each byte is the
// low 8 bits of one draw.
std::string RandomBytes(size_t count, uint32_t seed) {
  std::mt19937 gen(seed);
  std::string out(count, '\0');
  for (char& c : out) c = static_cast<char>(gen() & 0xFF);
  return out;
}

// ---------------------------------------------------------------------------------------------- yEnc

std::string YEncLines(std::string_view data, int lineLength) {
  std::string out;
  out.reserve(data.size() + data.size() / 32 + 16);
  int col = 0;
  for (size_t i = 0; i < data.size(); ++i) {
    // Each byte is shifted up by 42 modulo 256; for example, 0xD6 becomes 0x00, which must then be
    // escaped.
    unsigned char c = static_cast<unsigned char>(static_cast<unsigned char>(data[i]) + 42);
    bool lineEnd = col + 1 >= lineLength || i + 1 == data.size();
    // NUL, LF, CR and '=' are always escaped; tab and space only at the start or end of a line,
    // and a dot only at the start.
    bool escape = c == 0 || c == '\n' || c == '\r' || c == '=' ||
                  ((c == '\t' || c == ' ') && (col == 0 || lineEnd)) || (c == '.' && col == 0);
    if (escape) {
      out += '=';
      // An escape writes '=' followed by the value plus 64 modulo 256; for example, '=' (61)
      // becomes "=}" (125).
      out += static_cast<char>(c + 64);
      col += 2;
    } else {
      out += static_cast<char>(c);
      ++col;
    }
    // An escape can carry col one past lineLength, which is why the test is >=; a line can
    // therefore hold lineLength+1 characters.
    if (col >= lineLength) {
      out += "\r\n";
      col = 0;
    }
  }
  // A final partial line still gets CR LF, and empty data yields an empty string.
  if (col > 0) out += "\r\n";
  return out;
}

std::string YEncSingle(const std::string& name, std::string_view data, int lineLength) {
  std::string size = std::to_string(data.size());
  return "=ybegin line=" + std::to_string(lineLength) + " size=" + size + " name=" + name + "\r\n" +
         YEncLines(data, lineLength) + "=yend size=" + size + " crc32=" + Crc32Hex(data) + "\r\n";
}

std::vector<std::string> YEncMultipart(const std::string& name, std::string_view data, size_t partBytes,
                                       int lineLength) {
  if (partBytes == 0) return {};
  // Ceiling division: 10 bytes at 4 per part give 3 parts, and the last part takes whatever
  // remains.
  const size_t total = (data.size() + partBytes - 1) / partBytes;
  return YEncMultipart(name, data, std::vector<size_t>(total, partBytes), lineLength);
}

std::vector<std::string> YEncMultipart(const std::string& name, std::string_view data,
                                       const std::vector<size_t>& partBytes, int lineLength) {
  std::vector<std::string> parts;
  const size_t total = partBytes.size();
  std::string whole = Crc32Hex(data);
  size_t begin = 0;
  for (size_t p = 0; p < total; ++p) {
    // The last part takes everything left regardless of its listed size; the other parts take
    // partBytes[p], which substr shortens at the end of the data.
    std::string_view slice = data.substr(begin, p + 1 == total ? std::string_view::npos : partBytes[p]);
    std::string number = std::to_string(p + 1);
    // begin and end are 1-based inclusive offsets into the whole data; for example, 4-byte parts
    // give begin=1 end=4, then begin=5 end=8. size is the whole file's size, pcrc32 covers the
    // slice, and crc32 covers the whole data.
    parts.push_back("=ybegin part=" + number + " total=" + std::to_string(total) +
                    " line=" + std::to_string(lineLength) + " size=" + std::to_string(data.size()) +
                    " name=" + name + "\r\n" + "=ypart begin=" + std::to_string(begin + 1) +
                    " end=" + std::to_string(begin + slice.size()) + "\r\n" + YEncLines(slice, lineLength) +
                    "=yend size=" + std::to_string(slice.size()) + " part=" + number +
                    " pcrc32=" + Crc32Hex(slice) + " crc32=" + whole + "\r\n");
    begin += slice.size();
  }
  return parts;
}

std::string YEncEndSizeOff(std::string text, int64_t by) {
  // Finds the first "size=" after =yend and replaces its digits with that value plus by; for
  // example, size=100 with by -1 becomes size=99.
  const size_t at = text.find("size=", text.find("=yend")) + 5;
  const size_t end = text.find_first_not_of("0123456789", at);
  return text.replace(at, end - at, std::to_string(std::stoll(text.substr(at, end - at)) + by));
}

std::string YEncWithoutPlaces(std::string text) {
  // Each =ypart line is removed up to and including its LF.
  for (size_t at; (at = text.find("=ypart")) != std::string::npos;)
    text.erase(at, text.find('\n', at) + 1 - at);
  return text;
}

std::string YEncWithoutPartCrc(std::string text) {
  // Erases from the space before "pcrc32=" up to the next space or CR, so the line end stays.
  const size_t at = text.find(" pcrc32=", text.find("=yend"));
  return text.erase(at, text.find_first_of(" \r", at + 1) - at);
}

std::string YEncWithoutFileCrc(std::string text) {
  const size_t at = text.find(" crc32=", text.find("=yend"));
  // The leading space keeps "pcrc32=" from matching here; the text comes back unchanged when there
  // is no file CRC after =yend.
  if (at == std::string::npos) return text;
  return text.erase(at, text.find_first_of(" \r", at + 1) - at);
}

std::string YEncDamaged(std::string text, int by) {
  // Picks the character three past the newline that ends the =ybegin line, then steps on while
  // that character or the one before it is '=', so an escape pair is never split.
  size_t at = text.find('\n', text.find("=ybegin")) + 3;
  while (text[at] == '=' || text[at - 1] == '=') ++at;
  // A negative by drops the character and a positive by inserts an 'A'; 0 flips one bit, which
  // keeps the length the same so that only a CRC check can catch it.
  if (by < 0)
    text.erase(at, 1);
  else if (by > 0)
    text.insert(at, 1, 'A');
  else
    text[at] ^= 0x02;
  return text;
}

// ---------------------------------------------------------------------------------------------- UU

std::string UUEncode(const std::string& name, std::string_view data, const std::string& mode) {
  std::string out;
  for (const std::string& line : UULines(name, data, mode)) out += line;
  return out;
}

std::vector<std::string> UUMultipart(const std::string& name, std::string_view data, int parts,
                                     const std::string& mode) {
  std::vector<std::string> lines = UULines(name, data, mode);
  std::vector<std::string> out(static_cast<size_t>(std::max(parts, 1)));
  size_t n = lines.size();
  // Lines go to parts in order, by their share of the index; for example, 5 lines into 2 parts
  // gives i*2/5 = 0,0,0,1,1. A parts value below 1 acts as 1, and asking for more parts than there
  // are lines leaves some parts empty.
  for (size_t i = 0; i < n; ++i) out[i * out.size() / n] += lines[i];
  return out;
}

// ---------------------------------------------------------------------------------------------- Base64

std::string Base64(std::string_view data) {
  static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((data.size() + 2) / 3 * 4);
  for (size_t i = 0; i < data.size(); i += 3) {
    // Three bytes pack into 24 bits that are read as four 6-bit indexes; missing bytes count as
    // zero and their output characters become '=', so a single byte gives two characters plus
    // "==".
    unsigned v = static_cast<unsigned char>(data[i]) << 16;
    if (i + 1 < data.size()) v |= static_cast<unsigned char>(data[i + 1]) << 8;
    if (i + 2 < data.size()) v |= static_cast<unsigned char>(data[i + 2]);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += i + 1 < data.size() ? kAlphabet[(v >> 6) & 63] : '=';
    out += i + 2 < data.size() ? kAlphabet[v & 63] : '=';
  }
  return out;
}

std::string Base64Lines(std::string_view data, size_t lineLength) {
  std::string flat = Base64(data);
  std::string out;
  // The last line can be shorter than lineLength, and every line ends in CR LF.
  for (size_t pos = 0; pos < flat.size(); pos += lineLength) out += flat.substr(pos, lineLength) + "\r\n";
  return out;
}

MimePost MimeBase64Post(const std::string& name, std::string_view data, bool multipart,
                        const std::string& contentType) {
  MimePost post;
  post.headers.emplace_back("MIME-Version", "1.0");
  std::string fileType = contentType + "; name=\"" + name + "\"";
  std::string disposition = "attachment; filename=\"" + name + "\"";
  // A single-part post carries the file in the top-level headers; otherwise a multipart/mixed body
  // holds a plain-text part, then the file part, and closes with the boundary followed by "--".
  if (!multipart) {
    post.headers.emplace_back("Content-Type", fileType);
    post.headers.emplace_back("Content-Transfer-Encoding", "base64");
    post.headers.emplace_back("Content-Disposition", disposition);
    post.body = Base64Lines(data);
    return post;
  }
  const std::string boundary = "----=_DrovanaBoundary_0001";
  post.headers.emplace_back("Content-Type", "multipart/mixed; boundary=\"" + boundary + "\"");
  post.body =
      "This is a multi-part message in MIME format.\r\n\r\n"
      "--" +
      boundary +
      "\r\n"
      "Content-Type: text/plain; charset=\"us-ascii\"\r\n"
      "Content-Transfer-Encoding: 7bit\r\n\r\n"
      "Attached: " +
      name +
      "\r\n\r\n"
      "--" +
      boundary +
      "\r\n"
      "Content-Type: " +
      fileType +
      "\r\n"
      "Content-Transfer-Encoding: base64\r\n"
      "Content-Disposition: " +
      disposition + "\r\n\r\n" + Base64Lines(data) + "\r\n--" + boundary + "--\r\n";
  return post;
}

// ---------------------------------------------------------------------------------------------- articles

std::string RfcDate(int64_t unixSeconds) {
  static const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::time_t t = static_cast<std::time_t>(unixSeconds);
  std::tm tm{};
  // gmtime_r gives UTC, so the zone is always +0000, and the day and month names come from fixed
  // English tables rather than the locale.
  gmtime_r(&t, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d +0000", kDays[tm.tm_wday], tm.tm_mday,
                kMonths[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

std::string BuildArticle(const ArticleHeaders& h, std::string_view body) {
  std::string out;
  out += "From: " + h.from + "\r\n";
  out += "Newsgroups: " + h.newsgroups + "\r\n";
  out += "Subject: " + h.subject + "\r\n";
  out += "Message-ID: " + h.messageId + "\r\n";
  // An empty date falls back to the current time.
  out += "Date: " + (h.date.empty() ? RfcDate(std::time(nullptr)) : h.date) + "\r\n";
  for (const auto& [name, value] : h.extra) out += name + ": " + value + "\r\n";
  out += "\r\n";
  out += body;
  // A CR LF is appended only when the article does not already end with one, so the result always
  // ends in CR LF.
  if (out.size() < 2 || out.compare(out.size() - 2, 2, "\r\n") != 0) out += "\r\n";
  return out;
}

std::string DotStuff(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 64 + 1);
  bool lineStart = true;
  for (char c : text) {
    // A dot at the start of a line is doubled, so ".x" becomes "..x"; the first character counts
    // as a line start.
    if (lineStart && c == '.') out += '.';
    out += c;
    lineStart = c == '\n';
  }
  return out;
}

// ---------------------------------------------------------------------------------------------- NZB

std::string XmlEscape(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string WriteNzb(const std::vector<NzbFile>& files) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<!DOCTYPE nzb PUBLIC \"-//newzBin//DTD NZB 1.1//EN\" \"http://www.newzbin.com/DTD/nzb/nzb-1.1.dtd\">\n"
      "<nzb xmlns=\"http://www.newzbin.com/DTD/2003/nzb\">\n";
  for (const NzbFile& f : files) {
    std::string subject = "\"" + XmlEscape(f.subject) + "\"";
    // A single-quoted subject escapes only '&', '<' and the single quote, and leaves double quotes
    // bare.
    if (f.subjectInSingleQuotes) {
      subject = "'";
      for (const char c : f.subject)
        subject += c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '\'' ? "&apos;" : std::string(1, c);
      subject += "'";
    }
    out += " <file poster=\"" + XmlEscape(f.poster) + "\" date=\"" + std::to_string(f.date) +
           "\" subject=" + subject + ">\n  <groups>\n";
    for (const std::string& g : f.groups) out += "   <group>" + XmlEscape(g) + "</group>\n";
    out += "  </groups>\n  <segments>\n";
    for (const NzbSegment& s : f.segments) {
      std::string_view id = s.messageId;
      // Angle brackets around a message ID are stripped, so "<a@b>" is written as a@b; an ID
      // without both brackets is written as it is.
      if (id.size() >= 2 && id.front() == '<' && id.back() == '>') id = id.substr(1, id.size() - 2);
      out += "   <segment bytes=\"" + std::to_string(s.bytes) + "\" number=\"" + std::to_string(s.number) +
             "\">" + XmlEscape(id) + "</segment>\n";
    }
    out += "  </segments>\n </file>\n";
  }
  out += "</nzb>\n";
  return out;
}

}  // namespace fw_test
