/*
 * Tests fw::Shell, which starts an external program with an argument vector and reports its exit
 * code, standard error and output. The end is reported through a Finished event from the event
 * loop, or through WaitForFinish. Each ShellTest counts Finished events to check one per run,
 * including after a failed start and after Kill, and none when an owner window closes. Further
 * tests cover a cooperative fw::Thread suspended in WaitForFinish, and FindProgram's lookup order
 * between the application folder and PATH.
 */
#include "framework/Shell.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/FolderItem.h"
#include "framework/Thread.h"
#include "framework/Window.h"
#include "support/TestApp.h"

namespace {

using fw::Shell;

// Upper bound for every wait that depends on a child process.
constexpr int kWaitMs = 10000;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteExecutable(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
  // Mode 0700 makes the file executable for its owner, which FindProgram requires; the chmod
  // result is not checked.
  chmod(path.c_str(), 0700);
}

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fw_test::EnsureApp();
    // Set before any Execute so no Finished event can be missed.
    shell.Finished = [this] { ++finished; };
  }

  bool WaitForFinishedEvent() {
    return fw_test::RunUntil([this] { return finished > 0; }, kWaitMs);
  }

  Shell shell;
  int finished = 0;
};

struct ExitCase {
  const char* name;
  std::string program;
  std::vector<std::string> args;
  int exitCode;
  std::string standardError;
  // Gives gtest the case name for failure messages instead of a dump of the struct's bytes.
  friend void PrintTo(const ExitCase& c, std::ostream* os) { *os << c.name; }
};

