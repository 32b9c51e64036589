#pragma once
// The job runner the RAR and PAR2 windows share. A window runs one program on one input file: it claims
// the suite-wide gate of its kind (one unrar and one par2 at a time; later windows wait), removes the
// previous output file, starts the program with its standard output in a file of the application's
// folder, and follows the program by reading that file every 250 ms. Each window class supplies its
// texts, its command and its output parser.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/Database.h"
#include "framework/FolderItem.h"
#include "framework/Shell.h"
#include "framework/Timer.h"
#include "framework/Window.h"
#include "repair/OutputLines.h"

namespace fw {
class CriticalSection;
class ListBox;
class ProgressBar;
class PushButton;
class StaticText;
}  // namespace fw

// What differs between the two kinds of job.
struct ToolProfile {
  bool* jobFlag;                               // Code::RarJobRunning / Code::ParJobRunning
  std::unique_ptr<fw::CriticalSection>* gate;  // Code::csRar / Code::csPar
  const char* waitingText;                     // "Waiting for previous Rar window to finish..."
  const char* program;                         // "unrar" / "par2", only ever from the application folder
  const char* missingText;                     // the missing-program message
  const char* outputName;                      // "unRar.txt" / "unPar.txt"
  const char* removalText;                     // the old output file stays
  const char* stallText;                       // the output stopped growing
  bool stallFillsBar;                          // the RAR window fills its bar at a stall
};

class ToolWindow : public fw::Window {
 public:
  // A program that has written nothing by then is started again, as long as the window stays open; from
  // the fourth attempt on the start-failure advice comes with it.
  static constexpr int64_t kStartWaitMs = 15000;
  static constexpr int64_t kStallWaitMs = 60000;

  ToolWindow(const std::string& className, const ToolProfile& profile);
  ~ToolWindow() override;

  // Job state.
  std::optional<fw::FolderItem> fProgram;  // the program in the application's folder
  std::optional<fw::FolderItem> fInput;
  std::optional<fw::FolderItem> fOutput;
  int64_t FilePointer = 0;
  int64_t FileLength = 0;
  std::vector<std::string> Lines;
  int32_t LinesIndex = -1;
  std::string ParseMode;
  bool TimerCallDone = false;
  int64_t Deadline = 0;  // fw::Milliseconds() by which output must appear or grow again
  int32_t Attempts = 0;
  int32_t FixPath = 1;
  bool FileGrew = false;
  int32_t tDeleteCount = 0;
  fw::Database db;

  fw::PushButton* pbHelp = nullptr;
  fw::PushButton* pbSelectFile = nullptr;
  fw::ListBox* List = nullptr;
  fw::ProgressBar* Bar = nullptr;
  fw::StaticText* stStatus = nullptr;
  // Laid out ticking every second; the ticks act only while a job runs.
  fw::Timer tJob{this, 1000, fw::Timer::ModeMultiple};  // tRar / tPar
  fw::Timer tWait{this, 1000, fw::Timer::ModeOff};
  fw::Timer tDeleteOutput{this, 1000, fw::Timer::ModeOff};
  // Kills its program when the window closes.
  fw::Shell sh{this};

  // Claims the gate and starts the job on fInput, or waits for the gate.
  void StartProcess();
  void tWait_Action();
  void tDeleteOutput_Action();
  // The job timer's tick: restarts a program that wrote nothing, otherwise runs the parser.
  void JobTimer_Action();
  // Appends the output file's new complete lines to Lines; ends a job whose program has ended and
  // whose output stopped.
  void LoadLines();
  // Whether this window holds the gate (from the claim to the job's end).
  bool HoldsGate() const { return holdsGate_; }
  // The name of fInput, as the status texts show it.
  std::string InputName() const;

 protected:
  // Controls are made by the window classes; then this wires the timers' and buttons' events.
  void WireEvents();
  // Reads the frame from the Settings row with the window's guards.
  void RestoreFrame(const char* prefix, int minWidth, int minHeight);

  virtual void EmptyLists() = 0;
  // The window's own resets when the program first starts.
  virtual void ResetJobExtras() = 0;
  virtual void CallProgram() = 0;
  virtual void Parse() = 0;
  virtual void ShowStartFailure() = 0;
  virtual void SaveSize() = 0;

  // Runs the program on args with the output going to fOutput, in the input's folder.
  void ExecuteProgram(const std::vector<std::string>& args);
  // The output grew: the bar moves a tenth of the remaining way, and the start text becomes
  // "File selected: <name>. " + inProgress.
  void ShowSignOfLife(const std::string& inProgress);
  // Ends the job: gate released, select button enabled, job timer off.
  void EndJob();
  void StallEnd();
  // The file-chooser and drop entries.
  void ChooseFile();
  void DropFile(const std::vector<std::string>& paths);
  // Called by the entries before StartProcess (the PAR2 window forgets its first volume).
  virtual void NewFileChosen() {}

  void Event_Close() override;
  // Resizes while the window is built and its frame restored are not the user's.
  void Event_Resized() override {
    if (frameRestored_) SaveSize();
  }

 private:
  void ReleaseGate();
  // The job's program has ended and every byte it wrote is read.
  bool OutputComplete() const;
  bool ProgramEnded() const { return programStarted_ && !sh.IsRunning(); }

  ToolProfile profile_;
  bool holdsGate_ = false;
  bool frameRestored_ = false;
  bool programStarted_ = false;  // in this job
  repair::OutputLineSplitter splitter_;
};
