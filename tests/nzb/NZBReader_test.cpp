// The NZB file as the import reads it, line by line: a table of small files over one body, and the
// stored segment entries read back as the downloader will read them.
#include "nzb/NZBReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "nzb/NZBParts.h"

namespace {

// Each line, the last one too, is followed by end. For example, Lines({"a", "b"}, "\r\n") gives
// "a\r\nb\r\n".
std::string Lines(const std::vector<std::string>& lines, const std::string& end = "\n") {
  std::string out;
  for (const auto& l : lines) out += l + end;
  return out;
}

// The subject's quotes are written as &quot;, which the reader turns back into quote characters,
// as kPlain's subject shows.
const std::string kFile = R"x(<file poster="p@x" date="1" subject="Set &quot;a.rar&quot; yEnc (1/2)">)x";
const std::string kSeg1 = R"(<segment bytes="100" number="1">id1@x</segment>)";
// Its attributes come in the opposite order to kSeg1's, so both orders are read.
const std::string kSeg2 = R"(<segment number="2" bytes="200">id2@x</segment>)";

// A complete element with these groups and segment lines.
std::vector<std::string> Element(std::vector<std::string> groups, std::vector<std::string> segments,
                                 const std::string& file = kFile) {
  std::vector<std::string> out = {file};
  out.insert(out.end(), groups.begin(), groups.end());
  // The segment lines always get their own wrapper lines, so a case that needs a segment somewhere
  // else puts it among the group lines.
  out.push_back("<segments>");
  out.insert(out.end(), segments.begin(), segments.end());
  out.push_back("</segments>");
  out.push_back("</file>");
  return out;
}

const std::vector<std::string> kGroups = {"<groups>", "<group>alt.binaries.a</group>",
                                          "<group>alt.binaries.b</group>", "</groups>"};

// parts is the stored entry list, with each entry written as number-bytes-id and the entries
// joined by commas. totalBytes sums the segments' byte counts.
struct Expected {
  std::string subject, groups, parts;
  int64_t totalParts = 0, totalBytes = 0;
};

struct Case {
  const char* name;
  std::string text;
  std::vector<Expected> elements;
  // None means the document is read to its end. Any other value is the failure that Next must stop
  // with.
  NZB::Failure failure = NZB::Failure::None;
};

// Wraps the body in an XML declaration and <nzb> ... </nzb>, each on its own line ended by end.
std::string Doc(std::vector<std::string> body, const std::string& end = "\n") {
  body.insert(body.begin(), {R"(<?xml version="1.0" encoding="iso-8859-1" ?>)", "<nzb>"});
  body.push_back("</nzb>");
  return Lines(body, end);
}

// Two segments of 100 and 200 bytes give 2 parts and 300 bytes.
const Expected kPlain = {"Set \"a.rar\" yEnc (1/2)", "alt.binaries.a,alt.binaries.b",
                         "1-100-id1@x,2-200-id2@x", 2, 300};

std::vector<Case> Cases() {
  Expected oneGroup = kPlain;
  oneGroup.groups = "alt.binaries.a";
  Expected entities = kPlain;
  entities.groups = "alt.binaries.x&y";
  entities.parts = "1-100-a&b@x<y";
  Expected numbers = kPlain;
  // "007" is stored as 7, and a number without digits as 0, while the bytes keep their text
  // "0123". The total still adds their values: 123 + 5 = 128.
  numbers.parts = "7-0123-i7@x,0-5-i0@x";
  numbers.totalBytes = 128;
  Expected dupes = kPlain;
  // The third segment repeats number 1, so only the first two are stored and the total stays 300.
  dupes.parts = "1-100-id1@x,2-200-id2@x";
  Expected emptySubject = kPlain;
  // With subject="" the reader takes the text from the second quote up to the quote before p,
  // rather than an empty subject.
  emptySubject.subject = R"(" poster=)";
  Expected hostileId = kPlain;
  // In the stored entry, the bytes "1-2" become 1%2D2, and the id's ',' and '%' become %2C and
  // %25. The id's '-' stays as it is, and the total takes only the leading 1 of "1-2".
  hostileId.parts = "1-1%2D2-a%2Cb-c%25d@x";
  hostileId.totalBytes = 1;
  hostileId.totalParts = 1;

  std::vector<std::string> twoFiles = Element(kGroups, {kSeg1, kSeg2});
  // The second element names one group only, so its expected row differs from kPlain just in
  // groups.
  const auto second = Element({"<groups>", "<group>alt.binaries.a</group>", "</groups>"}, {kSeg1, kSeg2});
  twoFiles.insert(twoFiles.end(), second.begin(), second.end());

