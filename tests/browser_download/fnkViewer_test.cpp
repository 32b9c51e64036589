// The picture viewer: its fitting rules, reading pictures by extension (broken and hostile files
// included), and its session against the fake news server: a picture already on disk as its post's, two
// posts of one name, the same session, another newsgroup, another server, an article refused, damaged,
// another post's or gone from the server, and rows left behind for another pick in the browser.
#include "browser_download/fnkViewer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QMainWindow>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>
#include <tuple>

#include "app/CodeDatabase.h"
#include "app/CodeGlobals.h"
#include "app/CodeWindowMethods.h"
#include "browser/Fennick.h"
#include "browser/FennickHandOffs.h"
#include "browser/FileRows.h"
#include "browser_download/DownloaderTestSupport.h"
#include "framework/Clock.h"
#include "framework/Date.h"
#include "framework/ListBox.h"
#include "framework/ProgressBar.h"
#include "framework/StaticText.h"
#include "framework/Text.h"
#include "framework/Thread.h"
#include "framework/Timer.h"
#include "news/HeaderAnalysis.h"
#include "news/KeptFileTestSupport.h"
#include "news/ScanProfile.h"
#include "support/CaptionFit.h"
#include "support/FakeNewsServer.h"
#include "support/GuiDriver.h"
#include "support/Pictures.h"
#include "support/TestApp.h"
#include "toolkit/CodeModule.h"

namespace {

using download_test::Enc;
using download_test::MakePost;
using download_test::Post;

// What the viewer says of a picture the server no longer has (423, 430).
constexpr const char* kNoLongerThere = "No longer on the server. Renumbered? Reset This Group, then scan.";

// A yEnc single part with one data byte changed: its checksum no longer matches.
std::string Damaged(std::string article) {
  size_t at = article.find('\n', article.find("=ypart")) + 5;
  while (!std::isalpha(static_cast<unsigned char>(article[at])) || article[at - 1] == '=') ++at;
  article[at] = article[at] == 'A' ? 'B' : 'A';
  return article;
}

TEST(ViewerFit, FollowsTheFourCases) {
  struct Case {
    int w, h, x, y, dw, dh;
  };
  // A 306 by 263 canvas, as the window is laid out.
  const Case cases[] = {
      {200, 100, 53, 81, 200, 100},   // smaller: unscaled, centred
      {306, 263, 6, 5, 294, 253},     // the canvas's own size counts as tall
      {306, 100, 5, 83, 296, 96},     // wide
      {1000, 1000, 26, 5, 253, 253},  // larger, then fitted to the height
      {600, 530, 5, 1, 296, 261},     // larger: the width-fitted height still fits the canvas
      {100, 400, 121, 5, 63, 253},    // tall
  };
  for (const Case& c : cases) {
    const fw::Canvas::Placement at = fnkViewer::SizePicture(c.w, c.h, 306, 263);
    EXPECT_EQ(at.left, c.x) << c.w << "x" << c.h;
    EXPECT_EQ(at.top, c.y) << c.w << "x" << c.h;
    EXPECT_EQ(at.width, c.dw) << c.w << "x" << c.h;
    EXPECT_EQ(at.height, c.dh) << c.w << "x" << c.h;
  }
}

class ViewerTest : public app_test::SuiteTest {
 protected:
  void SetUp() override {
    SuiteTest::SetUp();
    app->Event_Open();
    fnkViewer::RegisterWindowMethods();
    server = std::make_unique<fw_test::FakeNewsServer>();
    server->AddGroup("alt.binaries.test", 100, 1, 100);
    server->AddGroup("alt.binaries.other", 100, 1, 100);
  }
  void TearDown() override {
    fw::SetClock(nullptr);
    Code::UnregisterWindowMethod(kShowPictureMethod);
    Code::UnregisterWindowMethod(kLeaveRowMethod);
    SuiteTest::TearDown();
    server.reset();
  }

  // The browser's list holds exactly these one-part JPEG posts, as its loader lists them.
  static void ListPictures(fw::ListBox& list, std::initializer_list<const Post*> posts) {
    list.DeleteAllRows();
    for (const Post* p : posts) {
      list.AddRow({"JPEG", "100", "   0.1", "2026-01-01 00:00:00", p->filename, "poster", "New"});
      list.SetCell(list.LastIndex(), 97, "1");
      list.SetCell(list.LastIndex(), 98, "jpg");
      list.SetCell(list.LastIndex(), 99, std::to_string(p->filesID));
    }
  }

  // The browser, open on the test server's group, with the viewer on.
  Fennick& BrowserWithTheViewerOn() {
    Fennick& browser = Fennick::Get();
    browser.Show();
    EXPECT_TRUE(fw_test::RunUntilIdle());
    Code::ViewerOn = true;  // after the opening, which reads the stored setting
    browser.TheServerID = 1;
    browser.TheServerURL = "127.0.0.1";
    browser.TheServerPort = server->Port();
    browser.TheGroupID = 1;
    browser.TheGroupName = browser.TheGroupGroupname = "alt.binaries.test";
    browser.fDownloads = fw::FolderItem::FromAbsolutePath(Downloads());
    return browser;
  }

  // The test server as server 1, with newsgroup 1 "Test" and `more` (name and group name, numbered from 2),
  // where the browser opens.
  void StoreServer(const std::vector<std::pair<std::string, std::string>>& more = {}) {
    auto db = Open();
    ASSERT_TRUE(
        db->Execute("Insert into Servers (ID, Name, URL, Username, Password, Port) values (1, 'Test', "
                    "'127.0.0.1', '', '', ?)",
                    {int64_t{server->Port()}}));
    std::vector<std::pair<std::string, std::string>> groups = {{"Test", "alt.binaries.test"}};
    groups.insert(groups.end(), more.begin(), more.end());
    for (size_t i = 0; i < groups.size(); ++i)
      ASSERT_TRUE(
          db->Execute("Insert into Newsgroups (ID, Name, Groupname, ServersID, BlobTop, BlobBottom) values "
                      "(?, ?, ?, 1, 0, 0)",
                      {static_cast<int64_t>(i + 1), groups[i].first, groups[i].second}));
    ASSERT_TRUE(db->Execute("Update Settings_Fennick Set FirstRun='False', ServersID=1"));
  }

  std::string Downloads(const std::string& name = "") {
    return folder->File("Fennick Downloads") + (name.empty() ? "" : "/" + name);
  }
  void Write(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }

  // A one-part picture on the server and its Files row.
  Post Publish(const std::string& name, const std::string& bytes, Enc enc, int64_t number,
               int64_t groupID = 1, fw_test::FakeNewsServer* on = nullptr) {
    Post p = MakePost(name, bytes, enc, 1, number);
    (on ? on : server.get())->AddArticle(p.numbers[0], p.articles[0]);
    auto db = Open();
    p.filesID = download_test::InsertFilesRow(*db, p, groupID);
    return p;
  }

  // What the browser's picture hand-off does.
  fnkViewer& Show(const Post& p, int64_t serverID = 1, int64_t groupID = 1,
                  const std::string& group = "alt.binaries.test", fw_test::FakeNewsServer* on = nullptr) {
    const fnkViewerPicture pic = download_test::ViewerPicture(p, (on ? on : server.get())->Port(),
                                                              Downloads(), serverID, groupID, group);
    Code::CallWindowMethod<ShowPictureMethod>(kShowPictureMethod, pic);
    return fnkViewer::Get();
  }
  // Waits for the picture's decoding thread to end.
  bool Shown(fnkViewer& w) {
    bool done = false;
    w.PictureDone = [&done] { done = true; };
    const bool ok = fw_test::RunUntil([&] { return done; }, 20000) &&
                    fw_test::RunUntil([] { return fw::LiveThreadCount() == 0; }, 10000);
    w.PictureDone = nullptr;
    return ok;
  }
  std::vector<std::string> Commands(fw_test::FakeNewsServer& s) {
    std::vector<std::string> out;
    for (const auto& c : s.Commands())
      if (c.rfind("AUTHINFO", 0) != 0) out.push_back(c);
    return out;
  }
  std::string Status(int64_t id) {
    return Column("Select Status from Files where ID=" + std::to_string(id)).at(0);
  }
  // Whether the canvas shows the picture these bytes hold.
  static bool Showing(fnkViewer& w, const std::string& bytes) {
    const fw::Picture& shown = w.cPicture->Picture();
    const fw::Picture wanted = fw::Picture::FromBytes(bytes);
    return !shown.IsNull() && !wanted.IsNull() &&
           shown.Image().convertToFormat(QImage::Format_ARGB32) ==
               wanted.Image().convertToFormat(QImage::Format_ARGB32);
  }

