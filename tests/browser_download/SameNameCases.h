#pragma once
// Two posters each post a picture of one name, A and B, and the newsgroup downloader fetches their rows in
// turn while the user deletes, moves and writes files in the downloads folder. A row is passed over only
// when the suite's record of its post names a file there as it was written: a file under the row's name may
// be the other poster's or the user's, and the post's own may stand beside it under another name, or be
// gone. Otherwise the post is fetched again and saved beside, and the other post's file and the user's stay
// as they are. A folder of a build before the records goes by the row's name, so an upgrade fetches
// nothing again. A post saved beside is named as saved in the window. Shared by the fake server's tests and
// INN's.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/CodeWindowMethods.h"
#include "browser/FennickHandOffs.h"
#include "browser_download/DownloaderTestSupport.h"
#include "browser_download/fnkViewer.h"
#include "framework/Database.h"
#include "framework/RecordSet.h"
#include "framework/StaticText.h"
#include "framework/Thread.h"
#include "support/Files.h"

namespace same_name {

enum class Act {
  DownloadA,
  DownloadB,
  Remove,      // the user deletes or moves away the file `name`
  Write,       // the user writes `bytes` under `name`
  EarlierA,    // a build before the records made A's file under its name and marked its row
  ViewB,       // the picture viewer shows B's row: it saves B's picture as the downloader would
  RefusedB,    // a download of B's row that the server refuses every article of: nothing is made
  CopiedBack,  // the user copies the downloads folder away and back as a plain cp -r does: every file there
               // has a new time and place, and the same bytes
};
struct Step {
  Act act;
  std::string name = {};
  std::string bytes = {};
};
struct Case {
  const char* label;
  std::vector<Step> steps;
  int64_t fetched;  // articles the last download stored
  // Every file of the downloads folder at the end ("beach" stands for the posts' name): "A" or "B" for that
  // post's bytes, or the bytes themselves.
  std::vector<std::pair<std::string, std::string>> files;
  // The name the last download saved its post under beside another file of the row's name, which its window
  // names; "" when it saved none beside.
  std::string savedAs = {};
};

inline const std::vector<Case> kCases = {
    {"BesideFileDeleted",
     {{Act::DownloadA}, {Act::DownloadB}, {Act::Remove, "beach (2).jpg"}, {Act::DownloadB}},
     1,
     {{"beach (2).jpg", "B"}, {"beach.jpg", "A"}},
     "beach (2).jpg"},
    {"OwnFileMovedAwayThenTheOtherDownloaded",
     {{Act::DownloadB}, {Act::Remove, "beach.jpg"}, {Act::DownloadA}, {Act::DownloadB}},
     1,
     {{"beach (2).jpg", "B"}, {"beach.jpg", "A"}},
     "beach (2).jpg"},
    {"BesideFileStillThere",
     {{Act::DownloadA}, {Act::DownloadB}, {Act::DownloadB}},
     0,
     {{"beach (2).jpg", "B"}, {"beach.jpg", "A"}}},
    {"BesideFileChangedByTheUser",
     {{Act::DownloadA}, {Act::DownloadB}, {Act::Write, "beach (2).jpg", "edited"}, {Act::DownloadB}},
     1,
     {{"beach (2).jpg", "edited"}, {"beach (3).jpg", "B"}, {"beach.jpg", "A"}},
     "beach (3).jpg"},
    {"OwnFileGoneAndTheUsersUnderItsName",
     {{Act::DownloadB},
      {Act::Remove, "beach.jpg"},
      {Act::Write, "beach.jpg", "the user's"},
      {Act::DownloadB}},
     1,
     {{"beach (2).jpg", "B"}, {"beach.jpg", "the user's"}},
     "beach (2).jpg"},
    // Runs that make nothing leave the next one knowing the file under the row's name is not the post's.
    {"OwnFileGoneAndTheUsersUnderItsNameThenRefusedRuns",
     {{Act::DownloadB},
      {Act::Remove, "beach.jpg"},
      {Act::Write, "beach.jpg", "the user's"},
      {Act::RefusedB},
      {Act::RefusedB},
      {Act::DownloadB}},
     1,
     {{"beach (2).jpg", "B"}, {"beach.jpg", "the user's"}},
     "beach (2).jpg"},
    {"EarlierBuildsFolder", {{Act::EarlierA}, {Act::DownloadA}}, 0, {{"beach.jpg", "A"}}},
    // Its bytes tell the file where its time and place no longer do.
    {"OwnFileCopiedBack", {{Act::DownloadA}, {Act::CopiedBack}, {Act::DownloadA}}, 0, {{"beach.jpg", "A"}}},
    {"ViewerSavedBeside",
     {{Act::DownloadA}, {Act::ViewB}, {Act::DownloadB}},
     0,
     {{"beach (2).jpg", "B"}, {"beach.jpg", "A"}}},
    {"ViewerSavedBesideThenDeleted",
     {{Act::DownloadA}, {Act::ViewB}, {Act::Remove, "beach (2).jpg"}, {Act::DownloadB}},
     1,
     {{"beach (2).jpg", "B"}, {"beach.jpg", "A"}},
     "beach (2).jpg"},
};

inline void PrintTo(const Case& c, std::ostream* os) { *os << c.label; }

inline std::string CaseName(const ::testing::TestParamInfo<Case>& info) { return info.param.label; }

struct Posts {
  download_test::Post a, b;
  int64_t idA = 0, idB = 0;
};

// Shows the picture as the browser's hand-off does and waits until the viewer is done with it.
inline void ViewToEnd(const fnkViewerPicture& pic) {
  fnkViewer::RegisterWindowMethods();
  Code::CallWindowMethod<ShowPictureMethod>(kShowPictureMethod, pic);
  fnkViewer& w = fnkViewer::Get();
  bool done = false;
  w.PictureDone = [&done] { done = true; };
  EXPECT_TRUE(fw_test::RunUntil([&] { return done; }, 60000)) << w.stStatus->Text();
  EXPECT_TRUE(fw_test::RunUntil([] { return fw::LiveThreadCount() == 0; }));
  w.PictureDone = nullptr;
  w.Close();
  Code::UnregisterWindowMethod(kShowPictureMethod);
  Code::UnregisterWindowMethod(kLeaveRowMethod);
}

// Runs the case's steps, `download` fetching a row to the end of its run and `picture` giving what the
// browser hands the viewer for a row, and checks the last run and the folder. The posts' file name is
// "beach.jpg" or another name ending ".jpg".
inline void RunSteps(const Case& c, const Posts& posts, const std::string& downloads, fw::Database& db,
                     const std::function<fnkDownloader*(int64_t id)>& download,
                     const std::function<fnkViewerPicture(const download_test::Post&, int64_t id)>& picture,
                     const std::function<void(bool refusing)>& refuse) {
  const std::string stem = std::filesystem::path(posts.a.filename).stem().string();
  const auto named = [&stem](const std::string& name) {
    return stem + name.substr(std::string("beach").size());
  };
  const auto path = [&](const std::string& name) { return downloads + "/" + named(name); };
  std::filesystem::create_directories(downloads);
  fnkDownloader* last = nullptr;
  int64_t lastID = 0;
  for (const Step& step : c.steps) {
    switch (step.act) {
      case Act::Remove:
        ASSERT_TRUE(std::filesystem::remove(path(step.name))) << step.name;
        break;
      case Act::Write:
        fw_test::WriteFileBytes(path(step.name), step.bytes);
        break;
      case Act::CopiedBack: {
        const std::string backup = downloads + ".backup";
        ASSERT_TRUE(fw_test::CopyFolderWithoutTimes(downloads, backup));
        std::filesystem::remove_all(downloads);
        ASSERT_TRUE(fw_test::CopyFolderWithoutTimes(backup, downloads));
        std::filesystem::remove_all(backup);
        break;
      }
      case Act::EarlierA:
        fw_test::WriteFileBytes(path("beach.jpg"), posts.a.content);
        ASSERT_TRUE(db.Execute("Update Files Set Status='Downloaded' where ID=?", {fw::SqlValue(posts.idA)}));
        break;
      case Act::ViewB:
        if (last) last->Close();
        last = nullptr;
        ViewToEnd(picture(posts.b, posts.idB));
        break;
      case Act::DownloadA:
      case Act::DownloadB:
      case Act::RefusedB:
        // One connection at a time, as the user closes a run's window before the next.
        if (last) last->Close();
        lastID = step.act == Act::DownloadA ? posts.idA : posts.idB;
        if (step.act == Act::RefusedB) refuse(true);
        last = download(lastID);
        if (step.act == Act::RefusedB) refuse(false);
        ASSERT_NE(last, nullptr);
        if (step.act == Act::RefusedB) EXPECT_EQ(last->ArticlesSaved, 0);
        break;
    }
  }
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->ArticlesSaved, c.fetched);
  EXPECT_EQ(last->stStatus->Text(),
            c.fetched ? "All done!" : "All done! Every file was in the Download folder already.");
  // The row's name would lead the user to the other file of that name.
  if (c.savedAs.empty())
    EXPECT_EQ(last->stFilename->Text().find("Saved as"), std::string::npos) << last->stFilename->Text();
  else
    EXPECT_EQ(last->stFilename->Text(), "Saved as " + named(c.savedAs));
  std::vector<std::string> names;
  for (const auto& [name, bytes] : c.files) {
    names.push_back(named(name));
    const std::string want = bytes == "A" ? posts.a.content : bytes == "B" ? posts.b.content : bytes;
    EXPECT_TRUE(fw_test::ReadFileBytes(path(name)) == want) << name << " should hold " << bytes;
  }
  std::vector<std::string> there = download_test::FolderNames(downloads);
  std::erase_if(there, [&stem](const std::string& n) { return !n.starts_with(stem); });
  EXPECT_EQ(there, names);
  auto rs = db.Select("Select Status from Files where ID=?", {fw::SqlValue(lastID)});
  ASSERT_TRUE(rs && !rs->Eof());
  EXPECT_EQ(rs->Field("Status").StringValue(), "Downloaded");
}

}  // namespace same_name
