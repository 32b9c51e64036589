// The job runner shared by the RAR and PAR2 windows, with stand-in programs in the application folder and
// the test's clock: one job of each kind at a time, waiting windows, the old output file, start attempts,
// stalls, closing a window mid-job, and file names that must reach the program as one argument.
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "RepairTestSupport.h"
#include "framework/ListBox.h"
#include "framework/ProgressBar.h"
#include "framework/PushButton.h"
#include "framework/StaticText.h"
#include "repair/AdviceWindows.h"
#include "repair/Par.h"
#include "repair/Rar.h"

namespace {

class JobRunnerTest : public repair_test::RepairTest {
 protected:
  void SetUp() override {
    RepairTest::SetUp();
    clock = std::make_shared<fw::ManualClock>();
    fw::SetClock(clock);
  }
  template <class W>
  W* Start(const std::string& name) {
    if (!Exists(folder->File(name))) fw_test::WriteFileBytes(folder->File(name), "data");
    W* w = fw::OpenWindow<W>();
    w->fInput = fw::FolderItem::FromAbsolutePath(folder->File(name));
    w->FixPath = 1;
    w->StartProcess();
    if (w->HoldsGate()) w->tDeleteOutput_Action();
    return w;
  }
  static bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
  }
  void Advance(int64_t ms) { clock->Advance(ms); }
  static bool WaitEnded(ToolWindow* w) {
    return fw_test::RunUntil([w] { return !w->sh.IsRunning(); }, 10000);
  }
  int Starts() const {
    const std::string s = ReadIfAny(App("starts.txt"));
    return static_cast<int>(std::count(s.begin(), s.end(), '\n'));
  }
  std::shared_ptr<fw::ManualClock> clock;
};

TEST_F(JobRunnerTest, OneJobOfEachKindAtATimeAndClosingFreesTheSlot) {
  Program("unrar", "echo started >> starts.txt; exec sleep 30");
  Program("par2", "exec sleep 30");
  Rar* first = Start<Rar>("a.rar");
  EXPECT_TRUE(Code::RarJobRunning);
  EXPECT_FALSE(first->pbSelectFile->Enabled());
  EXPECT_EQ(first->stStatus->Text(), "File selected: a.rar. Starting...");

  Rar* second = Start<Rar>("b.rar");
  EXPECT_EQ(second->stStatus->Text(), "Waiting for previous Rar window to finish...");
  EXPECT_EQ(second->tWait.GetMode(), fw::Timer::ModeMultiple);
  EXPECT_TRUE(second->pbSelectFile->Enabled());
  second->tWait_Action();
  EXPECT_FALSE(second->HoldsGate());

  Par* par = Start<Par>("c.par2");
  EXPECT_TRUE(par->HoldsGate()) << "a PAR2 job runs beside an extraction";

  // Closing the running window ends its program and frees the slot. Wait until the first program has
  // really begun, or a busy machine may kill it before it writes its line.
  ASSERT_TRUE(fw_test::RunUntil([this] { return Starts() == 1; }, 5000));
  first->Close();
  fw_test::RunUntil([] { return !Code::RarJobRunning; }, 2000);
  EXPECT_FALSE(Code::RarJobRunning);
  second->tWait_Action();
  EXPECT_TRUE(second->HoldsGate());
  second->tDeleteOutput_Action();
  EXPECT_TRUE(fw_test::RunUntil([this] { return Starts() == 2; }, 5000));
  EXPECT_TRUE(par->HoldsGate());
}

TEST_F(JobRunnerTest, MissingProgramThenItArrives) {
  Rar* w = Start<Rar>("a.rar");
  EXPECT_EQ(boxes->Texts(),
            (std::vector<std::string>{"The unrar file is missing from your Drovana folder."}));
  EXPECT_EQ(w->stStatus->Text(), "File selected: a.rar");
  EXPECT_FALSE(Code::RarJobRunning);
  Program("unrar", "echo 'Extracting from /x/a.rar'; echo 'All OK'");
  w->StartProcess();
  EXPECT_TRUE(w->HoldsGate());
}

TEST_F(JobRunnerTest, Par2ComesFromTheApplicationFolderOnlyNeverFromThePath) {
  // A par2 on the search path is not ours to run: the window says where its own one belongs.
  const std::string bin = folder->File("bin");
  ::mkdir(bin.c_str(), 0700);
  fw_test::WriteFileBytes(bin + "/par2", "#!/bin/sh\necho 'Repair complete.'\n");
  ::chmod((bin + "/par2").c_str(), 0755);
  const char* old = std::getenv("PATH");
  const std::string saved = old ? old : "";
  ::setenv("PATH", (bin + ":" + saved).c_str(), 1);
  Par* w = Start<Par>("a.par2");
  ::setenv("PATH", saved.c_str(), 1);
  EXPECT_EQ(boxes->Texts(), (std::vector<std::string>{"The par2 file is missing from your Drovana folder."}));
  EXPECT_FALSE(Code::ParJobRunning);
  EXPECT_FALSE(w->fPar2.has_value());
}