  std::unique_ptr<fw_test::FakeNewsServer> server;
};

TEST_F(ViewerTest, LoadsPicturesByExtensionAndRefusesHostileOnes) {
  const std::string png = fw_test::PictureBytes("png", 40, 30);
  const std::string jpeg = fw_test::PictureBytes("jpeg", 50, 20);
  struct Case {
    const char* name;
    const char* ext;
    std::string bytes;
    int w, h;  // 0 by 0: no picture
  };
  const Case cases[] = {
      {"a.jpg", "JPG", jpeg, 50, 20},
      {"b.gif", "gif", fw_test::GifBytes(7, 5, true), 7, 5},
      {"c.png", "png", png, 40, 30},
      {"d.gif", "gif", png, 40, 30},  // not a GIF inside: read by its content
      {"e.png", "png", png.substr(0, 20), 0, 0},
      {"f.gif", "gif", fw_test::GifDeclaring(65535, 65535), 0, 0},
      {"g.png", "png", "", 0, 0},
  };
  fnkViewer& w = fnkViewer::Get();
  for (const Case& c : cases) {
    Write(Downloads(c.name), c.bytes);
    w.TheExt = c.ext;
    w.TheFilename = c.name;
    w.LoadFile(Downloads(c.name));
    EXPECT_EQ(w.TheImage.Width(), c.w) << c.name;
    EXPECT_EQ(w.TheImage.Height(), c.h) << c.name;
    EXPECT_EQ(w.stStatus->Text(), std::string("Filename: ") + c.name);
  }
  // The first frame of a GIF: its colour is the first of the table.
  w.TheExt = "gif";
  w.LoadFile(Downloads("b.gif"));
  EXPECT_EQ(w.TheImage.Image().pixelColor(0, 0).red(), 255);
  // A truncated JPEG gives what could be read, or nothing; never a crash.
  Write(Downloads("h.jpg"), jpeg.substr(0, jpeg.size() / 2));
  w.TheExt = "jpg";
  w.TheFilename = "h.jpg";
  w.LoadFile(Downloads("h.jpg"));
  EXPECT_LE(w.TheImage.Width(), 50);
  // An empty path changes nothing.
  const fw::Picture before = w.TheImage;
  w.LoadFile("");
  EXPECT_EQ(w.TheImage.Width(), before.Width());
  EXPECT_EQ(w.stStatus->Text(), "Filename: h.jpg");
}

// The group was renumbered: the picture's number holds another post's picture. It is neither saved nor
// shown, the row is not marked, and the status line says what to do.
TEST_F(ViewerTest, AnotherPostsPictureAtThePicturesNumberIsNeverSavedOrShown) {
  const Post p = Publish("beach.png", fw_test::PictureBytes("png", 20, 10), Enc::Yenc, 60);
  Post other = MakePost("other.png", fw_test::PictureBytes("png", 30, 10), Enc::Yenc, 1, 60);
  download_test::SetPoster(other, "Someone Else <else@drovana.test>");
  server->AddArticle(60, other.articles[0]);
  fnkViewer& w = Show(p);
  ASSERT_TRUE(fw_test::RunUntil([&] { return w.State == "article done"; }, 20000)) << w.State;
  EXPECT_EQ(w.stStatus->Text(), "Another post's picture: Reset This Group, then scan.");
  const std::vector<std::string> misfits = fw_test::CaptionMisfits(w);
  EXPECT_TRUE(misfits.empty()) << ::testing::PrintToString(misfits);
  EXPECT_TRUE(download_test::FolderNames(Downloads()).empty());
  EXPECT_EQ(Column("Select Status from Files where ID=" + std::to_string(p.filesID)),
            std::vector<std::string>{"Ready"});
}

// A picture whose subject is longer than the scan stores, cut where it took the name's start, and the group
// renumbered: the same poster's other picture, whose name ends as the kept tail of the row's, holds the
// row's number. The row is known by the name the scan parsed of the whole subject, so that picture is
// neither saved nor shown, while the row's own is.
struct LongSubjectCase {
  std::string name;
  bool otherPost;  // the article at the number is the other picture's
};

void PrintTo(const LongSubjectCase& c, std::ostream* os) { *os << c.name; }

class ViewerLongSubjectTest : public ViewerTest, public ::testing::WithParamInterface<LongSubjectCase> {};

TEST_P(ViewerLongSubjectTest, ANameEndingAsTheRowsIsAnotherPicture) {
  const auto titled = [](Post p) {
    std::string& a = p.articles[0];
    const std::string old = download_test::SubjectOf(a);
    const std::string subject = "\"" + p.filename + "\" yEnc (1/1) [01/20] " + std::string(111, '~');
    a.replace(a.find("Subject: ") + 9, old.size(), subject);
    return p;
  };
  Post own = titled(MakePost("Alpha" + std::string(193, 'f') + ".jpg", fw_test::PictureBytes("jpeg", 20, 10),
                             Enc::Yenc, 1, 60));
  const Post other = titled(MakePost("Omega" + std::string(193, 'f') + ".jpg",
                                     fw_test::PictureBytes("jpeg", 30, 10), Enc::Yenc, 1, 60));
  const std::string subject = download_test::SubjectOf(own.articles[0]);
  ASSERT_GT(subject.size(), kStoredSubjectBytes);
  // What the scan keeps of it starts within the name.
  ASSERT_GT(subject.find(".jpg"), subject.size() - kStoredSubjectBytes);
  ASSERT_LT(subject.find("ffff"), subject.size() - kStoredSubjectBytes);
  {
    auto db = Open();
    ASSERT_TRUE(db->Begin());
    HeaderAnalysis scan(*db, ScanProfile::Fennick(), 1);
    ASSERT_TRUE(scan.AddLine("60\t" + subject + "\t" + own.poster +
                             "\tSun, 04 Jan 2026 10:11:12 +0000\t<60@drovana.test>\t\t" +
                             std::to_string(own.articles[0].size()) + "\t100"));
    ASSERT_TRUE(scan.Finish()) << scan.Error();
    ASSERT_TRUE(db->Commit());
    ASSERT_EQ(scan.Rows().size(), 1u);
    own.filesID = scan.Rows()[0].id;
  }
  server->AddArticle(60, (GetParam().otherPost ? other : own).articles[0]);
  fnkViewer& w = Show(own);
  if (GetParam().otherPost) {
    ASSERT_TRUE(fw_test::RunUntil([&] { return w.State == "article done"; }, 20000)) << w.State;
    EXPECT_EQ(w.stStatus->Text(), "Another post's picture: Reset This Group, then scan.");
    EXPECT_TRUE(w.cPicture->Picture().IsNull());
    EXPECT_TRUE(download_test::FolderNames(Downloads()).empty());
    EXPECT_EQ(Status(own.filesID), "New");
  } else {
    ASSERT_TRUE(Shown(w));
    EXPECT_TRUE(Showing(w, own.content));
    EXPECT_EQ(download_test::FolderNames(Downloads()), std::vector<std::string>{own.filename});
  }
  ASSERT_TRUE(fw_test::RunUntil([] { return fw::LiveThreadCount() == 0; }));
}

INSTANTIATE_TEST_SUITE_P(Viewer, ViewerLongSubjectTest,
                         ::testing::Values(LongSubjectCase{"AnotherPictureOfTheSamePoster", true},
                                           LongSubjectCase{"ItsOwnPicture", false}),
                         [](const ::testing::TestParamInfo<LongSubjectCase>& info) {
                           return info.param.name;
                         });

// Two posts of one name, beach.jpg by two posters, as picture groups often have them: each shows its own
// picture, fetched once and saved beside the other's file (or the user's) and never over it, and then from
// the file the suite's record knows as its own.
struct SameNameCase {
  std::string name;
  // Files in the downloads folder before the viewer runs: "A" and "B" stand for the two posts' pictures,
  // downloaded before by the newsgroup downloader (which keeps no records); other bytes are the user's.
  std::vector<std::pair<std::string, std::string>> before;
  std::string aName, bName;  // where each post's picture ends
};

void PrintTo(const SameNameCase& c, std::ostream* os) { *os << c.name; }

class ViewerSameNameTest : public ViewerTest, public ::testing::WithParamInterface<SameNameCase> {};

TEST_P(ViewerSameNameTest, EachPostShowsItsOwnPicture) {
  const SameNameCase& c = GetParam();
  const Post a = Publish("beach.jpg", fw_test::PictureBytes("jpeg", 40, 20), Enc::Yenc, 50);
  Post b = MakePost("beach.jpg", fw_test::PictureBytes("jpeg", 44, 22), Enc::Yenc, 1, 51);
  download_test::SetPoster(b, "Someone Else <else@drovana.test>");
  server->AddArticle(b.numbers[0], b.articles[0]);
  {
    auto db = Open();
    b.filesID = download_test::InsertFilesRow(*db, b, 1);
  }
  std::vector<std::string> names;
  for (const auto& [name, bytes] : c.before) {
    Write(Downloads(name), bytes == "A" ? a.content : bytes == "B" ? b.content : bytes);
    names.push_back(name);
  }
  for (const std::string& name : {c.aName, c.bName})
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  std::sort(names.begin(), names.end());

  fnkViewer& w = Show(a);
  ASSERT_TRUE(Shown(w));
  EXPECT_TRUE(Showing(w, a.content));
  EXPECT_EQ(w.stStatus->Text(), "Filename: " + c.aName);
  Show(b);
  ASSERT_TRUE(Shown(w));
  EXPECT_TRUE(Showing(w, b.content));
  EXPECT_EQ(w.stStatus->Text(), "Filename: " + c.bName);
  EXPECT_EQ(Commands(*server),
            (std::vector<std::string>{"GROUP alt.binaries.test", "ARTICLE 50", "ARTICLE 51"}));
  EXPECT_EQ(download_test::FolderNames(Downloads()), names);
  EXPECT_EQ(fw_test::ReadFileBytes(Downloads(c.aName)), a.content);
  EXPECT_EQ(fw_test::ReadFileBytes(Downloads(c.bName)), b.content);
  for (const auto& [name, bytes] : c.before)
    if (bytes != "A" && bytes != "B") EXPECT_EQ(fw_test::ReadFileBytes(Downloads(name)), bytes) << name;
  EXPECT_EQ(Status(a.filesID), "Downloaded");
  EXPECT_EQ(Status(b.filesID), "Downloaded");

  // Selected again: each from its own file, without a word to the server.
  server->ClearCommands();
  Show(a);
  EXPECT_TRUE(Showing(w, a.content));
  EXPECT_EQ(w.stStatus->Text(), "Filename: " + c.aName);
  Show(b);
  EXPECT_TRUE(Showing(w, b.content));
  EXPECT_EQ(w.stStatus->Text(), "Filename: " + c.bName);
  Show(a);
  EXPECT_TRUE(Showing(w, a.content));
  EXPECT_TRUE(server->Commands().empty());
}

INSTANTIATE_TEST_SUITE_P(Viewer, ViewerSameNameTest,
                         ::testing::Values(SameNameCase{"NothingOnDisk", {}, "beach.jpg", "beach (2).jpg"},
                                           SameNameCase{"BothDownloadedBefore",
                                                        {{"beach.jpg", "A"}, {"beach (2).jpg", "B"}},
                                                        "beach.jpg",
                                                        "beach (2).jpg"},
                                           SameNameCase{"TheUsersFileUnderTheName",
                                                        {{"beach.jpg", "the user's own beach"}},
                                                        "beach (2).jpg",
                                                        "beach (3).jpg"}),
                         [](const ::testing::TestParamInfo<SameNameCase>& info) { return info.param.name; });

// Whatever brings no picture for the row selected leaves no picture on the canvas: the one shown before is
// not this row's.
struct NoPictureCase {
  std::string name;
  std::string reply;   // the server's answer to the article command; "" for the article at the number
  bool otherPost;      // the article at the number is another poster's
  bool damaged;        // the article is the row's, damaged
  std::string status;  // what the status line then says
};

void PrintTo(const NoPictureCase& c, std::ostream* os) { *os << c.name; }

class ViewerNoPictureTest : public ViewerTest, public ::testing::WithParamInterface<NoPictureCase> {};

TEST_P(ViewerNoPictureTest, ClearsTheCanvas) {
  const NoPictureCase& c = GetParam();
  const Post shown = Publish("shown.png", fw_test::PictureBytes("png", 20, 10), Enc::Yenc, 50);
  Post next = MakePost("next.png", fw_test::PictureBytes("png", 30, 10), Enc::Yenc, 1, 60);
  {
    auto db = Open();
    next.filesID = download_test::InsertFilesRow(*db, next, 1);
  }
  if (c.otherPost) {
    Post other = MakePost("other.png", fw_test::PictureBytes("png", 25, 10), Enc::Yenc, 1, 60);
    download_test::SetPoster(other, "Someone Else <else@drovana.test>");
    server->AddArticle(60, other.articles[0]);
  } else if (c.damaged) {
    server->AddArticle(60, Damaged(next.articles[0]));
  } else if (!c.reply.empty()) {
    server->SetOverride([reply = c.reply](const std::string& line) -> std::optional<std::string> {
      if (line == "ARTICLE 60") return reply;
      return std::nullopt;
    });
  }
  fnkViewer& w = Show(shown);
  ASSERT_TRUE(Shown(w));
  ASSERT_TRUE(Showing(w, shown.content));
  Show(next);
  ASSERT_TRUE(fw_test::RunUntil([&] { return w.stStatus->Text() == c.status; }, 20000)) << w.stStatus->Text();
  EXPECT_TRUE(w.cPicture->Picture().IsNull());
  EXPECT_TRUE(w.TheImage.IsNull());
  EXPECT_EQ(Status(next.filesID), "Ready");
  const std::vector<std::string> misfits = fw_test::CaptionMisfits(w);
  EXPECT_TRUE(misfits.empty()) << ::testing::PrintToString(misfits);
  ASSERT_TRUE(fw_test::RunUntil([] { return fw::LiveThreadCount() == 0; }));
}

INSTANTIATE_TEST_SUITE_P(
    Viewer, ViewerNoPictureTest,
    ::testing::Values(
        NoPictureCase{"AnotherPostsArticle", "", true, false,
                      "Another post's picture: Reset This Group, then scan."},
        NoPictureCase{"NoSuchArticleNumber", "", false, false, kNoLongerThere},
        NoPictureCase{"NoSuchArticle", "430 No Such Article Found", false, false, kNoLongerThere},
        NoPictureCase{"RefusedArticle", "403 Archive temporarily offline", false, false,
                      "Error receiving article: 403"},
        NoPictureCase{"DamagedArticle", "", false, true, "Could not decode next.png (checksum mismatch)."}),
    [](const ::testing::TestParamInfo<NoPictureCase>& info) { return info.param.name; });

// The server answers that it no longer has the picture: it says so, and not that the server is silent, and
// the picture is not asked for again, however long the row stays selected, until the user selects it again.
struct GoneCase {
  std::string name;
  std::string reply;  // "" for the server's own answer to a number it has no article at (423)
};

void PrintTo(const GoneCase& c, std::ostream* os) { *os << c.name; }

class ViewerGoneTest : public ViewerTest, public ::testing::WithParamInterface<GoneCase> {};

TEST_P(ViewerGoneTest, ItIsToldAndAskedForOnlyWhenSelectedAgain) {
  const GoneCase& c = GetParam();
  fw_test::ManualTime time;
  Post a = MakePost("gone.png", fw_test::PictureBytes("png", 23, 13), Enc::Yenc, 1, 77);
  {
    auto db = Open();
    a.filesID = download_test::InsertFilesRow(*db, a, 1);
  }
  if (!c.reply.empty())
    server->SetOverride([reply = c.reply](const std::string& line) -> std::optional<std::string> {
      if (line == "ARTICLE 77") return reply;
      return std::nullopt;
    });
  fnkViewer& w = Show(a);
  ASSERT_TRUE(fw_test::RunUntil([&] { return w.stStatus->Text() == kNoLongerThere; })) << w.stStatus->Text();
  EXPECT_EQ(w.TheTimer->GetMode(), fw::Timer::ModeOff);
  // Past the watchdog's minute: no word of silence, no new connection, nothing asked.
  time.Advance(31000);
  EXPECT_EQ(w.stStatus->Text(), kNoLongerThere);
  time.Advance(30000);
  EXPECT_EQ(w.stStatus->Text(), kNoLongerThere);
  EXPECT_EQ(server->Connections(), 1);
  EXPECT_EQ(Status(a.filesID), "Ready");
  EXPECT_TRUE(download_test::FolderNames(Downloads()).empty());

  // Selected again: asked again on the same connection, and the commands the server took say nothing was
  // asked in between.
  Show(a);
  ASSERT_TRUE(server->WaitForCommands(3, std::chrono::seconds(10)));
  ASSERT_TRUE(fw_test::RunUntil([&] { return w.stStatus->Text() == kNoLongerThere; })) << w.stStatus->Text();
  EXPECT_EQ(Commands(*server),
            (std::vector<std::string>{"GROUP alt.binaries.test", "ARTICLE 77", "ARTICLE 77"}));
  EXPECT_EQ(server->Connections(), 1);
}

INSTANTIATE_TEST_SUITE_P(Viewer, ViewerGoneTest,
                         ::testing::Values(GoneCase{"NoSuchArticleNumber", ""},
                                           GoneCase{"NoSuchArticle", "430 No Such Article Found"}),
                         [](const ::testing::TestParamInfo<GoneCase>& info) { return info.param.name; });

TEST_F(ViewerTest, FetchesOnOneSessionAndSelectsOtherGroupsOnIt) {
  const Post a = Publish("one.png", fw_test::PictureBytes("png", 20, 10), Enc::Yenc, 10);
  const Post b = Publish("two.jpg", fw_test::PictureBytes("jpeg", 30, 10), Enc::UU, 11);
  const Post c = Publish("three.gif", fw_test::GifBytes(9, 9), Enc::Base64, 12, 2);

  fnkViewer& w = Show(a);
  ASSERT_TRUE(Shown(w));
  EXPECT_EQ(w.TheImage.Width(), 20);
  EXPECT_EQ(w.stStatus->Text(), "Filename: one.png");
  EXPECT_EQ(Status(a.filesID), "Downloaded");
  // The browser came to the front and took the row to mark.
  EXPECT_TRUE(fw::Single<Fennick>::IsOpen());
  EXPECT_EQ(Code::ReaderUpdateFilesID, 0);
  EXPECT_EQ(download_test::FolderNames(Downloads()), std::vector<std::string>{"one.png"});
  EXPECT_EQ(Commands(*server), (std::vector<std::string>{"GROUP alt.binaries.test", "ARTICLE 10"}));
  EXPECT_FALSE(w.TheTimer->GetMode() != fw::Timer::ModeOff);

  server->ClearCommands();
  Show(b);
  ASSERT_TRUE(Shown(w));
  EXPECT_EQ(w.TheImage.Width(), 30);
  EXPECT_EQ(Commands(*server), std::vector<std::string>{"ARTICLE 11"});

  server->ClearCommands();
  Show(c, 1, 2, "alt.binaries.other");
  ASSERT_TRUE(Shown(w));
  EXPECT_EQ(w.TheImage.Width(), 9);
  EXPECT_EQ(Commands(*server), (std::vector<std::string>{"GROUP alt.binaries.other", "ARTICLE 12"}));
  EXPECT_EQ(server->Connections(), 1);
  EXPECT_EQ(Status(c.filesID), "Downloaded");

  // Shown again: from disk, without a word to the server.
  server->ClearCommands();
  Show(a);
  EXPECT_EQ(w.TheImage.Width(), 20);
  EXPECT_TRUE(server->Commands().empty());
}

// The browser asks for a picture and takes the keyboard back once it shows; the viewer is not left
// behind it.
TEST_F(ViewerTest, TheViewerStaysAboveTheBrowserThatAskedForIt) {
  Fennick& browser = Fennick::Get();
  browser.Show();
  const Post a = Publish("one.png", fw_test::PictureBytes("png", 20, 10), Enc::Yenc, 10);
  fnkViewer& w = Show(a);
  ASSERT_TRUE(Shown(w));
  EXPECT_TRUE(w.Visible());
  ASSERT_NE(w.Widget()->windowHandle(), nullptr);
  EXPECT_EQ(w.Widget()->windowHandle()->transientParent(), browser.Widget()->windowHandle());
  // X tells a window manager of a transient parent only for a window of a dialog's type; the real
  // stacking is read through X in the tests run on an X display.
  EXPECT_EQ(w.Widget()->windowHandle()->type(), Qt::Dialog);
  EXPECT_TRUE(fw_test::RunUntil([&] { return QApplication::activeWindow() == browser.Widget(); }, 2000));
}

// The viewer leaves the keyboard in the browser, so the browser is never activated again to take the row
// of the picture it shows: the row says "Downloaded" at once all the same.
TEST_F(ViewerTest, TheActiveBrowserShowsThePictureDownloadedWithoutBeingActivatedAgain) {
  const Post a = Publish("one.jpg", fw_test::PictureBytes("jpeg", 20, 10), Enc::Yenc, 10);
  const Post b = Publish("two.jpg", fw_test::PictureBytes("jpeg", 30, 10), Enc::Yenc, 11);
  Fennick& browser = Fennick::Get();
  ASSERT_TRUE(fw_test::Activate(browser));
  ASSERT_TRUE(fw_test::RunUntilIdle());
  fw::ListBox& list = *browser.list;
  ListPictures(list, {&a, &b});
  // The viewer is up already (a first showing may take the keyboard where the platform gives it to every
  // new window), and the user is back in the browser.
  fnkViewer& w = Show(a);
  ASSERT_TRUE(Shown(w));
  ASSERT_TRUE(fw_test::Activate(browser));
  // The browser takes the row once its activation has come through.
  ASSERT_TRUE(fw_test::RunUntil([&] { return list.Cell(0, 6) == "Downloaded"; })) << list.Cell(0, 6);

  const fw_test::ActivationChanges activations(browser);
  Show(b);
  ASSERT_TRUE(Shown(w));
  EXPECT_EQ(Status(b.filesID), "Downloaded");
  EXPECT_EQ(list.Cell(1, 6), "Downloaded");
  EXPECT_EQ(Code::ReaderUpdateFilesID, 0);
  EXPECT_EQ(activations.Count(), 0);
  EXPECT_EQ(QApplication::activeWindow(), browser.Widget());
}

// The user picks a picture in the browser with the viewer on; while it is fetched, new files land in the
// list above it (the other browser handing one over, a scan) and the list is sorted. The pick stays on
// its row, and the viewer is asked for nothing more: neither that picture again nor the row now at its
// place.
TEST_F(ViewerTest, RowsComingAboveThePickedPictureAskTheViewerForNothing) {
  const Post a = Publish("one.jpg", fw_test::PictureBytes("jpeg", 20, 10), Enc::Yenc, 10);
  const Post b = Publish("two.jpg", fw_test::PictureBytes("jpeg", 30, 10), Enc::Yenc, 11);
  const Post c = Publish("three.jpg", fw_test::PictureBytes("jpeg", 40, 10), Enc::Yenc, 12);
  const Post d = Publish("four.jpg", fw_test::PictureBytes("jpeg", 50, 10), Enc::Yenc, 13);
  Fennick& browser = BrowserWithTheViewerOn();
  fw::ListBox& list = *browser.list;
  ListPictures(list, {&a, &b});
  const auto picked = [&] {
    return list.ListIndex() >= 0 ? fw::ValInt64(list.Cell(list.ListIndex(), 99)) : int64_t{-1};
  };

  list.SetListIndex(1);
  fnkViewer& w = fnkViewer::Get();
  {
    auto db = Open();
    browser.AddRowFromOrvex(c.filesID, *db);
  }
  browser.Analyzing = true;  // as the scan's analysis inserts its new files
  browser.scan.InsertListRow("JPEG", "100", 100, "2026-01-01 00:00:00", "four.jpg", "poster", "New", 1, "jpg",
                             d.filesID);
  browser.Analyzing = false;
  list.SetSortedColumn(4);
  list.Sort();
  EXPECT_EQ(picked(), b.filesID);
  ASSERT_TRUE(Shown(w));
  EXPECT_EQ(w.TheImage.Width(), 30);
  EXPECT_EQ(w.TheFilesID, b.filesID);
  EXPECT_EQ(picked(), b.filesID);
  EXPECT_EQ(Commands(*server), (std::vector<std::string>{"GROUP alt.binaries.test", "ARTICLE 11"}));
  EXPECT_EQ(download_test::FolderNames(Downloads()), std::vector<std::string>{"two.jpg"});
}

// A picture the viewer saved, touched since (or restored without its time), is known by its bytes: it is
// read again beside the loop, which serves timers meanwhile while the window says what it reads, and then
// shown from its file without a word to the server. A row left behind while it is read asks for nothing.
TEST_F(ViewerTest, ASavedPictureWhoseTimeChangedIsReadBesideTheLoopAndShownFromItsFile) {
  const Post a = Publish("dock.jpg", fw_test::PictureBytes("jpeg", 40, 20), Enc::Yenc, 60);
  const Post b = Publish("dune.jpg", fw_test::PictureBytes("jpeg", 44, 22), Enc::Yenc, 61);
  fnkViewer& w = Show(a);
  ASSERT_TRUE(Shown(w));
  const std::string file = Downloads("dock.jpg");
  const int64_t savedAt = fw_test::ModifiedAt(file);
  ASSERT_TRUE(fw_test::Touch(file));
  ASSERT_TRUE(fw_test::TimeLaterThan(file, savedAt));
  for (const bool leftBehind : {true, false}) {
    SCOPED_TRACE(leftBehind ? "left behind while read" : "read to the end");
    server->ClearCommands();
    std::optional<kept_test::HeldReading> reading(std::in_place);
    Show(a);
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout,
                     [&ticks] { ticks += kept_test::HeldReading::Holding() ? 1 : 0; });
    timer.start(10);
    EXPECT_TRUE(fw_test::RunUntil(
        [&] {
          return w.stStatus->Text() == "Checking dock.jpg..." && kept_test::HeldReading::Holding() &&
                 ticks >= 3;
        },
        60000))
        << w.stStatus->Text() << ", " << ticks << " ticks";
    timer.stop();
    EXPECT_TRUE(w.cPicture->Picture().IsNull());
    if (leftBehind) {
      Show(b);
      ASSERT_TRUE(Shown(w));
      EXPECT_TRUE(fw_test::RunUntil([&] { return !fw_test::OpenHere(file); }));
      EXPECT_TRUE(Showing(w, b.content));
      EXPECT_EQ(Commands(*server), std::vector<std::string>{"ARTICLE 61"});
      continue;
    }
    reading.reset();
    ASSERT_TRUE(fw_test::RunUntil([&] { return Showing(w, a.content); })) << w.stStatus->Text();
    EXPECT_EQ(w.stStatus->Text(), "Filename: dock.jpg");
    EXPECT_TRUE(Commands(*server).empty());
  }
  EXPECT_EQ(download_test::FolderNames(Downloads()), (std::vector<std::string>{"dock.jpg", "dune.jpg"}));
}

