#include "framework/Desktop.h"

#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "support/TestApp.h"

namespace {

using fw::Desktop;

// Nothing is ever launched: the launcher only records what would have been opened.
class DesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // SetLauncher returns the launcher it replaces. The lambda captures this so that addresses
    // land in this fixture's vector, and returning true reports a successful start.
    previous_ = Desktop::SetLauncher([this](const std::string& url) {
      launched.push_back(url);
      return true;
    });
  }
  // Restoring here keeps the recording lambda, which holds this, from being called after the
  // fixture is gone.
  void TearDown() override { Desktop::SetLauncher(previous_); }

  std::vector<std::string> launched;

 private:
  Desktop::Launcher previous_;
};

struct UrlCase {
  const char* name;
  std::string url;
  bool opened;
  // Set only when Desktop rewrites the address, as with the lower-cased scheme.
  std::string launchedAs = "";  // "" when the address goes out as given
  // Gives GoogleTest the case name to print in failure messages.
  friend void PrintTo(const UrlCase& c, std::ostream* os) { *os << c.name; }
};

class DesktopUrlTest : public DesktopTest, public ::testing::WithParamInterface<UrlCase> {};

TEST_P(DesktopUrlTest, OpensOnlyWebAddresses) {
  const auto& c = GetParam();
  EXPECT_EQ(Desktop::ShowURL(c.url), c.opened);
  if (c.opened) {
    // An accepted address is launched exactly once.
    EXPECT_EQ(launched, std::vector<std::string>{c.launchedAs.empty() ? c.url : c.launchedAs});
  } else {
    EXPECT_TRUE(launched.empty());
  }
}

// Only http and https addresses with a host are opened. Whitespace anywhere, including a leading
// space or a newline, refuses the address. The name lambda turns each case name into a test name,
// so names must be valid identifiers.
INSTANTIATE_TEST_SUITE_P(Schemes, DesktopUrlTest,
                         ::testing::Values(UrlCase{"Http", "http://www.example.com/msg/news.html", true},
                                           UrlCase{"Https", "https://www.example.com/", true},
                                           UrlCase{"UpperCaseScheme", "HTTPS://www.example.com/", true,
                                                   "https://www.example.com/"},
                                           UrlCase{"File", "file:///etc/passwd", false},
                                           UrlCase{"JavaScript", "javascript:alert(1)", false},
                                           UrlCase{"Mailto", "mailto:someone@example.com", false},
                                           UrlCase{"Ftp", "ftp://www.example.com/", false},
                                           UrlCase{"CustomHandler", "x-scheme-handler://run", false},
                                           UrlCase{"NoScheme", "www.example.com", false},
                                           UrlCase{"NoHost", "http:///path", false},
                                           UrlCase{"Empty", "", false},
                                           UrlCase{"Space", "http://www.example.com/a b", false},
                                           UrlCase{"LeadingSpace", " http://www.example.com/", false},
                                           UrlCase{"NewLine", "http://www.example.com/\nfile:///etc", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DesktopTest, OpenFolderAcceptsOnlyAnExistingAbsoluteFolder) {
  fw_test::TempFolder folder;
  // A regular file in the folder, used below to check that a path that is not a folder is refused.
  std::ofstream(folder.File("plain.txt")) << "x";

  EXPECT_TRUE(Desktop::OpenFolder(folder.Path()));
  ASSERT_EQ(launched.size(), 1u);
  // The absolute path begins with '/', so the address has three slashes after "file:".
  EXPECT_EQ(launched[0], "file://" + folder.Path());

  launched.clear();
  EXPECT_FALSE(Desktop::OpenFolder(folder.File("plain.txt")));
  EXPECT_FALSE(Desktop::OpenFolder(folder.File("missing")));
  EXPECT_FALSE(Desktop::OpenFolder("relative/folder"));
  EXPECT_FALSE(Desktop::OpenFolder(""));
  EXPECT_TRUE(launched.empty());
}

TEST_F(DesktopTest, WhenNothingCanBeStartedAMessageShowsWhatWasToBeOpened) {
  fw_test::EnsureApp();
  fw_test::MessageBoxRecorder boxes;
  fw_test::TempFolder folder;
  // The replaced launcher is discarded; TearDown still restores the one saved in SetUp.
  Desktop::SetLauncher([](const std::string&) { return false; });
  EXPECT_FALSE(Desktop::ShowURL("https://www.example.com/help.html?x=1"));
  EXPECT_FALSE(Desktop::OpenFolder(folder.Path()));
  // A refused address is not an opening that failed: nothing is said.
  EXPECT_FALSE(Desktop::ShowURL("file:///etc/passwd"));
  // One message per failed opening, in order; the refused file address adds none.
  EXPECT_EQ(boxes.Texts(),
            (std::vector<std::string>{
                "No web browser could be started. Open this address yourself: "
                "https://www.example.com/help.html?x=1",
                "No file manager could be started. Open this folder yourself: " + folder.Path()}));
}

}  // namespace