  return {
      {"multi-line groups, attributes either way", Doc(Element(kGroups, {kSeg1, kSeg2})), {kPlain}},
      {"CR LF line ends", Doc(Element(kGroups, {kSeg1, kSeg2}), "\r\n"), {kPlain}},
      {"CR line ends", Doc(Element(kGroups, {kSeg1, kSeg2}), "\r"), {kPlain}},
      {"one-line groups block",
       Doc(Element({"<groups><group>alt.binaries.a</group><group>alt.binaries.b</group></groups>"},
                   {kSeg1, kSeg2})),
       {kPlain}},
      {"group on the closing line and an empty group are not taken",
       Doc(Element({"<groups>", "<group>alt.binaries.a</group><group></group>",
                    "<group>alt.binaries.z</group></groups>"},
                   {kSeg1, kSeg2})),
       {oneGroup}},
      {"entities in groups and message-ids",
       Doc(Element({"<groups>", "<group>alt.binaries.x&amp;y</group>", "</groups>"},
                   {R"(<segment bytes="100" number="1">a&#38;b@x&lt;y</segment>)",
                    R"(<segment number="2" bytes="200">id2@x</segment>)"})),
       {[&] {
         // &amp;, &#38; and &lt; are decoded in the group and in the first message-id.
         Expected e = entities;
         e.parts += ",2-200-id2@x";
         return e;
       }()}},
      {"007, no digits, bytes with a leading zero",
       Doc(Element(kGroups, {R"(<segment bytes="0123" number="007">i7@x</segment>)",
                             R"(<SEGMENT number="x1" bytes="5">i0@x</SEGMENT>)"})),
       {numbers}},
      {"duplicate segment numbers are stored once",
       Doc(Element(kGroups, {kSeg1, kSeg2, R"(<segment bytes="999" number="1">other@x</segment>)"})),
       {dupes}},
      {"',' '-' and '%' cannot shift or split an entry",
       Doc(Element(kGroups, {R"(<segment bytes="1-2" number="1">a,b-c%d@x</segment>)"})),
       {hostileId}},
      {"empty subject runs to the next quote",
       Doc(Element(kGroups, {kSeg1, kSeg2}, R"(<file subject="" poster="p">)")),
       {emptySubject}},
      {"a segment on the line closing the groups is not read",
       Doc(Element({"<groups>", "<group>alt.binaries.a</group>", "<group>alt.binaries.b</group>",
                    "</groups>" + kSeg1},
                   {kSeg2})),
       {[] {
         // kSeg1 sits after </groups> on the same line and is skipped, which leaves one part of
         // 200 bytes.
         Expected e = kPlain;
         e.parts = "2-200-id2@x";
         e.totalParts = 1;
         e.totalBytes = 200;
         return e;
       }()}},
      {"two elements",
       Doc(twoFiles),
       {kPlain,
        [] {
          Expected e = kPlain;
          e.groups = "alt.binaries.a";
          return e;
        }()}},
      {"no file elements", Doc({"<head></head>"}), {}, NZB::Failure::NoFiles},
      {"a text file", "Notes for the set\nnothing here\n", {}, NZB::Failure::NoFiles},
      {"empty file", "", {}, NZB::Failure::NoFiles},
      {"bytes that would overflow are held at the largest count",
       Doc(Element(kGroups, {R"(<segment bytes="9223372036854775000" number="1">a@x</segment>)",
                             R"(<segment bytes="1000" number="2">b@x</segment>)"})),
       {[] {
         // 9223372036854775000 + 1000 passes INT64_MAX (9223372036854775807) by 193, so the total
         // stops at INT64_MAX while each entry keeps its own byte text.
         Expected e = kPlain;
         e.parts = "1-9223372036854775000-a@x,2-1000-b@x";
         e.totalBytes = INT64_MAX;
         return e;
       }()}},
      {"no subject", Doc(Element(kGroups, {kSeg1}, R"(<file poster="p">)")), {}, NZB::Failure::NoSubject},
      {"no opening quote",
       Doc(Element(kGroups, {kSeg1}, R"(<file subject=x>)")),
       {},
       NZB::Failure::NoSubjectOpeningQuote},
      {"no closing quote",
       Doc(Element(kGroups, {kSeg1}, R"(<file subject="x.rar>)")),
       {},
       NZB::Failure::NoSubjectClosingQuote},
      {"the first group on the last line",
       Lines({kFile, "<groups>", "<group>a</group>"}),
       {},
       NZB::Failure::NoGroups},
      {"whole document on one line",
       "<nzb>" + kFile + "<groups><group>a</group></groups><segments>" + kSeg1 + "</segments></file></nzb>",
       {},
       NZB::Failure::NoGroups},
      {"no number",
       Doc(Element(kGroups, {R"(<segment bytes="1">i@x</segment>)"})),
       {},
       NZB::Failure::NoNumber},
      {"no closing quote of number",
       Doc(Element(kGroups, {R"(<segment bytes="1" number="1>i@x</segment>)"})),
       {},
       NZB::Failure::NoNumberClosingQuote},
      {"no bytes",
       Doc(Element(kGroups, {R"(<segment number="1">i@x</segment>)"})),
       {},
       NZB::Failure::NoBytes},
      {"no closing quote of bytes",
       Doc(Element(kGroups, {R"(<segment number="1" bytes="1>i@x</segment>)"})),
       {},
       NZB::Failure::NoBytesClosingQuote},
      {"ends with its </file> line", Lines(Element(kGroups, {kSeg1})), {}, NZB::Failure::PrematureEnd},
      {"ends inside the groups",
       Lines({kFile, "<groups>", "<group>a</group>", "<group>b</group>"}),
       {},
       NZB::Failure::PrematureEnd},
      {"ends inside the segments",
       Lines({kFile, "<groups>", "<group>a</group>", "</groups>", kSeg1}),
       {},
       NZB::Failure::PrematureEnd},
      {"no segments", Doc(Element(kGroups, {})), {}, NZB::Failure::NoSegments},
  };
}

// Each case is read whole and in pieces of 1 and 3 bytes, so a reader that depends on how its
// input is split fails at least one of the runs.
TEST(NZBReader, ReadsEachFixtureAsTheImportDoes) {
  for (const Case& c : Cases()) {
    // Whole, and handed over in pieces so small that line ends (CR LF too) fall across them.
    for (size_t piece : {size_t{0}, size_t{1}, size_t{3}}) {
      SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
      size_t at = 0;
      // The second constructor pulls text through the callback, which appends the next piece on
      // each call, and is told the document's total length.
      NZB::Reader reader = piece == 0 ? NZB::Reader(c.text)
                                      : NZB::Reader(
                                            [&](std::string& out) {
                                              // std::min holds substr's start at the text's size
                                              // once at has run past the end, where substr would
                                              // throw, and the call then appends nothing. For an
                                              // 8-byte text in pieces of 3, the calls start at 0,
                                              // 3 and 6, and from 9 on they add nothing.
                                              out += c.text.substr(std::min(at, c.text.size()), piece);
                                              at += piece;
                                            },
                                            static_cast<int64_t>(c.text.size()));
      std::vector<Expected> got;
      NZB::Element e;
      while (reader.Next(e)) got.push_back({e.subject, e.groups, e.parts, e.totalParts, e.totalBytes});
      EXPECT_EQ(reader.GetFailure(), c.failure) << NZB::FailureText(reader.GetFailure());
      // Failing cases only check the failure; the elements read before it are not compared.
      if (c.failure != NZB::Failure::None) continue;
      // A clean read consumes the whole text, so Position reaches Length.
      EXPECT_EQ(reader.Position(), reader.Length());
      // This is ASSERT rather than EXPECT, so the loop below never indexes past either vector.
      ASSERT_EQ(got.size(), c.elements.size());
      for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].subject, c.elements[i].subject);
        EXPECT_EQ(got[i].groups, c.elements[i].groups);
        EXPECT_EQ(got[i].parts, c.elements[i].parts);
        EXPECT_EQ(got[i].totalParts, c.elements[i].totalParts);
        EXPECT_EQ(got[i].totalBytes, c.elements[i].totalBytes);
      }
    }
  }
}

TEST(NZBReader, FindGroupTakesEveryGroupOnTheLine) {
  // The tag's case is ignored, &amp; is decoded, and an empty group is dropped before the rest are
  // joined by commas.
  EXPECT_EQ(NZB::FindGroup("<group>a</group><GROUP>b&amp;c</GROUP><group></group>"), "a,b&c");
  EXPECT_EQ(NZB::FindGroup("no groups here"), "");
  // A group with no closing tag runs to the end of the line.
  EXPECT_EQ(NZB::FindGroup("<group>unclosed"), "unclosed");
}

TEST(NZBParts, EntriesReadBackExactlyWhateverTheMessageIdHolds) {
  const std::vector<NZBParts::Segment> segments = {
      {1, "384000", "part1of50.abc@news.example"},
      {2, "0123", "with-dashes-in-it@x"},
      {3, "1-2", "comma,inside@x"},
      {-4, "%25", "percent%2Cliteral@x"},
      {5, "", ""},
  };
  std::string parts;
  // AppendEntry escapes what it writes, so Read gives back the same numbers, byte texts and
  // message-ids, including a negative number and empty fields.
  for (const auto& s : segments) NZBParts::AppendEntry(parts, s.number, s.bytes, s.messageID);
  EXPECT_EQ(NZBParts::Read(parts), segments);
  // Entries written by the traditional form read the same.
  EXPECT_EQ(NZBParts::Read("7-384000-a-b@x,8-1-c@x"),
            (std::vector<NZBParts::Segment>{{7, "384000", "a-b@x"}, {8, "1", "c@x"}}));
  EXPECT_TRUE(NZBParts::Read("").empty());
  // Text with no dash holds no entry.
  EXPECT_TRUE(NZBParts::Read("no-dash").empty());
}

}  // namespace