// Start Search selects the list's first row; that is not the user's pick, and the viewer is not asked for
// its picture. The picture of the row before is not the selected row's: the viewer leaves it.
TEST_F(ViewerTest, StartingASearchShowsNoPictureOfTheRowItSelects) {
  const Post a = Publish("one.jpg", fw_test::PictureBytes("jpeg", 20, 10), Enc::Yenc, 10);
  const Post b = Publish("two.jpg", fw_test::PictureBytes("jpeg", 30, 10), Enc::Yenc, 11);
  StoreServer();
  Fennick& browser = Fennick::Get();
  browser.Show();
  ASSERT_TRUE(fw_test::RunUntilIdle());
  ASSERT_TRUE(fw_test::Choose(browser.pmGroups, "Test"));
  ASSERT_TRUE(fw_test::RunUntilIdle());
  Code::ViewerOn = true;  // after the opening, which reads the stored setting
  fw::ListBox& list = *browser.list;
  ListPictures(list, {&a, &b});
  list.SetListIndex(1);
  fnkViewer& w = fnkViewer::Get();
  ASSERT_TRUE(Shown(w));
  ASSERT_EQ(w.TheFilesID, b.filesID);

  server->ClearCommands();
  browser.scan.pbStart_Action();
  EXPECT_EQ(list.ListIndex(), 0) << "the search selects the first row";
  EXPECT_EQ(w.TheFilesID, 0);
  EXPECT_TRUE(w.cPicture->Picture().IsNull());
  browser.scan.pbStart_Action();  // stop
  ASSERT_TRUE(fw_test::RunUntil([&] { return !browser.scan.Searching() && fw::LiveThreadCount() == 0; }));
  for (const std::string& c : Commands(*server)) EXPECT_EQ(c.rfind("ARTICLE", 0), std::string::npos) << c;
  EXPECT_EQ(download_test::FolderNames(Downloads()), std::vector<std::string>{"two.jpg"});
}