TEST_F(JobRunnerTest, OldOutputIsRemovedAndAnUndeletableOneIsReported) {
  Program("unrar", "echo 'Extracting from /x/new.rar'; echo 'All OK'");
  fw_test::WriteFileBytes(App("unRar.txt"), "Extracting from /x/old.rar\nAll OK\n");
  Rar* w = Start<Rar>("new.rar");
  ASSERT_TRUE(WaitEnded(w));
  w->JobTimer_Action();
  ASSERT_EQ(w->List->ListCount(), 1);
  EXPECT_EQ(w->List->Cell(0, 0), "new.rar") << "the previous job's lines are never read";
  EXPECT_EQ(w->stStatus->Text(), "Extraction complete.");

  // An output "file" that cannot go: a folder with something in it.
  ::unlink(App("unRar.txt").c_str());
  ::mkdir(App("unRar.txt").c_str(), 0700);
  fw_test::WriteFileBytes(App("unRar.txt/x"), "x");
  boxes->Clear();
  w->StartProcess();
  for (int i = 0; i < 60; ++i) w->tDeleteOutput_Action();
  EXPECT_TRUE(boxes->Texts().empty());
  w->tDeleteOutput_Action();
  EXPECT_EQ(boxes->Texts(),
            (std::vector<std::string>{"Please go into your Drovana folder and remove the unRar.txt file."}));
  EXPECT_FALSE(Code::RarJobRunning);
  EXPECT_EQ(w->tDeleteOutput.GetMode(), fw::Timer::ModeOff);
}

