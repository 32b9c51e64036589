// XML escapes of NZB texts, unique NZB file names and the paths handed to par2 and unrar.
#include "toolkit/CodeNames.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "ToolkitTestSupport.h"

namespace {

using toolkit_test::ModuleTest;

TEST(CodeNamesTest, RemoveXMLEscapeSequences) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a &amp; b", "a & b"},
      {"&lt;x&gt; &apos;q&apos; &quot;d&quot;", "<x> 'q' \"d\""},
      {"&#38;&#60;&#62;&#39;&#34;", "&<>'\""},
      {"&#x26;&#x3C;&#x3E;&#x27;&#x22;", "&<>'\""},
      {"&#x3c; &LT; &Amp;", "< < &"},
      {"&amp;lt;", "<"},
      {"&amp;amp;", "&amp;"},
      {"&copy; &#169; &#x3d;", "&copy; &#169; &#x3d;"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(Code::RemoveXMLEscapeSequences(in), out) << in;
}

TEST_F(ModuleTest, FixNZBFilenameNumbersDuplicates) {
  std::set<std::string> stored;
  auto isStored = [&](const std::string& n) { return stored.count(n) > 0; };
  Code::UnknownNZBFileNo = 0;
  std::vector<std::string> got;
  for (int i = 0; i < 3; ++i) {
    got.push_back(Code::FixNZBFilename("my 'set'|.nzb", isStored));
    stored.insert(got.back());
  }
  EXPECT_EQ(got, (std::vector<std::string>{"my set.nzb", "my set.nzb.Tibbex-DUPE0001",
                                           "my set.nzb.Tibbex-DUPE0002"}));
  // A suffixed name is not looked up again.
  stored.insert("x.nzb");
  stored.insert("x.nzb.Tibbex-DUPE0003");
  EXPECT_EQ(Code::FixNZBFilename("x.nzb", isStored), "x.nzb.Tibbex-DUPE0003");
  Code::UnknownNZBFileNo = 12344;
  EXPECT_EQ(Code::FixNZBFilename("x.nzb", isStored), "x.nzb.Tibbex-DUPE12345");
  // Names are cleaned for the file system first, and never end up empty.
  EXPECT_EQ(Code::FixNZBFilename("../../a/b.nzb", {}), "ab.nzb");
  EXPECT_EQ(Code::FixNZBFilename("[]", {}), "_");
}

// Which copy of a name listed more than once a name is: the suffix FixNZBFilename gives, at its end only.
TEST(CodeNamesTest, NZBDupeSuffix) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"clip.avi", ""},
      {"clip.avi.Tibbex-DUPE0002", ".Tibbex-DUPE0002"},
      {"4f1c9e07.avi.Tibbex-DUPE0001", ".Tibbex-DUPE0001"},
      {"x.nzb.Tibbex-DUPE12345", ".Tibbex-DUPE12345"},
      {"x.Tibbex-DUPE0001.rar", ""},
      {"x.Tibbex-DUPE001", ""},
      {"x.Tibbex-DUPE00a1", ""},
      {"x.Tibbex-DUPE0001.Tibbex-DUPE0003", ".Tibbex-DUPE0003"},
  };
  for (const auto& [name, suffix] : cases) EXPECT_EQ(Code::NZBDupeSuffix(name), suffix) << name;
}

TEST(CodeNamesTest, FixedPathsArePosixAbsolute) {
  EXPECT_EQ(Code::GetFixedPath("/Users/me/Downloads/set.par2"), "/Users/me/Downloads/set.par2");
  EXPECT_EQ(Code::GetFixedPath2("/Users/me/Downloads/set.par2"), "/Users/me/Downloads/set.par2");
  EXPECT_EQ(Code::GetFixedPath("/a/./b/../c/it's $x.rar"), "/a/c/it's $x.rar");
  std::string rel = Code::GetFixedPath("rel.par2");
  EXPECT_EQ(rel.front(), '/');
  EXPECT_EQ(rel.substr(rel.size() - 9), "/rel.par2");
}

}  // namespace