TEST_F(ViewerTest, AnotherServerClosesTheOldConnectionFirst) {
  fw_test::FakeNewsServer second;
  second.AddGroup("alt.binaries.test", 100, 1, 100);
  const Post a = Publish("one.png", fw_test::PictureBytes("png", 20, 10), Enc::Yenc, 10);
  const Post b = Publish("two.png", fw_test::PictureBytes("png", 25, 10), Enc::Yenc, 20, 1, &second);
  fnkViewer& w = Show(a);
  ASSERT_TRUE(Shown(w));
  Show(b, 2, 1, "alt.binaries.test", &second);
  EXPECT_TRUE(server->WaitForDisconnect(std::chrono::seconds(5)));
  ASSERT_TRUE(Shown(w));
  EXPECT_EQ(w.TheImage.Width(), 25);
  EXPECT_EQ(Commands(second), (std::vector<std::string>{"GROUP alt.binaries.test", "ARTICLE 20"}));
}

// A refused article (a fault of the server's, not an answer that it lacks the article) is reported, then
// asked for again on a new connection a minute after the refusal, until the user picks another picture.
TEST_F(ViewerTest, ARefusedArticleIsAskedForAgainAMinuteLater) {
  fw_test::ManualTime time;
  const Post a = Publish("faulted.png", fw_test::PictureBytes("png", 23, 13), Enc::Yenc, 77);
  server->SetOverride([](const std::string& line) -> std::optional<std::string> {
    if (line == "ARTICLE 77") return "403 Archive temporarily offline";
    return std::nullopt;
  });
  fnkViewer& w = Show(a);
  ASSERT_TRUE(fw_test::RunUntil([&] { return w.stStatus->Text() == "Error receiving article: 403"; }))
      << w.stStatus->Text();
  EXPECT_EQ(w.TheTimer->GetMode(), fw::Timer::ModeMultiple);
  EXPECT_EQ(Status(a.filesID), "Ready");
  EXPECT_TRUE(download_test::FolderNames(Downloads()).empty());
  // A later line the server sends on its own (an idle notice) is not another refused article: the
  // status stays, and the browser the user closed is not brought back.
  if (Fennick* f = fw::Single<Fennick>::Peek()) f->Close();
  // The notice is a sign of life, so the minute counts from it: it comes a second later, and the test
  // goes on once the session has taken it, never before.
  time.Advance(1000);
  server->SendNow("503 connection idle for too long\r\n");
  ASSERT_TRUE(fw_test::RunUntil([&] { return w.Session().Deadline().LastResponse() == fw::Now(); }));
  EXPECT_EQ(w.stStatus->Text(), "Error receiving article: 403");
  EXPECT_FALSE(fw::Single<Fennick>::IsOpen());

  time.Advance(31000);
  EXPECT_NE(w.stStatus->Text().find(". Will try to reconnect in 29 seconds..."), std::string::npos)
      << w.stStatus->Text();
  EXPECT_EQ(server->Connections(), 1);
  server->SetOverride(nullptr);  // the server is well again
  time.Advance(30000);
  ASSERT_TRUE(Shown(w));
  EXPECT_EQ(w.TheImage.Width(), 23);
  EXPECT_EQ(server->Connections(), 2);
  EXPECT_EQ(Commands(*server), (std::vector<std::string>{"GROUP alt.binaries.test", "ARTICLE 77",
                                                         "GROUP alt.binaries.test", "ARTICLE 77"}));
  EXPECT_EQ(Status(a.filesID), "Downloaded");
  EXPECT_EQ(w.TheTimer->GetMode(), fw::Timer::ModeOff);

  // Refused (502), then another picture is picked: the first is not asked for again.
  Post b = MakePost("refused.png", fw_test::PictureBytes("png", 24, 13), Enc::Yenc, 1, 78);
  {
    auto db = Open();
    b.filesID = download_test::InsertFilesRow(*db, b, 1);
  }
  server->SetOverride([](const std::string& line) -> std::optional<std::string> {
    if (line == "ARTICLE 78") return "502 Permission denied";
    return std::nullopt;
  });
  Show(b);
  ASSERT_TRUE(fw_test::RunUntil([&] { return w.stStatus->Text() == "Error receiving article: 502"; }));
  const Post c = Publish("picked.png", fw_test::PictureBytes("png", 25, 13), Enc::Yenc, 79);
  server->ClearCommands();
  Show(c);
  ASSERT_TRUE(Shown(w));
  time.Advance(61000);
  fw_test::RunUntil([] { return false; }, 300);
  EXPECT_EQ(Commands(*server), std::vector<std::string>{"ARTICLE 79"});
  EXPECT_EQ(server->Connections(), 2);
  EXPECT_EQ(w.TheTimer->GetMode(), fw::Timer::ModeOff);
}

