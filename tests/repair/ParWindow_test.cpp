// The PAR2 window reading par2's output: loaded PAR files, verdicts, phases, progress, time left, the end
// lines and the hand-off of the first volume, from transcripts written into the output file.
#include <string>
#include <vector>

#include "RepairTestSupport.h"
#include "framework/ListBox.h"
#include "framework/ProgressBar.h"
#include "framework/PushButton.h"
#include "framework/StaticText.h"
#include "repair/Par.h"
#include "repair/Rar.h"

namespace {

// What par2 0.8.1 writes while it repairs a damaged set (progress lines end in a bare CR).
const char* kRepairRun =
    "Loading \"set.par2\".\n"
    "Loading: 0.3%\rLoaded 8 new packets\n"
    "Loading \"set.vol00+10.par2\".\n"
    "Loading: 0.1%\rLoaded 10 new packets including 10 recovery blocks\n"
    "There are 3 recoverable files and 0 other files.\n"
    "Verifying source files:\n"
    "Opening: \"set.part1.rar\"\n"
    "Scanning: 0.1%\rTarget: \"set.part1.rar\" - found.\n"
    "Target: \"set.part2.rar\" - damaged. Found 9 of 10 data blocks.\n"
    "Target: \"set.part3.rar\" - missing.\n"
    "Scanning extra files:\n"
    "Repair is required.\n"
    "Repair is possible.\n"
    "Computing Reed Solomon matrix.\n"
    "Constructing: 0.0%\rConstructing: done.\n"
    "Solving: done.\n"
    "Repairing: 0.1%\rRepairing: 45.3%\rWriting recovered data\rWrote 300000 bytes to disk\n"
    "Verifying repaired files:\n"
    "Opening: \"set.part2.rar\"\n"
    "Scanning: 12.5%\rTarget: \"set.part2.rar\" - found.\n"
    "Target: \"set.part3.rar\" - found.\n";

class ParParseTest : public repair_test::RepairTest {
 protected:
  void SetUp() override {
    RepairTest::SetUp();
    clock = std::make_shared<fw::ManualClock>();
    fw::SetClock(clock);
    w = fw::OpenWindow<Par>();
    fw_test::WriteFileBytes(folder->File("set.par2"), "x");
    w->fInput = fw::FolderItem::FromAbsolutePath(folder->File("set.par2"));
    w->ParseMode = "start";
  }
  void Feed(const std::string& bytes) {
    Append("unPar.txt", bytes);
    w->ParsePar2();
  }
  std::vector<std::string> Row(int r) const { return {w->List->Cell(r, 0), w->List->Cell(r, 1)}; }
  std::shared_ptr<fw::ManualClock> clock;
  Par* w = nullptr;
};

TEST_F(ParParseTest, FollowsARepairRunToItsEndAndHandsOnTheFirstVolume) {
  fw_test::WriteFileBytes(folder->File("set.part1.rar"), "rar");
  const std::string run = kRepairRun;
  const size_t split = run.find("Computing");
  Feed(run.substr(0, split));
  ASSERT_EQ(w->List->ListCount(), 5);
  EXPECT_EQ(Row(0), (std::vector<std::string>{"set.par2", ""}));
  EXPECT_EQ(Row(1), (std::vector<std::string>{"set.vol00+10.par2", " 10 recovery blocks"}));
  EXPECT_EQ(Row(3), (std::vector<std::string>{"set.part2.rar", "damaged. Found 9 of 10 data blocks"}));
  EXPECT_EQ(Row(4), (std::vector<std::string>{"set.part3.rar", "missing"}));
  EXPECT_EQ(Par::RowColor(w->List->Cell(3, 1)), 0xff0000u);
  EXPECT_EQ(Par::RowColor("MISSING"), 0xff0000u);
  EXPECT_EQ(Par::RowColor(w->List->Cell(2, 1)), 0x000000u);
  EXPECT_EQ(Par::RowColor(""), 0x000000u);
  ASSERT_TRUE(w->fRAR.has_value());
  EXPECT_EQ(w->fRAR->AbsolutePath(), folder->File("set.part1.rar"));

  Feed(run.substr(split, run.find("Repairing") - split));
  EXPECT_EQ(w->stStatus->Text(), "Solving Reed-Solomon matrix...");
  clock->Advance(60000);
  Feed(run.substr(run.find("Repairing"), run.find("Verifying repaired") - run.find("Repairing")));
  EXPECT_EQ(w->stStatus->Text(), "Repairing...");
  EXPECT_EQ(w->Bar->Value(), 45);
  EXPECT_TRUE(w->stTime->Visible());
  Feed(run.substr(run.find("Verifying repaired")));
  EXPECT_EQ(w->stTime->Text(), "00:00:00");
  EXPECT_EQ(Row(3), (std::vector<std::string>{"set.part2.rar", "found"})) << "rewritten, not added";
  EXPECT_EQ(w->List->ListCount(), 5);
  EXPECT_EQ(w->stStatus->Text(), "Scanning");
  EXPECT_TRUE(Windows<Rar>().empty());

  // The end line, written in two pieces.
  Feed("Repair comp");
  EXPECT_TRUE(Windows<Rar>().empty());
  Feed("lete.\n");
  EXPECT_EQ(w->stStatus->Text(), "Repair complete.");
  EXPECT_EQ(w->Bar->Value(), 100);
  EXPECT_EQ(w->tPar.GetMode(), fw::Timer::ModeOff);
  ASSERT_EQ(Windows<Rar>().size(), 1u);
  EXPECT_EQ(Windows<Rar>()[0]->fInput->AbsolutePath(), folder->File("set.part1.rar"));
  EXPECT_EQ(Windows<Rar>()[0]->FixPath, 2);
  EXPECT_EQ(boxes->Texts(),
            (std::vector<std::string>{"The unrar file is missing from your Drovana folder."}));
}

TEST_F(ParParseTest, EndLines) {
  struct Case {
    const char* what;
    std::string tail;
    bool ends;
    bool extracts;
  };
  const Case cases[] = {
      {"all correct", "All files are correct, repair is not required.\n", true, true},
      {"an empty line after the end", "Repair complete.\n\n", true, true},
      {"a further line after the end", "Repair complete.\nSomething else\n", false, false},
      {"too few blocks", "Repair is not possible.\nYou need 142 more recovery blocks to be able to repair.\n",
       true, false},
  };
  fw_test::WriteFileBytes(folder->File("x.rar"), "rar");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (Rar* r : Windows<Rar>()) r->Close();
    fw_test::RunUntilIdle();
    w->Lines.clear();
    w->LinesIndex = -1;
    w->tPar.SetMode(fw::Timer::ModeMultiple);
    w->fRAR = fw::FolderItem::FromAbsolutePath(folder->File("x.rar"));
    Feed(c.tail);
    EXPECT_EQ(w->tPar.GetMode() == fw::Timer::ModeOff, c.ends);
    EXPECT_EQ(Windows<Rar>().size(), c.extracts ? 1u : 0u);
  }
  w->tPar.SetMode(fw::Timer::ModeOff);
}

