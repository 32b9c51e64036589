// The whole road against a real INN: yEnc, UU and Base64 files posted in several parts, the group
// scanned by the browser's header scan, the complete files downloaded by one downloader and compared
// byte for byte; and one-part pictures fetched and shown by the picture viewer. Runs under
// tests/e2e/run.sh, which starts INN; without it the test skips.
#include <gtest/gtest.h>
#include <unistd.h>

#include <ctime>
#include <string>
#include <vector>

#include "app/CodeWindowMethods.h"
#include "browser/FennickHandOffs.h"
#include "browser_download/DownloaderTestSupport.h"
#include "browser_download/SameNameCases.h"
#include "browser_download/fnkViewer.h"
#include "e2e/FillCases.h"
#include "framework/StaticText.h"
#include "framework/Text.h"
#include "framework/Thread.h"
#include "news/ScanTestSupport.h"
#include "support/Environment.h"
#include "support/NntpPoster.h"
#include "support/Pictures.h"

namespace {

using download_test::Enc;
using fw_test::EnvPort;

constexpr const char* kGroup = "alt.binaries.multimedia.test";

class FennickDownloadInnTest : public scan_test::ScanTest {
 protected:
  void SetUp() override {
    if (EnvPort("DROVANA_NNTP_PORT") == 0)
      GTEST_SKIP() << "DROVANA_NNTP_PORT is not set (run under tests/e2e/run.sh)";
    ScanTest::SetUp();
    port = EnvPort("DROVANA_NNTP_PORT");
    tag = std::to_string(::getpid()) + "-" + std::to_string(std::time(nullptr));
  }

  // Posts the articles, then scans the group through the browser's header scan until it pauses.
  void PostAndScan(const std::vector<std::string>& articles, const std::string& group = kGroup) {
    fw_test::NntpPoster poster(static_cast<uint16_t>(port));
    ASSERT_TRUE(poster.Connect()) << poster.LastReply();
    for (const std::string& a : articles) ASSERT_TRUE(poster.Post(a)) << poster.LastReply();
    poster.Quit();
    serverID = AddServer(port);
    groupID = AddGroup(group);
    auto* scan = fw::OpenWindow<scan_test::ScanHostWindow>();
    ASSERT_TRUE(scan->scan.LoadTheServer(serverID));
    scan->chosen = groupID;
    scan->scan.TheGroupID = groupID;
    scan->scan.pbStart_Action();
    ASSERT_TRUE(fw_test::RunUntil([&] { return scan->scan.Paused; }, 120000)) << scan->status;
    scan->Close();
    ASSERT_TRUE(fw_test::RunUntil([] { return fw::LiveThreadCount() == 0; }));
  }
  // Starts the download of the rows `ids` with `settings` and waits until it has ended and its threads
  // with it: `w` is its window.
  void DownloadToEnd(const download_test::ServerSettings& settings, const std::vector<int64_t>& ids,
                     fnkDownloader*& w) {
    w = download_test::StartDownload(settings, ids);
    bool done = false;
    w->RunFinished = [&done] { done = true; };
    const bool ended = fw_test::RunUntil([&] { return done; }, 120000);
    w->RunFinished = nullptr;
    ASSERT_TRUE(ended) << w->stStatus->Text();
    ASSERT_TRUE(fw_test::RunUntil([] { return fw::LiveThreadCount() == 0; }));
  }
  // The IDs of this run's complete rows whose names end with suffix.
  std::vector<int64_t> CompleteRows(const std::string& suffix = "") {
    std::vector<int64_t> ids;
    auto db = Open();
    auto rs = db->Select("Select ID from Files where Filename like ? and PartsFound=TotalParts Order by ID",
                         {fw::SqlValue("e2e-" + tag + "-%" + suffix)});
    for (; rs && !rs->Eof(); rs->MoveNext()) ids.push_back(rs->IdxField(1).IntegerValue());
    return ids;
  }