// A refused newsgroup is shown and selected again on a new connection a minute later; the picture
// comes once the server has the group.
TEST_F(ViewerTest, ARefusedGroupIsSelectedAgainAMinuteLater) {
  fw_test::ManualTime time;
  const Post a = Publish("late.png", fw_test::PictureBytes("png", 26, 13), Enc::Yenc, 10, 3);
  fnkViewer& w = Show(a, 1, 3, "alt.binaries.late");
  ASSERT_TRUE(fw_test::RunUntil([&] { return w.stStatus->Text().rfind("411", 0) == 0; }))
      << w.stStatus->Text();
  EXPECT_FALSE(w.Session().Stopped());
  EXPECT_FALSE(Code::ServerConnectionErrorOpen);
  time.Advance(30000);
  EXPECT_EQ(server->Connections(), 1);
  server->AddGroup("alt.binaries.late", 100, 1, 100);
  time.Advance(31000);
  ASSERT_TRUE(Shown(w));
  EXPECT_EQ(w.TheImage.Width(), 26);
  EXPECT_EQ(server->Connections(), 2);
  EXPECT_EQ(Commands(*server),
            (std::vector<std::string>{"GROUP alt.binaries.late", "GROUP alt.binaries.late", "ARTICLE 10"}));
}

// Two pictures chosen in one turn of the event loop: the first is left before it was asked for, so only
// the second is fetched, saved and shown.
TEST_F(ViewerTest, OfTwoPicturesChosenAtOnceOnlyTheSecondIsFetched) {
  const Post a = Publish("first.png", fw_test::PictureBytes("png", 21, 11), Enc::Yenc, 10);
  const Post b = Publish("second.png", fw_test::PictureBytes("png", 31, 11), Enc::UU, 11);
  Show(a);
  fnkViewer& w = Show(b);
  ASSERT_TRUE(Shown(w));
  EXPECT_TRUE(Showing(w, b.content));
  EXPECT_EQ(download_test::FolderNames(Downloads()), std::vector<std::string>{"second.png"});
  EXPECT_EQ(fw_test::ReadFileBytes(Downloads("second.png")), b.content);
  EXPECT_EQ(Status(a.filesID), "Ready");
  EXPECT_EQ(Status(b.filesID), "Downloaded");
  EXPECT_EQ(Commands(*server), (std::vector<std::string>{"GROUP alt.binaries.test", "ARTICLE 11"}));
}

// With a stalling server the user picks another row before the picture of the row they left has come.
// From the new pick on, the canvas shows nothing but the selected row's picture and the status line says
// nothing of the row left behind, at every change of either; that row's picture is saved and recorded as
// its own all the same, and is not asked for again.
struct LeftBehindCase {
  std::string name;
  bool halfCome;        // the left row's reply stalls halfway (otherwise before its first byte)
  std::string reply;    // the server's answer to the left row's article command; "" for an article
  bool otherPost;       // that article is another poster's (a renumbered group)
  bool selectedOnDisk;  // the row picked next was fetched before: it shows from its file at once
};

void PrintTo(const LeftBehindCase& c, std::ostream* os) { *os << c.name; }

class ViewerLeftBehindTest : public ViewerTest, public ::testing::WithParamInterface<LeftBehindCase> {};

TEST_P(ViewerLeftBehindTest, OnlyTheSelectedRowsPictureAndTextsShow) {
  const LeftBehindCase& c = GetParam();
  fw_test::ManualTime time;
  const Post before = Publish("before.png", fw_test::PictureBytes("png", 20, 10), Enc::Yenc, 50);
  Post left = MakePost("dock.jpg", fw_test::PictureBytes("jpeg", 40, 20), Enc::Yenc, 1, 60);
  {
    auto db = Open();
    left.filesID = download_test::InsertFilesRow(*db, left, 1);
  }
  const Post picked = Publish("dune.jpg", fw_test::PictureBytes("jpeg", 44, 22), Enc::Yenc, 61);
  std::string leftArticle = left.articles[0];
  if (c.otherPost) {
    Post other = MakePost("other.jpg", fw_test::PictureBytes("jpeg", 30, 30), Enc::Yenc, 1, 60);
    download_test::SetPoster(other, "Someone Else <else@drovana.test>");
    leftArticle = other.articles[0];
  }
  server->AddArticle(60, leftArticle);
  if (!c.reply.empty())
    server->SetOverride([reply = c.reply](const std::string& line) -> std::optional<std::string> {
      if (line == "ARTICLE 60") return reply;
      return std::nullopt;
    });
  fnkViewer& w = fnkViewer::Get();
  std::vector<std::string> commands = {"GROUP alt.binaries.test"};
  if (c.selectedOnDisk) {
    Show(picked);
    ASSERT_TRUE(Shown(w));
    commands.push_back("ARTICLE 61");
  }
  Show(before);
  ASSERT_TRUE(Shown(w));
  ASSERT_TRUE(Showing(w, before.content));

  server->SetDelivery("ARTICLE", {.holdAfterBytes = c.halfCome ? leftArticle.size() / 2 : 0, .times = 1});
  Show(left);
  EXPECT_TRUE(w.cPicture->Picture().IsNull()) << "the picture before stays under the row selected";
  EXPECT_EQ(w.stStatus->Text(), "Requesting post number: 60");
  if (c.halfCome)
    ASSERT_TRUE(fw_test::RunUntil([&] { return w.State == "receiving article"; })) << w.State;
  else
    ASSERT_TRUE(fw_test::RunUntil([&] { return Commands(*server).size() == commands.size() + 2; }));

  // From the pick on, every change of the canvas and of the status line is checked as it happens.
  std::vector<std::string> wrong;
  const auto ofPicked = [](const std::string& text) {
    return text.find("dune.jpg") != std::string::npos || text == "Requesting post number: 61" ||
           text.rfind("Receiving post number 61: ", 0) == 0 || text == "Article received.";
  };
  struct Watch {
    fnkViewer& w;
    ~Watch() {
      w.cPicture->Changed = nullptr;
      w.stStatus->Changed = nullptr;
    }
  } watch{w};
  w.cPicture->Changed = [&] {
    if (!w.cPicture->Picture().IsNull() && !Showing(w, picked.content)) wrong.push_back("another picture");
  };
  w.stStatus->Changed = [&] {
    if (!ofPicked(w.stStatus->Text())) wrong.push_back(w.stStatus->Text());
  };
  Show(picked);
  if (c.selectedOnDisk) {
    EXPECT_TRUE(Showing(w, picked.content));
    EXPECT_EQ(w.stStatus->Text(), "Filename: dune.jpg");
  } else {
    EXPECT_TRUE(w.cPicture->Picture().IsNull());
    EXPECT_EQ(w.stStatus->Text(), "Requesting post number: 61");
  }
  // A tick while the left row's reply stalls: its progress is not the selected row's.
  const std::string said = w.stStatus->Text();
  time.Advance(1000);
  EXPECT_EQ(w.stStatus->Text(), said);

  server->Release();
  const bool saved = c.reply.empty() && !c.otherPost;
  ASSERT_TRUE(fw_test::RunUntil(
      [&] {
        return Showing(w, picked.content) && !w.Session().Busy() && fw::LiveThreadCount() == 0 &&
               (!saved || Status(left.filesID) == "Downloaded");
      },
      20000));
  EXPECT_TRUE(wrong.empty()) << ::testing::PrintToString(wrong);
  EXPECT_EQ(w.stStatus->Text(), "Filename: dune.jpg");
  EXPECT_EQ(Status(picked.filesID), "Downloaded");
  if (saved) {
    EXPECT_EQ(fw_test::ReadFileBytes(Downloads("dock.jpg")), left.content);
  } else {
    EXPECT_FALSE(std::filesystem::exists(Downloads("dock.jpg")));
    EXPECT_EQ(Status(left.filesID), "Ready");
  }
  // Nothing more is asked: the row left behind is asked for when it is selected again.
  EXPECT_EQ(w.TheTimer->GetMode(), fw::Timer::ModeOff);
  commands.insert(commands.end(), {"ARTICLE 50", "ARTICLE 60"});
  if (!c.selectedOnDisk) commands.push_back("ARTICLE 61");
  EXPECT_EQ(Commands(*server), commands);
}