// A program that writes nothing, cannot be run or is gone is started again every 15 seconds for as long
// as the window is open, the advice coming with every attempt from the fourth on; once it runs, the job
// goes on.
TEST_F(JobRunnerTest, AProgramThatWritesNothingIsStartedAgainEvery15SecondsUntilItRuns) {
  const std::string works =
      "echo started >> starts.txt; echo 'All files are correct, repair is not required.'";
  struct Case {
    const char* name;
    std::string body;
    // What keeps the program from running: done before the start, or between the gate's claim and the
    // start; undone after the sixth attempt.
    std::function<void(const std::string&)> spoilBefore, spoilAfterClaim;
  };
  const Case cases[] = {
      {"writes only to standard error",
       "echo started >> starts.txt; echo 'failed to set the main par file' >&2; exit 3", nullptr, nullptr},
      {"not executable", works, [](const std::string& program) { ::chmod(program.c_str(), 0644); }, nullptr},
      {"gone after the gate was claimed", works, nullptr,
       [](const std::string& program) { ::unlink(program.c_str()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Program("par2", c.body);
    if (c.spoilBefore) c.spoilBefore(App("par2"));
    ::unlink(App("starts.txt").c_str());
    fw_test::WriteFileBytes(folder->File("set.par2"), "data");
    Par* w = fw::OpenWindow<Par>();
    w->fInput = fw::FolderItem::FromAbsolutePath(folder->File("set.par2"));
    w->StartProcess();
    ASSERT_TRUE(w->HoldsGate());
    if (c.spoilAfterClaim) c.spoilAfterClaim(App("par2"));
    w->tDeleteOutput_Action();
    ASSERT_TRUE(WaitEnded(w));
    w->JobTimer_Action();
    EXPECT_EQ(w->stStatus->Text(), "File selected: set.par2. Starting...") << "nothing before the deadline";
    for (int attempt = 2; attempt <= 6; ++attempt) {
      Advance(15001);
      w->JobTimer_Action();
      EXPECT_EQ(w->stStatus->Text(),
                "File selected: set.par2. Trying to start par2. Attempt: " + std::to_string(attempt));
      EXPECT_EQ(w->Attempts, attempt);
      EXPECT_TRUE(w->HoldsGate());
      EXPECT_FALSE(w->pbSelectFile->Enabled());
      // One advice window, shown again at every attempt from the fourth on.
      ASSERT_EQ(Windows<ParFailed>().size(), attempt > 3 ? 1u : 0u);
      if (attempt > 3) {
        EXPECT_TRUE(Windows<ParFailed>()[0]->Visible());
        Windows<ParFailed>()[0]->Hide();
      }
      ASSERT_TRUE(WaitEnded(w));
    }
    EXPECT_EQ(Starts(), c.spoilBefore || c.spoilAfterClaim ? 0 : 6);
    Program("par2", works);
    Advance(15001);
    w->JobTimer_Action();
    EXPECT_EQ(w->stStatus->Text(), "File selected: set.par2. Trying to start par2. Attempt: 7");
    EXPECT_TRUE(Windows<ParFailed>()[0]->Visible());
    ASSERT_TRUE(WaitEnded(w));
    w->JobTimer_Action();
    EXPECT_EQ(w->stStatus->Text(), "All files are correct, repair is not required.");
    EXPECT_FALSE(Code::ParJobRunning);
    EXPECT_TRUE(w->pbSelectFile->Enabled());
    EXPECT_EQ(w->tPar.GetMode(), fw::Timer::ModeOff);
    w->Close();
    for (ParFailed* f : Windows<ParFailed>()) f->Close();
  }
}

TEST_F(JobRunnerTest, AProgramStillRunningIsNeverStartedASecondTime) {
  Program("unrar", "echo started >> starts.txt; exec sleep 30");
  Rar* w = Start<Rar>("a.rar");
  ASSERT_TRUE(fw_test::RunUntil([this] { return Starts() == 1; }, 5000));
  for (int i = 0; i < 5; ++i) {
    Advance(15001);
    w->JobTimer_Action();
  }
  fw_test::RunUntil([] { return false; }, 300);
  EXPECT_EQ(Starts(), 1);
  EXPECT_TRUE(w->sh.IsRunning());
  EXPECT_TRUE(Windows<RarFailed>().empty());
}

TEST_F(JobRunnerTest, OutputThatStopsEndsTheJobOnlyOnceTheProgramHasEnded) {
  struct Case {
    const char* what;
    std::string body;
    bool silentWhileRunning;
  };
  // The silent one waits for "go" so that the test decides when it ends.
  const Case cases[] = {
      {"silent for a minute, then ends",
       "echo 'Extracting from /x/a.rar'; while [ ! -e go ]; do sleep 0.02; done", true},
      {"ended without an end line", "echo 'Extracting from /x/a.rar'; printf 'Extracting  a   '", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ::unlink(App("unrar").c_str());
    ::unlink(App("go").c_str());
    Program("unrar", c.body);
    Rar* w = Start<Rar>("a.rar");
    ASSERT_TRUE(fw_test::RunUntil([this] { return ReadIfAny(App("unRar.txt")).size() > 20; }, 5000));
    if (!c.silentWhileRunning) ASSERT_TRUE(WaitEnded(w));
    w->JobTimer_Action();
    EXPECT_EQ(w->List->ListCount(), 1);
    if (c.silentWhileRunning) {
      // A living program keeps its job and the gate: a second unrar must never run beside it.
      for (int i = 0; i < 3; ++i) {
        Advance(60001);
        w->JobTimer_Action();
      }
      EXPECT_TRUE(w->HoldsGate());
      EXPECT_TRUE(Code::RarJobRunning);
      EXPECT_TRUE(w->sh.IsRunning());
      EXPECT_EQ(w->stStatus->Text(), "Extracting...");
      fw_test::WriteFileBytes(App("go"), "");
      ASSERT_TRUE(WaitEnded(w));
      w->JobTimer_Action();
    }
    EXPECT_EQ(w->stStatus->Text(), "Archive damaged or incomplete.");
    EXPECT_EQ(w->Bar->Value(), 100);
    EXPECT_FALSE(Code::RarJobRunning);
    EXPECT_TRUE(w->pbSelectFile->Enabled());
    EXPECT_TRUE(Windows<AfterRAR>().empty()) << "no advice after a stall";
    w->Close();
    fw_test::RunUntilIdle();
  }
}

TEST_F(JobRunnerTest, FileNamesReachTheProgramAsOneArgumentAndRunNothing) {
  Program("unrar", "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > args.txt; echo 'All OK'");
  Program("par2", "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > args.txt; echo 'Repair complete.'");
  const std::vector<std::string> names = {
      "a b.rar", "it's \"quoted\".rar", "x;touch pwned1;.rar", "$(touch pwned2).rar", "`touch pwned3`.rar",
      "-o-.rar"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    ::unlink(App("args.txt").c_str());
    Rar* w = Start<Rar>(name);
    ASSERT_TRUE(WaitEnded(w));
    EXPECT_EQ(ReadIfAny(App("args.txt")),
              "e\n-o+\n--\n" + folder->File(name) + "\n" + folder->File("Extracted_Files") + "/\n");
    w->Close();

    ::unlink(App("args.txt").c_str());
    const std::string parName = name.substr(0, name.size() - 4) + ".par2";
    Par* p = Start<Par>(parName);
    ASSERT_TRUE(WaitEnded(p));
    EXPECT_EQ(ReadIfAny(App("args.txt")), "repair\n--\n" + folder->File(parName) + "\n");
    p->Close();
    fw_test::RunUntilIdle();
  }
  for (const char* f : {"pwned1", "pwned2", "pwned3"}) EXPECT_FALSE(Exists(App(f))) << f;
}

}  // namespace