class ShellExitTest : public ShellTest, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(ShellExitTest, ReportsExitCodeAndStandardErrorOnce) {
  const auto& c = GetParam();
  ASSERT_TRUE(shell.Execute(c.program, c.args));
  // ExitCode reads -1 while the program runs, and also after a kill or a failed start.
  EXPECT_EQ(shell.ExitCode(), -1) << "no exit code while running";
  ASSERT_TRUE(WaitForFinishedEvent());
  EXPECT_FALSE(shell.IsRunning());
  EXPECT_FALSE(shell.StartFailed());
  EXPECT_EQ(shell.ExitCode(), c.exitCode);
  EXPECT_EQ(shell.StandardError(), c.standardError);
  EXPECT_EQ(finished, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, ShellExitTest,
    ::testing::Values(
        ExitCase{"Success", "true", {}, 0, ""}, ExitCase{"Failure", "false", {}, 1, ""},
        ExitCase{"CodeAndErrorText", "sh", {"-c", "echo 'bad volume' >&2; exit 3"}, 3, "bad volume\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ShellTest, ArgumentsReachTheProgramUntouchedAndOutputGoesToTheFile) {
  fw_test::TempFolder folder;
  const std::string out = folder.File("unPar.txt");
  // Longer earlier content must be gone afterwards, so the file is truncated rather than written
  // over in place.
  std::ofstream(out) << "an older and much longer output that must not survive\n";
  shell.SetStandardOutputFile(out);

  // Quotes, metacharacters, an empty argument, "--" and "-n" would all change the output if they
  // went through a shell or option parsing. printf reuses "[%s]\n" for each remaining argument, so
  // "" prints "[]".
  const std::vector<std::string> args = {"[%s]\n", "two words", "q\"uo'te", "a;b", "$HOME", "*",
                                         "`id`",   "",          "x > y",    "--",  "-n"};
  ASSERT_TRUE(shell.Execute("printf", args));
  ASSERT_TRUE(WaitForFinishedEvent());
  EXPECT_EQ(shell.ExitCode(), 0);
  std::string expected;
  for (size_t i = 1; i < args.size(); ++i) expected += "[" + args[i] + "]\n";
  EXPECT_EQ(ReadFile(out), expected);
  // With an output file set, nothing is kept in memory.
  EXPECT_EQ(shell.StandardOutput(), "");
}

TEST_F(ShellTest, OutputStaysInMemoryWithoutAFile) {
  ASSERT_TRUE(shell.Execute("printf", {"%s", "all in memory"}));
  ASSERT_TRUE(shell.WaitForFinish());
  EXPECT_EQ(shell.StandardOutput(), "all in memory");
}

TEST_F(ShellTest, MissingProgramFailsToStartAndStillFinishes) {
  // Execute still returns true for a missing program; the failure shows up only with the Finished
  // event.
  ASSERT_TRUE(shell.Execute("/nonexistent/drovana-no-such-program", {"x"}));
  ASSERT_TRUE(WaitForFinishedEvent());
  EXPECT_TRUE(shell.StartFailed());
  EXPECT_FALSE(shell.IsRunning());
  EXPECT_EQ(shell.ExitCode(), -1);
  EXPECT_FALSE(shell.ErrorText().empty());
  EXPECT_EQ(finished, 1);

  // The same object runs the next program normally.
  finished = 0;
  ASSERT_TRUE(shell.Execute("true", {}));
  ASSERT_TRUE(WaitForFinishedEvent());
  EXPECT_FALSE(shell.StartFailed());
  EXPECT_EQ(shell.ExitCode(), 0);
}

TEST_F(ShellTest, KillEndsALongProgram) {
  ASSERT_TRUE(shell.Execute("sleep", {"600"}));
  EXPECT_TRUE(shell.IsRunning());
  // A second Execute while a program runs returns false and starts nothing.
  EXPECT_FALSE(shell.Execute("true", {})) << "one program at a time";
  shell.Kill();
  ASSERT_TRUE(shell.WaitForFinish(kWaitMs));
  EXPECT_FALSE(shell.IsRunning());
  EXPECT_EQ(shell.ExitCode(), -1);
  ASSERT_TRUE(WaitForFinishedEvent());
  EXPECT_EQ(finished, 1);
}

TEST_F(ShellTest, ClosingOwnerWindowKillsTheProgramWithoutEvent) {
  auto* w = new fw::Window("ShellOwner");
  // This Shell belongs to w; closing the window must end the program and suppress its Finished
  // event.
  Shell owned(w);
  bool ownedFinished = false;
  owned.Finished = [&] { ownedFinished = true; };
  ASSERT_TRUE(owned.Execute("sleep", {"600"}));
  w->Close();
  ASSERT_TRUE(fw_test::RunUntil([&] { return !owned.IsRunning(); }, kWaitMs));
  // Another program's end shows the event loop has moved past the killed one's.
  ASSERT_TRUE(shell.Execute("true", {}));
  ASSERT_TRUE(WaitForFinishedEvent());
  EXPECT_FALSE(ownedFinished);
}

// A cooperative thread waits for its program suspended, while the event loop (and the program's events)
// go on; here the GUI side ends the program once it sees the thread suspended.
class WaitingThread final : public fw::Thread {
 public:
  Shell shell;
  std::vector<std::string> log;

 protected:
  void Run() override {
    // The handler is set from inside the thread, so log ends up with three entries.
    shell.Finished = [this] { log.push_back("finished event"); };
    shell.Execute("sleep", {"600"});
    log.push_back("started");
    const bool ended = shell.WaitForFinish();
    log.push_back(std::string(ended ? "ended " : "timeout ") + std::to_string(shell.ExitCode()));
    // The Finished event comes from the event loop; wait for it here too.
    while (log.size() < 3) Yield();
  }
};

TEST_F(ShellTest, WaitForFinishSuspendsACooperativeThread) {
  auto t = fw::StartThread<WaitingThread>();
  // Reaching Suspended shows that WaitForFinish gave control back instead of blocking the event
  // loop.
  ASSERT_TRUE(fw_test::RunUntil([&] { return t->GetState() == fw::Thread::State::Suspended; }, kWaitMs));
  EXPECT_TRUE(t->shell.IsRunning());
  t->shell.Kill();
  // Running until idle lets both the resumed thread and the queued Finished event run.
  ASSERT_TRUE(fw_test::RunUntilIdle(kWaitMs));
  // The waiter and the event handler both run; which comes first is the scheduler's business.
  ASSERT_EQ(t->log.size(), 3u);
  EXPECT_EQ(t->log[0], "started");
  // "ended -1" means WaitForFinish returned true after the kill and the exit code stayed -1.
  EXPECT_TRUE(std::is_permutation(t->log.begin() + 1, t->log.end(),
                                  std::vector<std::string>{"ended -1", "finished event"}.begin()));
}

struct FindCase {
  const char* name;
  std::string program;
  bool inApplicationFolder;  // expect the copy in the application's folder, else the one on PATH
  bool found;
  friend void PrintTo(const FindCase& c, std::ostream* os) { *os << c.name; }
};

class ShellFindTest : public ::testing::TestWithParam<FindCase> {};

TEST_P(ShellFindTest, ApplicationFolderComesBeforePath) {
  const auto& c = GetParam();
  fw_test::TempFolder app(true);
  WriteExecutable(app.File("par2"), "#!/bin/sh\nexit 0\n");
  // A program named sh also exists on PATH, so this copy must shadow it.
  WriteExecutable(app.File("sh"), "#!/bin/sh\nexit 0\n");
  std::ofstream(app.File("notes")) << "not a program";  // not executable: skipped

  const std::string found = Shell::FindProgram(c.program);
  // Reset before the checks so later tests don't see this folder.
  fw::FolderItem::SetApplicationFolder("");
  if (!c.found) {
    EXPECT_EQ(found, "");
  } else if (c.inApplicationFolder) {
    EXPECT_EQ(found, app.File(c.program));
  } else {
    EXPECT_NE(found, "");
    // rfind(prefix, 0) matches only at position 0, so npos means the result does not start with
    // the application folder.
    EXPECT_EQ(found.rfind(app.Path(), 0), std::string::npos);
    EXPECT_EQ(found.substr(found.rfind('/') + 1), c.program);
  }
}

INSTANTIATE_TEST_SUITE_P(Lookup, ShellFindTest,
                         ::testing::Values(FindCase{"OnlyInApplicationFolder", "par2", true, true},
                                           FindCase{"ShadowsPath", "sh", true, true},
                                           FindCase{"OnPath", "printf", false, true},
                                           FindCase{"NotExecutable", "notes", false, false},
                                           FindCase{"Missing", "drovana-no-such-program", false, false},
                                           FindCase{"Empty", "", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
