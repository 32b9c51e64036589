// The RAR window reading unrar's output: volumes, extracted files, the comment, the end lines and what
// follows them, from transcripts written into the output file as a program would.
#include <string>
#include <vector>

#include "RepairTestSupport.h"
#include "framework/EditField.h"
#include "framework/ListBox.h"
#include "framework/ProgressBar.h"
#include "framework/PushButton.h"
#include "framework/StaticText.h"
#include "repair/AdviceWindows.h"
#include "repair/Rar.h"
#include "repair/RarNotes.h"

namespace {

class RarParseTest : public repair_test::RepairTest {
 protected:
  void SetUp() override {
    RepairTest::SetUp();
    w = fw::OpenWindow<Rar>();
    fw_test::WriteFileBytes(folder->File("set.part1.rar"), "x");
    w->fInput = fw::FolderItem::FromAbsolutePath(folder->File("set.part1.rar"));
    w->ParseMode = "start";
  }
  // Writes a piece of output and lets the window read it.
  void Feed(const std::string& bytes) {
    Append("unRar.txt", bytes);
    w->ParseRar();
  }
  std::vector<std::string> Column(fw::ListBox* l) const {
    std::vector<std::string> out;
    for (int r = 0; r < l->ListCount(); ++r) out.push_back(l->Cell(r, 0));
    return out;
  }
  Rar* w = nullptr;
};

TEST_F(RarParseTest, ListsVolumesAndFilesAndEndsWithAllOK) {
  Feed("Extracting from /dl/set.part1.rar\n\nExtracting  movie.avi                  ");
  EXPECT_EQ(w->stStatus->Text(), "Extracting...");
  Feed("    OK\nExtracting from /dl/set.part2.rar\nExtracting  dir/MOVIE.AVI   OK\n");
  Feed("Extracting  no-blanks-OK\nExtracting  sample.avi   OK\n");
  EXPECT_EQ(Column(w->List), (std::vector<std::string>{"set.part1.rar", "set.part2.rar"}));
  EXPECT_EQ(Column(w->List2), (std::vector<std::string>{"movie.avi", "", "sample.avi"}))
      << "a name already listed adds no row; a line without three blanks gives an empty name";
  EXPECT_TRUE(Windows<RarNotes>().empty()) << "one empty comment line is no comment";
  EXPECT_TRUE(opened.empty());
  Feed("All OK\n");
  EXPECT_EQ(w->stStatus->Text(), "Extraction complete.");
  EXPECT_EQ(w->Bar->Value(), 100);
  EXPECT_TRUE(w->pbSelectFile->Enabled());
  EXPECT_EQ(w->tRar.GetMode(), fw::Timer::ModeOff);
  // The folder opens only when it is there.
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(Windows<AfterRAR>().size(), 1u);
}

TEST_F(RarParseTest, EndLinesAndTheAdviceSetting) {
  struct Case {
    std::string last, status, future2;
    bool folderOpens, advice;
  };
  const Case cases[] = {
      {"All OK", "Extraction complete.", "y", true, true},
      {"Total errors: 2", "Archive damaged or incomplete.", "", false, false},
      {"No files to extract", "Something went wrong.", "N", false, false},
      {"all ok", "Extraction complete.", "n", true, false},
  };
  ::mkdir(folder->File("Extracted_Files").c_str(), 0700);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.last);
    SetSetting("Future2='" + c.future2 + "'");
    for (AfterRAR* a : Windows<AfterRAR>()) a->Close();
    opened.clear();
    w->Lines.clear();
    w->LinesIndex = -1;
    Feed("Extracting from /dl/x.rar\n" + c.last + "\n");
    EXPECT_EQ(w->stStatus->Text(), c.status);
    EXPECT_EQ(opened.size(), c.folderOpens ? 1u : 0u);
    if (c.folderOpens) EXPECT_EQ(opened[0], "file://" + folder->File("Extracted_Files"));
    EXPECT_EQ(Windows<AfterRAR>().size(), c.advice ? 1u : 0u);
  }
}