INSTANTIATE_TEST_SUITE_P(
    Viewer, ViewerLeftBehindTest,
    ::testing::Values(LeftBehindCase{"WhileItArrives", true, "", false, false},
                      LeftBehindCase{"BeforeAnyOfItCame", false, "", false, false},
                      LeftBehindCase{"ThePickShownFromItsFile", true, "", false, true},
                      LeftBehindCase{"AnotherPostsArticle", true, "", true, true},
                      LeftBehindCase{"Refused", false, "403 Archive temporarily offline", false, true},
                      LeftBehindCase{"GoneFromTheServer", false, "430 No Such Article Found", false, true}),
    [](const ::testing::TestParamInfo<LeftBehindCase>& info) { return info.param.name; });

// While it lives, notes in `wrong` every picture the viewer's canvas shows and every text its status line
// says but "" and `status`, as it happens: the viewer has left its row, and says nothing of it.
class LeftRowWatch {
 public:
  LeftRowWatch(fnkViewer& w, const std::string& status, std::vector<std::string>& wrong) : w_(w) {
    w.cPicture->Changed = [&w, &wrong] {
      if (!w.cPicture->Picture().IsNull()) wrong.push_back("a picture");
    };
    w.stStatus->Changed = [&w, &wrong, status] {
      if (!w.stStatus->Text().empty() && w.stStatus->Text() != status) wrong.push_back(w.stStatus->Text());
    };
  }
  ~LeftRowWatch() {
    w_.cPicture->Changed = nullptr;
    w_.stStatus->Changed = nullptr;
  }
  LeftRowWatch(const LeftRowWatch&) = delete;
  LeftRowWatch& operator=(const LeftRowWatch&) = delete;

 private:
  fnkViewer& w_;
};

// The user leaves dock.jpg in the browser for a row the viewer does not open, while dock.jpg's reply
// stalls, after it showed, or after the server refused it. From that selection on, the canvas is empty and
// the viewer says nothing of dock.jpg, at every change of either: the picture that comes is saved and
// recorded as its post's, and one refused is not asked for again until its row is selected again.
enum class LeftAs { Held, Shown, Refused };
enum class NextRow { TwoPartPicture, NotAPicture, PictureWithTheViewerOff, None };
const char* const kLeftAsNames[] = {"WhileItArrives", "AfterItShowed", "AfterItWasRefused"};
const char* const kNextRowNames[] = {"ForATwoPartPicture", "ForAFileNotAPicture",
                                     "ForAPictureWithTheViewerOff", "ForNoRow"};

void PrintTo(LeftAs a, std::ostream* os) { *os << kLeftAsNames[static_cast<int>(a)]; }
void PrintTo(NextRow r, std::ostream* os) { *os << kNextRowNames[static_cast<int>(r)]; }

class ViewerUnopenedRowTest : public ViewerTest,
                              public ::testing::WithParamInterface<std::tuple<LeftAs, NextRow>> {};

TEST_P(ViewerUnopenedRowTest, LeavesTheRowBefore) {
  const auto [leftAs, nextRow] = GetParam();
  fw_test::ManualTime time;
  const Post left = Publish("dock.jpg", fw_test::PictureBytes("jpeg", 40, 20), Enc::Yenc, 60);
  Post next = nextRow == NextRow::NotAPicture
                  ? MakePost("clip.avi", fw_test::RandomBytes(30000, 46), Enc::Yenc, 3, 70)
                  : MakePost("twopart.jpg", fw_test::PictureBytes("jpeg", 60, 30), Enc::Yenc,
                             nextRow == NextRow::TwoPartPicture ? 2 : 1, 70);
  for (size_t i = 0; i < next.articles.size(); ++i) server->AddArticle(next.numbers[i], next.articles[i]);
  {
    auto db = Open();
    next.filesID = download_test::InsertFilesRow(*db, next, 1);
  }
  const std::string status = nextRow == NextRow::TwoPartPicture
                                 ? "To download large pictures, you must click the Download button."
                                 : "";
  Fennick& browser = BrowserWithTheViewerOn();
  fw::ListBox& list = *browser.list;
  ListPictures(list, {&left, &next});
  list.SetCell(1, FileRows::kTotalParts, std::to_string(next.articles.size()));
  list.SetCell(1, FileRows::kExt, next.ext);

  if (leftAs == LeftAs::Held)
    server->SetDelivery("ARTICLE", {.holdAfterBytes = left.articles[0].size() / 2, .times = 1});
  if (leftAs == LeftAs::Refused)
    server->SetOverride([](const std::string& line) -> std::optional<std::string> {
      if (line == "ARTICLE 60") return "403 Archive temporarily offline";
      return std::nullopt;
    });
  list.SetListIndex(0);
  fnkViewer& w = fnkViewer::Get();
  switch (leftAs) {
    case LeftAs::Held:
      ASSERT_TRUE(fw_test::RunUntil([&] { return w.State == "receiving article"; })) << w.State;
      break;
    case LeftAs::Shown:
      ASSERT_TRUE(Shown(w));
      ASSERT_TRUE(Showing(w, left.content));
      break;
    case LeftAs::Refused:
      ASSERT_TRUE(fw_test::RunUntil([&] { return w.stStatus->Text() == "Error receiving article: 403"; }))
          << w.stStatus->Text();
      break;
  }

  // From the new selection on, every change of the canvas and of the status line is checked as it happens.
  std::vector<std::string> wrong;
  const LeftRowWatch watch(w, status, wrong);
  if (nextRow == NextRow::PictureWithTheViewerOff) Code::ViewerOn = false;
  list.SetListIndex(nextRow == NextRow::None ? -1 : 1);
  EXPECT_TRUE(w.cPicture->Picture().IsNull());
  EXPECT_EQ(w.stStatus->Text(), status);

  server->Release();
  ASSERT_TRUE(fw_test::RunUntil(
      [&] {
        return !w.Session().Busy() && fw::LiveThreadCount() == 0 &&
               (leftAs != LeftAs::Held || Status(left.filesID) == "Downloaded");
      },
      20000));
  // Past the minute after which a refused picture is asked for again while its row stays selected.
  time.Advance(31000);
  time.Advance(30000);
  EXPECT_TRUE(wrong.empty()) << ::testing::PrintToString(wrong);
  EXPECT_TRUE(w.cPicture->Picture().IsNull());
  EXPECT_TRUE(w.TheImage.IsNull());
  EXPECT_EQ(w.stStatus->Text(), status);
  EXPECT_EQ(w.Bar->Value(), 0);
  EXPECT_EQ(w.TheTimer->GetMode(), fw::Timer::ModeOff);
  EXPECT_EQ(Status(next.filesID), "Ready");
  if (leftAs == LeftAs::Refused) {
    EXPECT_TRUE(download_test::FolderNames(Downloads()).empty());
  } else {
    EXPECT_EQ(download_test::FolderNames(Downloads()), std::vector<std::string>{"dock.jpg"});
    EXPECT_EQ(fw_test::ReadFileBytes(Downloads("dock.jpg")), left.content);
  }

  // dock.jpg selected again: a picture saved is shown from its file without a word to the server; one
  // refused is asked for again, on the same connection, and nothing was asked in between.
  w.cPicture->Changed = nullptr;
  w.stStatus->Changed = nullptr;
  Code::ViewerOn = true;
  list.SetListIndex(0);
  if (leftAs == LeftAs::Refused) {
    ASSERT_TRUE(server->WaitForCommands(3, std::chrono::seconds(10)));
    EXPECT_EQ(Commands(*server),
              (std::vector<std::string>{"GROUP alt.binaries.test", "ARTICLE 60", "ARTICLE 60"}));
    EXPECT_EQ(server->Connections(), 1);
  } else {
    EXPECT_TRUE(Showing(w, left.content));
    EXPECT_EQ(w.stStatus->Text(), "Filename: dock.jpg");
    EXPECT_EQ(Commands(*server), (std::vector<std::string>{"GROUP alt.binaries.test", "ARTICLE 60"}));
  }
}