  int port = 0;
  std::string tag;
  int64_t serverID = 0, groupID = 0;
};

TEST_F(FennickDownloadInnTest, PostScanDownloadAndCompare) {
  struct Made {
    download_test::Post post;
    bool complete;
  };
  std::vector<Made> made = {
      {download_test::MakePost("e2e-" + tag + "-movie.avi", fw_test::RandomBytes(600000, 1), Enc::Yenc, 4, 0,
                               kGroup),
       true},
      {download_test::MakePost("e2e-" + tag + "-picture.jpg", fw_test::RandomBytes(90000, 2), Enc::UU, 3, 0,
                               kGroup),
       true},
      {download_test::MakePost("e2e-" + tag + "-sound.mp3", fw_test::RandomBytes(60000, 3), Enc::Base64, 2, 0,
                               kGroup),
       true},
      {download_test::MakePost("e2e-" + tag + "-partial.avi", fw_test::RandomBytes(90000, 4), Enc::Yenc, 3, 0,
                               kGroup),
       false},
  };
  std::vector<std::string> articles;
  for (const Made& m : made)
    for (size_t i = 0; i < m.post.articles.size(); ++i)
      if (m.complete || i != 1) articles.push_back(m.post.articles[i]);
  PostAndScan(articles);
  if (HasFatalFailure()) return;

  // The user selects the complete rows of these posts.
  const std::vector<int64_t> ids = CompleteRows();
  ASSERT_EQ(ids.size(), 3u);

  download_test::ServerSettings settings;
  settings.port = port;
  settings.group = kGroup;
  fnkDownloader* w = nullptr;
  DownloadToEnd(settings, ids, w);
  if (HasFatalFailure()) return;
  EXPECT_EQ(w->stStatus->Text(), "All done!");
  for (const Made& m : made) {
    const std::string path = folder->File("Fennick Downloads/" + m.post.filename);
    if (m.complete)
      EXPECT_TRUE(fw_test::ReadFileBytes(path) == m.post.content) << m.post.filename;
    else
      EXPECT_FALSE(std::filesystem::exists(path)) << m.post.filename;
  }
  EXPECT_TRUE(download_test::FolderNames(folder->File("Fennick Parts")).empty());
  ASSERT_TRUE(fw_test::RunUntil([&] {
    return Column("Select count(*) from Files where Status='Downloaded' and Filename like 'e2e-" + tag +
                  "-%'")
               .at(0) == "3";
  }));
}

TEST_F(FennickDownloadInnTest, ViewerShowsAPostedYencJpegAndUUGif) {
  const download_test::Post jpeg = download_test::MakePost(
      "e2e-" + tag + "-photo.jpg", fw_test::PictureBytes("jpeg", 120, 80), Enc::Yenc, 1, 0, kGroup);
  const download_test::Post gif = download_test::MakePost("e2e-" + tag + "-drawing.gif",
                                                          fw_test::GifBytes(90, 140), Enc::UU, 1, 0, kGroup);
  PostAndScan({jpeg.articles[0], gif.articles[0]});
  if (HasFatalFailure()) return;
  fnkViewer::RegisterWindowMethods();

  struct Case {
    const download_test::Post& post;
    const char* suffix;
    int w, h;
  };
  for (const Case& c : {Case{jpeg, "photo.jpg", 120, 80}, Case{gif, "drawing.gif", 90, 140}}) {
    const std::vector<int64_t> ids = CompleteRows(c.suffix);
    ASSERT_EQ(ids.size(), 1u) << c.suffix;
    // What the browser's picture hand-off passes for a selected row.
    fnkViewerPicture pic = download_test::ViewerPicture(c.post, port, folder->File("Fennick Downloads"),
                                                        serverID, groupID, kGroup);
    pic.TheServerName = "Local";
    pic.filesID = ids[0];  // the row the scan stored
    Code::CallWindowMethod<ShowPictureMethod>(kShowPictureMethod, pic);
    fnkViewer& w = fnkViewer::Get();
    bool done = false;
    w.PictureDone = [&done] { done = true; };
    ASSERT_TRUE(fw_test::RunUntil([&] { return done; }, 60000)) << w.stStatus->Text();
    ASSERT_TRUE(fw_test::RunUntil([] { return fw::LiveThreadCount() == 0; }));
    w.PictureDone = nullptr;
    EXPECT_EQ(w.TheImage.Width(), c.w) << c.suffix;
    EXPECT_EQ(w.TheImage.Height(), c.h) << c.suffix;
    EXPECT_TRUE(fw_test::ReadFileBytes(folder->File("Fennick Downloads/" + c.post.filename)) ==
                c.post.content)
        << c.suffix;
    EXPECT_EQ(Column("Select Status from Files where ID=" + std::to_string(ids[0])).at(0), "Downloaded");
  }
  Code::UnregisterWindowMethod(kShowPictureMethod);
  Code::UnregisterWindowMethod(kLeaveRowMethod);
}

// The server entry is pointed at another provider, whose group has other posts at the numbers the scan
// read: the download takes none of them for the scanned files, and says the numbers changed. Pointed back,
// the same rows download whole.
TEST_F(FennickDownloadInnTest, AServerEntryPointedAtAnotherProviderTakesNoneOfItsPosts) {
  const int authPort = EnvPort("DROVANA_NNTP_AUTH_PORT");
  if (authPort == 0) GTEST_SKIP() << "DROVANA_NNTP_AUTH_PORT is not set (run under tests/e2e/run.sh)";
  const std::string user = fw_test::Env("DROVANA_NNTP_USER", "tester");
  const std::string password = fw_test::Env("DROVANA_NNTP_PASSWORD", "secret");
  // A group no other test posts to, so that both servers number its next articles alike.
  const std::string group = "alt.binaries.empty.test";
  fw_test::NntpPoster first(static_cast<uint16_t>(port));
  fw_test::NntpPoster second(static_cast<uint16_t>(authPort));
  ASSERT_TRUE(first.Connect()) << first.LastReply();
  ASSERT_TRUE(second.Connect() && second.Authenticate(user, password)) << second.LastReply();
  const auto high = [&](fw_test::NntpPoster& p) {
    const std::vector<std::string> f = fw::Split(p.Command("GROUP " + group), " ");
    return f.size() >= 4 && f[0] == "211" ? std::stoll(f[3]) : -1;
  };
  for (int64_t a = high(first), b = high(second); a != b; a = high(first), b = high(second)) {
    ASSERT_TRUE(a >= 0 && b >= 0) << first.LastReply() << " / " << second.LastReply();
    fw_test::ArticleHeaders h;
    h.newsgroups = group;
    h.subject = "filler " + tag;
    h.messageId = "<filler-" + tag + "-" + std::to_string(std::min(a, b)) + "@drovana.test>";
    ASSERT_TRUE((a < b ? first : second).Post(fw_test::BuildArticle(h, "x\r\n")));
  }
  // Names of their own: the other tests of this process may share the tag, and a message-id is posted once.
  const download_test::Post mine = download_test::MakePost(
      "e2e-" + tag + "-scanned.avi", fw_test::RandomBytes(90000, 5), Enc::Yenc, 3, 0, group);
  download_test::Post theirs = download_test::MakePost(
      "e2e-" + tag + "-provider.avi", fw_test::RandomBytes(90000, 6), Enc::Yenc, 3, 0, group);
  download_test::SetPoster(theirs, "Someone Else <else@drovana.test>");
  for (const std::string& a : theirs.articles) ASSERT_TRUE(second.Post(a)) << second.LastReply();
  first.Quit();
  second.Quit();
  PostAndScan(mine.articles, group);
  if (HasFatalFailure()) return;
  const std::vector<int64_t> ids = CompleteRows("scanned.avi");
  ASSERT_EQ(ids.size(), 1u);

  struct Case {
    const char* label;
    int port;
    std::string status;
  };
  const std::vector<Case> cases = {
      {"pointed at another provider", authPort,
       "Done, 0 files created; 3 articles were other posts' (the group's numbers changed: choose Reset This "
       "Group, scan the group and download the files again); 1 file incomplete."},
      {"pointed back", port, "All done!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    download_test::ServerSettings settings;
    settings.port = c.port;
    settings.user = c.port == authPort ? user : "";
    settings.password = c.port == authPort ? password : "";
    settings.group = group;
    settings.serverID = serverID;
    settings.groupID = groupID;
    fnkDownloader* w = nullptr;
    DownloadToEnd(settings, ids, w);
    if (HasFatalFailure()) return;
    EXPECT_EQ(w->stStatus->Text(), c.status);
    EXPECT_TRUE(download_test::FolderNames(folder->File("Fennick Parts")).empty());
    if (c.port == authPort) {
      EXPECT_TRUE(download_test::FolderNames(folder->File("Fennick Downloads")).empty());
      EXPECT_NE(Column("Select Status from Files where ID=" + std::to_string(ids[0])).at(0), "Downloaded");
    } else {
      EXPECT_TRUE(fw_test::ReadFileBytes(folder->File("Fennick Downloads/" + mine.filename)) == mine.content);
    }
    w->Close();
  }
}

// Two posters' pictures of one name, scanned from INN, downloaded in turn while the user deletes, moves and
// writes files: a row is passed over only for the file its post's record knows.
class FennickSameNameInnTest : public FennickDownloadInnTest,
                               public ::testing::WithParamInterface<same_name::Case> {};

TEST_P(FennickSameNameInnTest, ARowIsPassedOverOnlyForTheFileItsPostsRecordKnows) {
  static int runs = 0;
  const std::string name = "e2e-" + tag + "-beach" + GetParam().label + std::to_string(++runs) + "x.jpg";
  same_name::Posts posts;
  posts.a = download_test::MakePost(name, fw_test::RandomBytes(3000, 61), Enc::Yenc, 1, 0, kGroup);
  posts.b = download_test::MakePost(name, fw_test::RandomBytes(3000, 62), Enc::Yenc, 1, 0, kGroup);
  download_test::SetPoster(posts.b, "Bob <bob@drovana.test>");
  // Message-ids of their own: both posts carry the same name.
  posts.b.articles[0].replace(posts.b.articles[0].find("Message-ID: <") + 13, 0, "bob.");
  PostAndScan({posts.a.articles[0], posts.b.articles[0]});
  if (HasFatalFailure()) return;
  auto db = Open();
  for (auto rs = db->Select("Select ID, Poster from Files where Filename=?", {fw::SqlValue(name)});
       rs && !rs->Eof(); rs->MoveNext())
    (rs->Field("Poster").StringValue() == posts.b.poster ? posts.idB : posts.idA) =
        rs->Field("ID").IntegerValue();
  ASSERT_NE(posts.idA, 0);
  ASSERT_NE(posts.idB, 0);

  download_test::ServerSettings settings;
  settings.port = port;
  settings.group = kGroup;
  settings.serverID = serverID;
  settings.groupID = groupID;
  same_name::RunSteps(
      GetParam(), posts, folder->File("Fennick Downloads"), *db,
      [&](int64_t id) {
        fnkDownloader* w = nullptr;
        DownloadToEnd(settings, {id}, w);
        return w;
      },
      [&](const download_test::Post& p, int64_t id) {
        fnkViewerPicture pic = download_test::ViewerPicture(p, port, folder->File("Fennick Downloads"),
                                                            serverID, groupID, kGroup);
        pic.filesID = id;
        return pic;
      },
      // The server entry pointed at the other server, which has none of the posts: the group's article
      // numbers name nothing there.
      [&](bool refusing) {
        settings.port = refusing ? EnvPort("DROVANA_NNTP_AUTH_PORT") : port;
        settings.user = refusing ? fw_test::Env("DROVANA_NNTP_USER", "tester") : "";
        settings.password = refusing ? fw_test::Env("DROVANA_NNTP_PASSWORD", "secret") : "";
        ASSERT_NE(settings.port, 0);
      });
}

INSTANTIATE_TEST_SUITE_P(Records, FennickSameNameInnTest, ::testing::ValuesIn(same_name::kCases),
                         same_name::CaseName);

// A file whose second part was never posted, then posted again by the same poster under a subject of its
// own, as a fill or a repost is: the scan completes the row, and the download takes the part and makes the
// file whole.
using e2e_test::FillCase;

class FennickFillInnTest : public FennickDownloadInnTest, public ::testing::WithParamInterface<FillCase> {};

TEST_P(FennickFillInnTest, APartPostedAgainUnderItsOwnSubjectMakesTheFileWhole) {
  // A name of its own at every run: a message-id is posted once, and a run may repeat within the tag's
  // second.
  static int runs = 0;
  const std::string suffix = std::string(GetParam().name) + std::to_string(++runs) + "-filled.avi";
  download_test::Post p = download_test::MakePost("e2e-" + tag + "-" + suffix, fw_test::RandomBytes(90000, 7),
                                                  Enc::Yenc, 3, 0, kGroup);
  const std::string subject = download_test::SubjectOf(p.articles[1]);
  p.articles[1].replace(p.articles[1].find(subject), subject.size(), GetParam().prefix + subject);
  PostAndScan({p.articles[0], p.articles[2], p.articles[1]});
  if (HasFatalFailure()) return;
  const std::vector<int64_t> ids = CompleteRows(suffix);
  ASSERT_EQ(ids.size(), 1u);

  download_test::ServerSettings settings;
  settings.port = port;
  settings.group = kGroup;
  fnkDownloader* w = nullptr;
  DownloadToEnd(settings, ids, w);
  if (HasFatalFailure()) return;
  EXPECT_EQ(w->stStatus->Text(), "All done!");
  EXPECT_EQ(w->ArticlesOtherPosts, 0);
  EXPECT_TRUE(fw_test::ReadFileBytes(folder->File("Fennick Downloads/" + p.filename)) == p.content);
  EXPECT_TRUE(download_test::FolderNames(folder->File("Fennick Parts")).empty());
}

INSTANTIATE_TEST_SUITE_P(Fills, FennickFillInnTest, ::testing::ValuesIn(e2e_test::kFillCases),
                         e2e_test::FillCaseName);

}  // namespace
