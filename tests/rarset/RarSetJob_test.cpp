// Download jobs: the rows written for a selection, what a file that is gone or a failing statement does,
// and the window's flow from the Download button to the downloader.
#include "rarset/RarSetJob.h"

#include <functional>
#include <string>
#include <vector>

#include "OrvexTestSupport.h"
#include "framework/Database.h"
#include "framework/PushButton.h"
#include "framework/StaticText.h"
#include "framework/Timer.h"
#include "news/HeaderAnalysis.h"

namespace {

using orvex_test::OrvexTest;

class RarSetJobTest : public OrvexTest {
 protected:
  std::vector<std::string> FileRows(int64_t job) {
    return Column(
        "Select FilesID || '|' || Filename || '|' || TotalParts || '|' || Complete || '|' || TotalBytes || "
        "'|' || "
        "Parts || '|' || PartsDone || '|' || Done || '|' || ServerErrors || '|' || ifnull(TheOrder, 'NULL') "
        "from RARDownloaderFiles where RARDownloadersID=" +
        std::to_string(job) + " Order by ID");
  }
};

TEST_F(RarSetJobTest, WritesOneJobRowAndOneFileRowPerFileInListOrder) {
  for (int id = 1; id <= 10; ++id)
    AddFile(id, "rar", 50, 50, 1000 * id, 10, "New", "1-10-" + std::to_string(id));
  AddFile(11, "par2", 48, 50, int64_t{3} << 30, 10, "Incomplete", "2-7-200,1-7-100");
  auto db = Open();
  const RarSetJob::Result r = RarSetJob::Write(*db, {3, 10, "/some/it's folder", {2, 5, 9, 11}});
  ASSERT_NE(r.jobID, 0);
  EXPECT_EQ(r.files, 4);
  EXPECT_EQ(r.missing, 0);
  const int64_t expected = 2000 + 5000 + 9000 + (int64_t{3} << 30);
  EXPECT_EQ(r.expectedBytes, expected);
  EXPECT_EQ(
      One("Select ServersID || '|' || NewsgroupsID || '|' || Top || '|' || Left || '|' || Height || '|' || "
          "Width || '|' || ColWidths || '|' || DownloadsPath || '|' || ifnull(CompletedBytes, 'NULL') || "
          "'|' || ifnull(ParFilename, 'NULL') from RARDownloaders"),
      "3|10|100|100|303|376|135,45,62,63,43,200|/some/it's folder|NULL|NULL");
  EXPECT_EQ(One("Select cast(ExpectedBytes as integer) from RARDownloaders"), std::to_string(expected));
  EXPECT_EQ(FileRows(r.jobID),
            (std::vector<std::string>{"2|f2.rar|50|y|2000|1-10-2|0|No|0|NULL",
                                      "5|f5.rar|50|y|5000|1-10-5|0|No|0|NULL",
                                      "9|f9.rar|50|y|9000|1-10-9|0|No|0|NULL",
                                      "11|f11.par2|48|n|3221225472|2-7-200,1-7-100|0|No|0|NULL"}));
  EXPECT_EQ(Column("Select ID from RARDownloaderFiles Order by ID").size(), 4u);
}

// Each job row keeps what the scan read of its post, since Reset This Group deletes the Files rows: of a
// subject the scan cut, the name it parsed of the whole subject too, as the row's key and whole. A record of
// another subject under the row's ID (a deleted row's, whose ID the row took) is not the row's.
TEST_F(RarSetJobTest, EachRowKeepsWhatTheScanReadOfItsPostWithTheWholeSubjectsName) {
  const std::string whole = "Alpha" + std::string(238, 'f') + ".part01.rar";
  const std::string name = whole.substr(whole.size() - 240);
  const std::string cut = "\"" + whole + "\" yEnc (1/2) [01/20] " + std::string(20, '~');
  AddFile(1, "rar", 2, 2, 100, 10, "New", "1-10-100,2-10-101");
  AddFile(2, "rar", 2, 2, 100, 10, "New", "1-10-200,2-10-201");
  AddFile(3, "rar", 2, 2, 100, 10, "New", "1-10-300,2-10-301");
  auto db = Open();
  for (const int64_t id : {1, 2})
    ASSERT_TRUE(db->Execute("Update Files Set Subject=? where ID=?", {std::string(StoredSubject(cut)), id}));
  ASSERT_TRUE(db->Execute(
      "Insert Into LongSubjects (FilesID, Subject, Name, WholeName) Values (1, ?, ?, ?), (2, ?, ?, "
      "?)",
      {std::string(StoredSubject(cut)), name, whole, "another subject", name, "Omega" + whole.substr(5)}));
  const RarSetJob::Result r = RarSetJob::Write(*db, {1, 10, "/d", {1, 2, 3}});
  ASSERT_NE(r.jobID, 0);
  EXPECT_EQ(
      Column("Select p.Parts || '|' || (p.Subject=f.Subject) || '|' || p.Poster || '|' || ifnull(p.Name, "
             "'NULL') || '|' || ifnull(p.WholeName, 'NULL') from ScannedPosts p join RARDownloaderFiles j on "
             "j.ID=p.RARDownloaderFilesID join Files f on f.ID=j.FilesID Order by j.ID"),
      (std::vector<std::string>{"1-10-100,2-10-101|1|poster@x|" + name + "|" + whole,
                                "1-10-200,2-10-201|1|poster@x||", "1-10-300,2-10-301|1|poster@x||"}));
}

TEST_F(RarSetJobTest, FilesThatAreGoneAreLeftOutAndAJobOfNoneIsNotWritten) {
  AddFile(1, "rar", 1, 1, 100);
  auto db = Open();
  const RarSetJob::Result some = RarSetJob::Write(*db, {1, 10, "/d", {7, 1, 8}});
  EXPECT_NE(some.jobID, 0);
  EXPECT_EQ(some.files, 1);
  EXPECT_EQ(some.missing, 2);
  EXPECT_EQ(FileRows(some.jobID).size(), 1u);

  const RarSetJob::Result none = RarSetJob::Write(*db, {1, 10, "/d", {7, 8}});
  EXPECT_EQ(none.jobID, 0);
  EXPECT_EQ(none.missing, 2);
  EXPECT_EQ(Column("Select count(*) from RARDownloaders"), std::vector<std::string>{"1"});
  EXPECT_FALSE(db->InTransaction());
}

TEST_F(RarSetJobTest, AFailingStatementRollsTheWholeJobBack) {
  AddFile(1, "rar", 1, 1, 100);
  AddFile(2, "rar", 1, 1, 100);
  // The second file row cannot be inserted.
  Exec(
      "Create Trigger refuse Before Insert On RARDownloaderFiles When new.FilesID=2 "
      "Begin Select raise(abort, 'refused'); End");
  auto db = Open();
  const RarSetJob::Result r = RarSetJob::Write(*db, {1, 10, "/d", {1, 2}});
  EXPECT_EQ(r.jobID, 0);
  EXPECT_FALSE(db->InTransaction());
  EXPECT_EQ(Column("Select count(*) from RARDownloaders"), std::vector<std::string>{"0"});
  EXPECT_EQ(Column("Select count(*) from RARDownloaderFiles"), std::vector<std::string>{"0"});
}

TEST_F(RarSetJobTest, DownloadWritesTheSelectedRowsUnderTheTokenAndOpensTheirDownloader) {
  for (int id = 1; id <= 4; ++id) AddFile(id, "rar", 1, 1, 100 * id);
  Orvex& w = OpenTool<Orvex>();
  ChooseGroup(w, "Sets");
  ASSERT_EQ(w.list->ListCount(), 4);
  w.list->SetSelected(1, true);
  w.list->SetSelected(3, true);
  const std::string chosen[] = {w.list->Cell(1, FileRows::kID), w.list->Cell(3, FileRows::kID)};

  // While another writer holds the token, the job waits and the button stays disabled.
  ASSERT_TRUE(Code::LockDB());
  w.pbDownload->Push();
  EXPECT_FALSE(w.pbDownload->Enabled());
  EXPECT_EQ(w.stStatus->Text(), "Creating downloader...");
  fw_test::RunUntil([] { return false; }, 300);
  EXPECT_EQ(Column("Select count(*) from RARDownloaders"), std::vector<std::string>{"0"});
  Code::DBFree = true;
  ASSERT_TRUE(fw_test::RunUntil([&] { return !jobs.empty(); }, 10000));
  ASSERT_TRUE(fw_test::RunUntilIdle());

  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(std::to_string(jobs[0].id), One("Select ID from RARDownloaders"));
  EXPECT_EQ(jobs[0].parts, w.fParts->AbsolutePath());
  EXPECT_EQ(jobs[0].downloads, w.fDownloads->AbsolutePath());
  EXPECT_EQ(Column("Select FilesID from RARDownloaderFiles Order by ID"),
            (std::vector<std::string>{chosen[0], chosen[1]}));
  EXPECT_EQ(One("Select ServersID || '|' || NewsgroupsID || '|' || DownloadsPath from RARDownloaders"),
            "2|10|" + w.fDownloads->AbsolutePath());
  EXPECT_TRUE(w.pbDownload->Enabled());
  EXPECT_EQ(w.stStatus->Text(), "Creating downloader...");
  EXPECT_TRUE(Code::DBFree);
}

// While a request waits for the token, a double-click in the list asks for nothing more: one job for the
// selection. Once it is written, the next double-click makes the next job.
TEST_F(RarSetJobTest, ASecondRequestWhileOneWaitsIsRefused) {
  for (int id = 1; id <= 3; ++id) AddFile(id, "rar", 1, 1, 100 * id);
  Orvex& w = OpenTool<Orvex>();
  ChooseGroup(w, "Sets");
  w.list->SetSelected(0, true);
  ASSERT_TRUE(Code::LockDB());
  for (int i = 0; i < 3; ++i) w.list_DoubleClick();
  fw_test::RunUntil([] { return false; }, 300);
  Code::DBFree = true;
  ASSERT_TRUE(fw_test::RunUntilIdle());
  EXPECT_EQ(jobs.size(), 1u);
  EXPECT_EQ(Column("Select count(*) from RARDownloaders"), std::vector<std::string>{"1"});

  w.list_DoubleClick();
  ASSERT_TRUE(fw_test::RunUntilIdle());
  EXPECT_EQ(jobs.size(), 2u);
  EXPECT_EQ(Column("Select count(*) from RARDownloaderFiles"), std::vector<std::string>{"2"});
  EXPECT_TRUE(boxes->Texts().empty());
}

TEST_F(RarSetJobTest, DownloadWithNothingSelectedEndsTheFirstRunHintAndRefuses) {
  AddFile(1, "rar", 1, 1, 100);
  Orvex& w = OpenTool<Orvex>();
  ChooseGroup(w, "Sets");
  w.FirstRun = true;
  w.FirstRunTimer->SetMode(fw::Timer::ModeMultiple);
  w.pbDownload->SetHighlighted(true);
  w.list_DoubleClick();
  ASSERT_TRUE(fw_test::RunUntil([&] { return !boxes->Texts().empty(); }, 10000));
  ASSERT_TRUE(fw_test::RunUntilIdle());
  EXPECT_EQ(boxes->Texts(), std::vector<std::string>{"Please select some files first."});
  EXPECT_TRUE(w.FirstFileDownloaded);
  EXPECT_EQ(w.FirstRunTimer->GetMode(), fw::Timer::ModeOff);
  EXPECT_FALSE(w.pbDownload->Highlighted());
  EXPECT_TRUE(w.pbDownload->Enabled());
  EXPECT_TRUE(jobs.empty());
  EXPECT_EQ(Column("Select count(*) from RARDownloaders"), std::vector<std::string>{"0"});
}

// Whatever the request ends in, nothing waits for the user while it holds the write token: every box
// and the downloader's opening (which may show boxes of its own) come once the token is free.
TEST_F(RarSetJobTest, NoBoxWaitsForTheUserWhileTheJobHoldsTheToken) {
  struct Case {
    const char* name;
    bool select;
    std::function<void(Orvex&)> whileWaiting;
    std::vector<std::string> boxes;
    size_t jobs;
  };
  const Case cases[] = {
      {"nothing selected", false, nullptr, {"Please select some files first."}, 0},
      {"the selection emptied while waiting: the request keeps its rows",
       true,
       [](Orvex& w) { w.list->SetSelected(0, false); },
       {},
       1},
      {"the files gone while waiting",
       true,
       [this](Orvex&) { Exec("Delete from Files"); },
       {"The selected files are no longer in this group. Please reload the list."},
       0},
      {"the job cannot be written",
       true,
       [this](Orvex&) {
         Exec("Create Trigger refuse Before Insert On RARDownloaders Begin Select raise(abort, 'no'); End");
       },
       {"Can't write the download to Drovana.sdb. Please try again."},
       0},
      {"the job is written", true, nullptr, {}, 1},
  };
  bool tokenFree = true;
  boxes->OnShow([&](const fw::MessageBoxRequest&) { tokenFree = tokenFree && Code::DBFree; });
  Code::RegisterWindowMethod<void(int32_t, const fw::FolderItem&, const fw::FolderItem&)>(
      "orxDownloader.OpenJob", std::function<void(int32_t, const fw::FolderItem&, const fw::FolderItem&)>(
                                   [&](int32_t id, const fw::FolderItem&, const fw::FolderItem&) {
                                     tokenFree = tokenFree && Code::DBFree;
                                     jobs.push_back({id, "", ""});
                                   }));
  // A case that cannot go on ends by itself, with the token given back, and the next one runs.
  auto run = [&](const Case& c) {
    struct GiveBack {
      ~GiveBack() { Code::DBFree = true; }
    } giveBack;
    Exec("Drop Trigger if exists refuse");
    Exec("Delete from Files");
    AddFile(1, "rar", 1, 1, 100);
    boxes->Clear();
    jobs.clear();
    tokenFree = true;
    Orvex& w = OpenTool<Orvex>();
    ChooseGroup(w, "Sets");
    ASSERT_EQ(w.list->ListCount(), 1);
    w.list->SetSelected(0, c.select);
    // Another writer holds the token while a request waits; an empty selection is refused at once.
    if (c.select) ASSERT_TRUE(Code::LockDB());
    w.StartDownload();
    fw_test::RunUntil([] { return false; }, 150);
    if (c.whileWaiting) c.whileWaiting(w);
    if (c.select) Code::DBFree = true;
    ASSERT_TRUE(fw_test::RunUntilIdle());
    EXPECT_EQ(boxes->Texts(), c.boxes);
    EXPECT_EQ(jobs.size(), c.jobs);
    EXPECT_TRUE(tokenFree);
    EXPECT_TRUE(Code::DBFree);
    EXPECT_TRUE(w.pbDownload->Enabled());
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    run(c);
  }
}

// A request keeps the rows, server and folders it was made with. Its window closed and opened again
// while it waits for the token, and another row asked for there: one job for each, in the order asked,
// and no window opened again for the first.
TEST_F(RarSetJobTest, ARequestKeepsItsRowsWhenItsWindowClosesAndAnotherAsks) {
  AddFile(1, "rar", 1, 1, 100);
  AddFile(2, "rar", 1, 1, 200);
  Orvex& first = OpenTool<Orvex>();
  ChooseGroup(first, "Sets");
  ASSERT_EQ(first.list->ListCount(), 2);
  first.list->SetSelected(0, true);
  const std::string firstFile = first.list->Cell(0, FileRows::kID);
  const std::string secondFile = first.list->Cell(1, FileRows::kID);
  const std::string parts = first.fParts->AbsolutePath(), downloads = first.fDownloads->AbsolutePath();
  // Another writer holds the token until both requests are made.
  ASSERT_TRUE(Code::LockDB());
  first.StartDownload();
  first.Close();
  fw_test::RunUntil([] { return false; }, 150);
  EXPECT_EQ(fw::Single<Orvex>::Peek(), nullptr);

  Orvex& second = Orvex::Get();
  second.Show();
  ASSERT_TRUE(fw_test::Choose(second.pmGroups, "Sets"));
  ASSERT_TRUE(fw_test::RunUntil([&] { return second.DoneLoading && second.list->ListCount() == 2; }));
  second.list->SetSelected(second.list->Cell(0, FileRows::kID) == secondFile ? 0 : 1, true);
  second.StartDownload();
  EXPECT_FALSE(second.pbDownload->Enabled());
  fw_test::RunUntil([] { return false; }, 150);
  EXPECT_EQ(Column("Select count(*) from RARDownloaders"), std::vector<std::string>{"0"});

  Code::DBFree = true;
  ASSERT_TRUE(fw_test::RunUntilIdle());
  const std::vector<std::string> ids = Column("Select ID from RARDownloaders Order by ID");
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_EQ(Column("Select RARDownloadersID || '|' || FilesID from RARDownloaderFiles Order by ID"),
            (std::vector<std::string>{ids[0] + "|" + firstFile, ids[1] + "|" + secondFile}));
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(std::to_string(jobs[0].id), ids[0]);
  EXPECT_EQ(jobs[0].parts, parts);
  EXPECT_EQ(jobs[0].downloads, downloads);
  EXPECT_EQ(std::to_string(jobs[1].id), ids[1]);
  EXPECT_TRUE(boxes->Texts().empty());
  EXPECT_EQ(fw::Single<Orvex>::Peek(), &second);
  EXPECT_TRUE(second.pbDownload->Enabled());
}

}  // namespace