TEST_F(RarParseTest, OurUnrarsVerdictLinesAreNeverTakenForAComment) {
  struct Case {
    const char* what;
    std::string lines;
    std::string comment;  // "" when no notes window opens
  };
  const Case cases[] = {
      {"a comment, then a refused name",
       "Posted by me\nRefused     ../x   (the name leaves the destination folder)\nExtracting  a   OK\n",
       "Posted by me\n"},
      {"a link first", "Skipping    l   (a link is not extracted)\nExtracting  a   OK\n", ""},
      {"a failed file first", "Failed      f   (checksum error)\nExtracting  a   OK\n", ""},
      {"only verdicts", "Skipping    d   (not a plain file)\nFailed      f   (checksum error)\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (RarNotes* n : Windows<RarNotes>()) n->Close();
    ASSERT_TRUE(fw_test::RunUntilIdle());
    ::unlink(App("unRar.txt").c_str());
    w->FilePointer = w->FileLength = 0;
    w->Lines.clear();
    w->LinesIndex = -1;
    w->ParseMode = "start";
    w->RarComment.clear();
    Feed("Extracting from /dl/set.part1.rar\n" + c.lines);
    std::vector<RarNotes*> notes = Windows<RarNotes>();
    ASSERT_EQ(notes.size(), c.comment.empty() ? 0u : 1u);
    if (!c.comment.empty()) EXPECT_EQ(notes[0]->efComment->Text(), c.comment);
    EXPECT_TRUE(w->RarComment.empty()) << w->RarComment;
  }
}

TEST_F(RarParseTest, CommentLinesGoToOneNotesWindow) {
  Feed(
      "Extracting from /dl/set.part1.rar\n\nPosted by me\n\nExtracting  a.txt   OK\nExtracting from /dl/b\n");
  std::vector<RarNotes*> notes = Windows<RarNotes>();
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0]->efComment->Text(), "\nPosted by me\n\n");
  EXPECT_EQ(notes[0]->Title(), "Rar Archive Comments");
  EXPECT_TRUE(w->RarComment.empty());
  Feed("Not a comment any more\nAll OK\n");
  EXPECT_EQ(Windows<RarNotes>().size(), 1u);
}

TEST_F(RarParseTest, TwoBlankCommentLinesOpenNoWindowThreeCharactersDo) {
  Feed("Extracting from /dl/a.rar\n\n\nExtracting  a   OK\n");
  EXPECT_TRUE(Windows<RarNotes>().empty());
  w->ParseMode = "start";
  w->Lines.clear();
  w->LinesIndex = -1;
  Feed("Extracting from /dl/a.rar\nab\nExtracting  a   OK\n");
  EXPECT_EQ(Windows<RarNotes>().size(), 1u);
}

TEST_F(RarParseTest, OutputGrowthMovesTheBarAndTheStatusOnce) {
  w->stStatus->SetText("File selected: set.part1.rar. Starting...");
  Feed("\n");
  EXPECT_EQ(w->Bar->Value(), 10);
  EXPECT_EQ(w->stStatus->Text(), "File selected: set.part1.rar. RAR extraction in progress...");
  Feed("\n");
  EXPECT_EQ(w->Bar->Value(), 19);
  w->ParseRar();
  EXPECT_EQ(w->Bar->Value(), 19) << "no growth, no move";
}

TEST_F(RarParseTest, TheFrameComesFromSettingsWithItsGuards) {
  struct Case {
    int top, left, height, width;
    int eTop, eLeft, eHeight, eWidth;
  };
  for (const Case& c : {Case{0, -1, 100, 250, 70, 10, 140, 450}, Case{200, 5, 300, 700, 200, 5, 300, 700}}) {
    SetSetting("RarTop=" + std::to_string(c.top) + ", RarLeft=" + std::to_string(c.left) +
               ", RarHeight=" + std::to_string(c.height) + ", RarWidth=" + std::to_string(c.width));
    Rar* r = fw::OpenWindow<Rar>();
    EXPECT_EQ(r->Top(), c.eTop);
    EXPECT_EQ(r->Left(), c.eLeft);
    EXPECT_EQ(r->Height(), c.eHeight);
    EXPECT_EQ(r->Width(), c.eWidth);
    r->Close();
    ASSERT_TRUE(fw_test::RunUntilIdle());
    EXPECT_EQ(Setting("RarTop"), std::to_string(c.eTop)) << "closing keeps the frame";
  }
}

}  // namespace