TEST_F(ParParseTest, FirstVolumeNames) {
  struct Case {
    const char* name;
    bool first;
  };
  for (const Case& c : {Case{"set.rar", true}, Case{"SET.PART1.RAR", true}, Case{"set.part001.rar", true},
                        Case{"set.part01.rar", true}, Case{"set.part2.rar", false},
                        Case{"SET.PART2.RAR", false}, Case{"set.r00", false}}) {
    SCOPED_TRACE(c.name);
    w->fRAR.reset();
    w->ParseMode = "verify";
    Feed(std::string("Target: \"") + c.name + "\" - found.\n");
    EXPECT_EQ(w->fRAR.has_value(), c.first);
  }
  // The first qualifying name wins; a repaired file's verdict never sets it.
  w->fRAR.reset();
  Feed("Target: \"a.part01.rar\" - found.\nTarget: \"a.part1.rar\" - found.\n");
  EXPECT_EQ(w->fRAR->Name(), "a.part01.rar");
  w->fRAR.reset();
  w->ParseMode = "verify repair";
  Feed("Target: \"b.rar\" - found.\nTarget: no dash here\n");
  EXPECT_FALSE(w->fRAR.has_value());
}

TEST_F(ParParseTest, SignOfLifeAndTimeLeft) {
  w->stStatus->SetText("File selected: set.par2. Starting...");
  std::vector<int64_t> bars;
  for (int i = 0; i < 4; ++i) {
    Append("unPar.txt", "x");  // output growing with no line finished yet
    w->ParsePar2();
    bars.push_back(w->Bar->Value());
  }
  EXPECT_EQ(bars, (std::vector<int64_t>{10, 19, 27, 34}));
  EXPECT_EQ(w->stStatus->Text(), "File selected: set.par2. PAR processing in progress...");

  struct Case {
    double percent;
    const char* shown;
  };
  w->StartTick = fw::Ticks();
  clock->Advance(60000);
  for (const Case& c : {Case{25, "00:03:00"}, Case{100, "00:00:00"}, Case{0, "00:00:00"}}) {
    w->UpdateTime(c.percent);
    EXPECT_EQ(w->stTime->Text(), c.shown) << c.percent;
  }
  clock->Advance((123 * 3600 + 4 * 60 + 5) * 1000LL - 60000);
  w->UpdateTime(50);
  EXPECT_EQ(w->stTime->Text(), "123:04:05");
}

}  // namespace