std::string UnopenedRowCaseName(const ::testing::TestParamInfo<std::tuple<LeftAs, NextRow>>& info) {
  return std::string("Left") + kLeftAsNames[static_cast<int>(std::get<0>(info.param))] +
         kNextRowNames[static_cast<int>(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(Viewer, ViewerUnopenedRowTest,
                         ::testing::Combine(::testing::Values(LeftAs::Held, LeftAs::Shown, LeftAs::Refused),
                                            ::testing::Values(NextRow::TwoPartPicture, NextRow::NotAPicture,
                                                              NextRow::PictureWithTheViewerOff,
                                                              NextRow::None)),
                         UnopenedRowCaseName);

// The browser changes its selection itself while dock.jpg's reply stalls: the list is cleared of the row,
// loaded again for another newsgroup (with rows, whose first one it selects, or with none) or for the same
// one, or emptied by Reset This Group. From then on the canvas stays empty and the viewer says nothing of
// dock.jpg, at every change of either; the row a load selects is not fetched, and dock.jpg's picture, when it
// comes, is saved but never shown.
enum class ListChange { ClearFiles, AnotherGroupWithRows, AnotherGroupWithoutRows, SameGroupReloaded, Reset };
const char* const kListChangeNames[] = {"ClearFiles", "AnotherGroupWithRows", "AnotherGroupWithoutRows",
                                        "SameGroupReloaded", "ResetThisGroup"};
void PrintTo(ListChange c, std::ostream* os) { *os << kListChangeNames[static_cast<int>(c)]; }

class ViewerListChangeTest : public ViewerTest, public ::testing::WithParamInterface<ListChange> {};

TEST_P(ViewerListChangeTest, TheViewerLeavesItsRowWhateverTheBrowserIsDoing) {
  const ListChange change = GetParam();
  const Post dock = Publish("dock.jpg", fw_test::PictureBytes("jpeg", 40, 20), Enc::Yenc, 60);
  Publish("dune.jpg", fw_test::PictureBytes("jpeg", 44, 22), Enc::Yenc, 61);
  const Post pier = Publish("pier.jpg", fw_test::PictureBytes("jpeg", 48, 24), Enc::Yenc, 70, 2);
  StoreServer({{"Other", "alt.binaries.other"}, {"Empty", "alt.binaries.empty"}});
  // Large enough for the browser to list them.
  Exec("Update Files Set TotalBytes=20000");
  Fennick& browser = Fennick::Get();
  browser.Show();
  ASSERT_TRUE(fw_test::RunUntilIdle());
  Code::ViewerOn = true;  // after the opening, which reads the stored setting
  ASSERT_TRUE(fw_test::Choose(browser.pmGroups, "Test"));
  fw::ListBox& list = *browser.list;
  ASSERT_TRUE(fw_test::RunUntil([&] { return !browser.LoadingFiles && list.ListCount() == 2; }));
  ASSERT_TRUE(fw_test::RunUntil([] { return fw::LiveThreadCount() == 0; }));
  EXPECT_FALSE(fw::Single<fnkViewer>::IsOpen()) << "the row the load selected is not fetched";

  server->SetDelivery("ARTICLE", {.holdAfterBytes = dock.articles[0].size() / 2, .times = 1});
  // The user picks dock.jpg, whichever row the load selected.
  list.SetListIndex(-1);
  list.SetListIndex(FileRows::FindRowByID(list, dock.filesID));
  fnkViewer& w = fnkViewer::Get();
  ASSERT_TRUE(fw_test::RunUntil([&] { return w.State == "receiving article"; })) << w.State;

  // From the browser's change on, every change of the canvas and of the status line is checked as it happens.
  std::vector<std::string> wrong;
  const LeftRowWatch watch(w, "", wrong);
  bool pictureDone = false;
  w.PictureDone = [&pictureDone] { pictureDone = true; };
  int64_t selectedAfter = 0;  // the row the browser selects after its change
  switch (change) {
    case ListChange::ClearFiles:
      browser.pbClearFiles_Action();
      break;
    case ListChange::AnotherGroupWithRows:
      ASSERT_TRUE(fw_test::Choose(browser.pmGroups, "Other"));
      selectedAfter = pier.filesID;
      break;
    case ListChange::AnotherGroupWithoutRows:
      ASSERT_TRUE(fw_test::Choose(browser.pmGroups, "Empty"));
      break;
    case ListChange::SameGroupReloaded:
      ASSERT_TRUE(browser._mFNKRefresh_Action());
      selectedAfter = -1;  // whichever row the load puts first
      break;
    case ListChange::Reset:
      ASSERT_TRUE(browser._mFNKReset_Action());
      break;
  }
  // The loader or the reset's writer runs as a thread of its own, started by the change.
  ASSERT_TRUE(fw_test::RunUntil(
      [&] { return fw::LiveThreadCount() == 0 && !browser.LoadingFiles && !browser.Busy; }));
  EXPECT_TRUE(w.cPicture->Picture().IsNull());
  EXPECT_EQ(w.stStatus->Text(), "");
  const int selected = list.ListIndex();
  if (selectedAfter == 0) {
    EXPECT_EQ(selected, -1);
  } else {
    ASSERT_GE(selected, 0);
    if (selectedAfter > 0) EXPECT_EQ(fw::ValInt64(list.Cell(selected, FileRows::kID)), selectedAfter);
  }

  server->Release();
  ASSERT_TRUE(fw_test::RunUntil(
      [&] { return pictureDone && !w.Session().Busy() && fw::LiveThreadCount() == 0; }, 20000));
  w.PictureDone = nullptr;
  EXPECT_TRUE(wrong.empty()) << ::testing::PrintToString(wrong);
  EXPECT_TRUE(w.cPicture->Picture().IsNull());
  EXPECT_TRUE(w.TheImage.IsNull());
  EXPECT_EQ(w.stStatus->Text(), "");
  EXPECT_EQ(w.TheTimer->GetMode(), fw::Timer::ModeOff);
  // Saved as its post's all the same; nothing else was asked for.
  EXPECT_EQ(download_test::FolderNames(Downloads()), std::vector<std::string>{"dock.jpg"});
  EXPECT_EQ(fw_test::ReadFileBytes(Downloads("dock.jpg")), dock.content);
  EXPECT_EQ(Commands(*server), (std::vector<std::string>{"GROUP alt.binaries.test", "ARTICLE 60"}));
}

INSTANTIATE_TEST_SUITE_P(Viewer, ViewerListChangeTest,
                         ::testing::Values(ListChange::ClearFiles, ListChange::AnotherGroupWithRows,
                                           ListChange::AnotherGroupWithoutRows, ListChange::SameGroupReloaded,
                                           ListChange::Reset),
                         [](const ::testing::TestParamInfo<ListChange>& info) {
                           return std::string(kListChangeNames[static_cast<int>(info.param)]);
                         });

// The user picks another row while a picture arrives, then goes back to it: the picture on its way is the
// one shown, and it is asked for once; the row passed over in between is saved and never shown.
TEST_F(ViewerTest, ARowSelectedAgainWhileItsPictureArrivesIsAskedForOnce) {
  const Post back = Publish("dock.jpg", fw_test::PictureBytes("jpeg", 40, 20), Enc::Yenc, 60);
  const Post passed = Publish("dune.jpg", fw_test::PictureBytes("jpeg", 44, 22), Enc::Yenc, 61);
  server->SetDelivery("ARTICLE", {.holdAfterBytes = back.articles[0].size() / 2, .times = 1});
  fnkViewer& w = Show(back);
  ASSERT_TRUE(fw_test::RunUntil([&] { return w.State == "receiving article"; })) << w.State;
  Show(passed);
  bool passedShown = false;
  w.cPicture->Changed = [&] { passedShown = passedShown || Showing(w, passed.content); };
  Show(back);
  EXPECT_EQ(w.stStatus->Text(), "Requesting post number: 60");
  server->Release();
  const bool done = fw_test::RunUntil(
      [&] {
        return Showing(w, back.content) && !w.Session().Busy() && fw::LiveThreadCount() == 0 &&
               Status(passed.filesID) == "Downloaded";
      },
      20000);
  w.cPicture->Changed = nullptr;
  ASSERT_TRUE(done);
  EXPECT_FALSE(passedShown);
  EXPECT_EQ(w.stStatus->Text(), "Filename: dock.jpg");
  EXPECT_EQ(Commands(*server),
            (std::vector<std::string>{"GROUP alt.binaries.test", "ARTICLE 60", "ARTICLE 61"}));
  EXPECT_EQ(download_test::FolderNames(Downloads()), (std::vector<std::string>{"dock.jpg", "dune.jpg"}));
}

// The browser learns of the picture only once its row is stored; a decode that ends early, by a
// failure or the window's closing, leaves no temporary file.
TEST_F(ViewerTest, TheRowIsToldOnlyOnceStoredAndAKilledDecodeLeavesNothing) {
  const Post a = Publish("held.png", fw_test::PictureBytes("png", 22, 12), Enc::Yenc, 10);
  if (Fennick* f = fw::Single<Fennick>::Peek()) f->Close();
  Code::ReaderUpdateFilesID = 0;
  ASSERT_TRUE(Code::LockDB());  // another writer holds the token
  fnkViewer& w = Show(a);
  ASSERT_TRUE(fw_test::RunUntil([&] { return w.stStatus->Text() == "Filename: held.png"; }));
  fw_test::RunUntil([] { return false; }, 300);
  EXPECT_EQ(Code::ReaderUpdateFilesID, 0);
  EXPECT_FALSE(fw::Single<Fennick>::IsOpen());
  EXPECT_EQ(Status(a.filesID), "Ready");
  Code::DBFree = true;
  ASSERT_TRUE(fw_test::RunUntil([] { return fw::LiveThreadCount() == 0; }));
  EXPECT_EQ(Status(a.filesID), "Downloaded");
  EXPECT_TRUE(fw::Single<Fennick>::IsOpen());

  // A big one, closed while it decodes (UU decodes piece by piece).
  const Post big = Publish("big.png", fw_test::RandomBytes(3000000, 44), Enc::UU, 20);
  Show(big);
  ASSERT_TRUE(fw_test::RunUntil([&] { return w.stStatus->Text() == "Decoding: big.png"; }, 20000));
  w.Close();
  ASSERT_TRUE(fw_test::RunUntil([] { return fw::LiveThreadCount() == 0; }));
  for (const std::string& name : download_test::FolderNames(Downloads()))
    EXPECT_EQ(name.find("dvtemppix"), std::string::npos) << name;
  EXPECT_EQ(Status(big.filesID), "Ready");
}

// Data the viewer cannot show is saved as it came, whatever carried it, and its row is marked "Downloaded"
// in Files and in the browser's list; only a decode that saved nothing leaves the row "Ready".
TEST_F(ViewerTest, AFileTheViewerCannotShowIsSavedAndItsRowMarked) {
  const auto damaged = Damaged;
  const std::string text = "not a picture at all";
  struct Case {
    std::string name;
    Enc enc;
    std::string bytes;
    bool saved;  // false: its one part is damaged
  };
  const std::vector<Case> cases = {
      {"single.gif", Enc::Yenc, text, true},
      {"uu_single.jpg", Enc::UU, text, true},
      {"b64_picture.jpg", Enc::Base64, text, true},
      {"noise.png", Enc::Yenc, fw_test::RandomBytes(5000, 45), true},
      // A name as long as posters give them.
      {"Holiday 2025 - Beach at sunset with the whole family.png", Enc::UU, text, true},
      {"broken.jpg", Enc::Yenc, fw_test::PictureBytes("jpeg", 20, 10), false},
  };
  std::vector<Post> posts;
  int64_t number = 30;
  for (const Case& c : cases) {
    Post p = MakePost(c.name, c.bytes, c.enc, 1, number++);
    if (!c.saved) p.articles[0] = damaged(p.articles[0]);
    server->AddArticle(p.numbers[0], p.articles[0]);
    auto db = Open();
    p.filesID = download_test::InsertFilesRow(*db, p, 1);
    posts.push_back(p);
  }
  Fennick& browser = Fennick::Get();
  browser.Show();
  ASSERT_TRUE(fw_test::RunUntilIdle());
  fw::ListBox& list = *browser.list;
  list.DeleteAllRows();
  for (const Post& p : posts) {
    list.AddRow({"JPEG", "100", "   0.1", "2026-01-01 00:00:00", p.filename, "poster", "Ready"});
    list.SetCell(list.LastIndex(), 99, std::to_string(p.filesID));
  }
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const Post& p = posts[i];
    SCOPED_TRACE(c.name);
    fnkViewer& w = Show(p);
    ASSERT_TRUE(Shown(w));
    EXPECT_TRUE(w.TheImage.IsNull());
    if (c.saved) {
      EXPECT_EQ(w.stStatus->Text(),
                "Could not show " + c.name + ": it is not a picture this viewer can read.");
      // The status line is narrower than what it says of a long name: the whole text is in its tooltip.
      if (c.name.size() > 50) {
        EXPECT_TRUE(w.stStatus->TextCut());
        EXPECT_EQ(w.stStatus->HelpTag(), w.stStatus->Text());
      }
      EXPECT_TRUE(fw_test::ReadFileBytes(Downloads(c.name)) == c.bytes);
      EXPECT_EQ(Status(p.filesID), "Downloaded");
    } else {
      EXPECT_EQ(w.stStatus->Text(), "Could not decode " + c.name + " (checksum mismatch).");
      EXPECT_FALSE(std::filesystem::exists(Downloads(c.name)));
      EXPECT_EQ(Status(p.filesID), "Ready");
    }
    // The user goes to the viewer and back: the browser, activated again, shows the row as Files has it.
    ASSERT_TRUE(fw_test::Activate(w));
    ASSERT_TRUE(fw_test::Activate(browser));
    const std::string mark = c.saved ? "Downloaded" : "Ready";
    EXPECT_TRUE(fw_test::RunUntil([&] { return list.Cell(static_cast<int>(i), 6) == mark; }));
    EXPECT_EQ(list.Cell(static_cast<int>(i), 6), mark);
    EXPECT_EQ(Code::ReaderUpdateFilesID, 0);
    for (const std::string& name : download_test::FolderNames(Downloads()))
      EXPECT_EQ(name.find("dvtemppix"), std::string::npos) << name;
  }
}

TEST_F(ViewerTest, PostedUUModeIsNeverApplied) {
  Post p;
  p.filename = "mode.png";
  p.ext = "png";
  fw_test::ArticleHeaders h;
  h.subject = "mode.png (1/1)";
  h.messageId = "<mode@drovana.test>";
  h.from = p.poster;
  p.articles.push_back(
      fw_test::BuildArticle(h, fw_test::UUEncode("mode.png", fw_test::PictureBytes("png", 8, 8), "4777")));
  p.numbers.push_back(40);
  server->AddArticle(40, p.articles[0]);
  {
    auto db = Open();
    p.filesID = download_test::InsertFilesRow(*db, p, 1);
  }
  fnkViewer& w = Show(p);
  ASSERT_TRUE(Shown(w));
  struct stat st {};
  ASSERT_EQ(::stat(Downloads("mode.png").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07111, 0u) << "no set-id or execute bit from the post";
}

TEST_F(ViewerTest, TickShowsProgressAndSilenceReconnects) {
  fw_test::ManualTime time;
  const Post a = Publish("slow.png", fw_test::PictureBytes("png", 60, 40), Enc::Yenc, 10);
  // The first reply trickles in, so the tick finds the article half received.
  server->SetDelivery("ARTICLE", {.chunkBytes = 64, .delay = std::chrono::milliseconds(30), .times = 1});
  fnkViewer& w = Show(a);
  ASSERT_TRUE(fw_test::RunUntil([&] { return w.State == "receiving article"; }, 20000)) << w.State;
  time.Advance(1000);
  EXPECT_EQ(w.stStatus->Text().rfind("Receiving post number 10: ", 0), 0u) << w.stStatus->Text();
  EXPECT_GT(w.Bar->Value(), 0);
  ASSERT_TRUE(Shown(w));
  EXPECT_EQ(w.TheImage.Width(), 60);

  // The next picture's reply never comes: a warning after 30 seconds, a new connection after 60, and the
  // same article asked for again on it.
  const Post b = Publish("silent.png", fw_test::PictureBytes("png", 30, 20), Enc::Yenc, 11);
  server->SetDelivery("ARTICLE", {.silent = true, .times = 1});
  server->ClearCommands();
  Show(b);
  ASSERT_TRUE(fw_test::RunUntil([&] { return !server->Commands().empty(); }));
  time.Advance(31000);
  const std::string warning = w.stStatus->Text();
  EXPECT_EQ(warning.rfind("No response since ", 0), 0u) << warning;
  EXPECT_NE(warning.find(". Will try to reconnect in 29 seconds..."), std::string::npos) << warning;
  EXPECT_EQ(server->Connections(), 1);
  time.Advance(30000);
  ASSERT_TRUE(Shown(w));
  EXPECT_EQ(w.TheImage.Width(), 30);
  EXPECT_EQ(server->Connections(), 2);
  EXPECT_EQ(Commands(*server),
            (std::vector<std::string>{"ARTICLE 11", "GROUP alt.binaries.test", "ARTICLE 11"}));
  EXPECT_EQ(Status(b.filesID), "Downloaded");
  EXPECT_EQ(w.TheTimer->GetMode(), fw::Timer::ModeOff);
}

// The viewer's temporary files are its alone: what a run ended by a kill left of them goes when the
// viewer opens again, and a download whose name merely starts alike stays.
TEST_F(ViewerTest, AnOpeningViewerClearsTheTemporaryFilesAnEndedRunLeft) {
  Post a = MakePost("late.png", "not a picture at all", Enc::UU, 1, 40);
  server->AddArticle(40, a.articles[0]);
  {
    auto db = Open();
    a.filesID = download_test::InsertFilesRow(*db, a, 1);
  }
  for (const char* left : {"dvtemppix-5.txt", "dvtemppix-5.txt.part", "dvtemppix-6.txt.joined",
                           "dvtemppix-6.txt.out", "dvtemppix-6.txt.out+"})
    Write(Downloads(left), "half written");
  const std::vector<std::string> users = {"dvtemppix-.txt", "dvtemppix-5.txt.bak", "dvtemppix-holiday.jpg",
                                          "mine.txt"};
  for (const std::string& name : users) Write(Downloads(name), "the user's");
  fnkViewer& w = Show(a);
  EXPECT_EQ(download_test::FolderNames(Downloads()), users);
  ASSERT_TRUE(Shown(w));
}

}  // namespace
