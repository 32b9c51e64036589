#include "repair/ToolWindow.h"

#include <algorithm>
#include <fstream>

#include "app/CodeGlobals.h"
#include "framework/Application.h"
#include "framework/Clock.h"
#include "framework/CriticalSection.h"
#include "framework/ListBox.h"
#include "framework/MessageBox.h"
#include "framework/OpenDialog.h"
#include "framework/ProgressBar.h"
#include "framework/PushButton.h"
#include "framework/RecordSet.h"
#include "framework/StaticText.h"
#include "framework/Text.h"

ToolWindow::ToolWindow(const std::string& className, const ToolProfile& profile)
    : fw::Window(className), profile_(profile) {
  if (Code::fGlobalDB) db.SetDatabaseFile(Code::GlobalDBPath());
}

ToolWindow::~ToolWindow() = default;

void ToolWindow::WireEvents() {
  tJob.Action = [this] { JobTimer_Action(); };
  tWait.Action = [this] { tWait_Action(); };
  tDeleteOutput.Action = [this] { tDeleteOutput_Action(); };
  pbSelectFile->Action = [this] { ChooseFile(); };
  pbSelectFile->SetAcceptFileDrop(true);
  pbSelectFile->DropObject = [this](const std::vector<std::string>& paths) { DropFile(paths); };
}

void ToolWindow::RestoreFrame(const char* prefix, int minWidth, int minHeight) {
  const std::string p = prefix;
  if (!db.IsConnected() && !db.Connect()) fw::MsgBox("Can't open Drovana.sdb database file.");
  // Without a connection the window keeps the frame it was laid out with.
  auto rs = db.IsConnected() ? db.Select("Select * from Settings") : nullptr;
  struct Done {
    bool& flag;
    ~Done() { flag = true; }
  } done{frameRestored_};
  if (!rs || rs->Eof()) return;
  const auto top = rs->Field(p + "Top").IntegerValue();
  const auto left = rs->Field(p + "Left").IntegerValue();
  const auto height = rs->Field(p + "Height").IntegerValue();
  const auto width = rs->Field(p + "Width").IntegerValue();
  SetFrame(top < 1 ? 70 : static_cast<int>(top), left < 0 ? 10 : static_cast<int>(left),
           static_cast<int>(std::max<int64_t>(height, minHeight)),
           static_cast<int>(std::max<int64_t>(width, minWidth)));
}

std::string ToolWindow::InputName() const { return fInput ? fInput->Name() : std::string(); }

void ToolWindow::StartProcess() {
  if (!fInput) return;
  fw::CriticalSection* gate = profile_.gate->get();
  if (gate) gate->Enter();
  if (*profile_.jobFlag) {
    stStatus->SetText(profile_.waitingText);
    tWait.SetMode(fw::Timer::ModeMultiple);
    if (gate) gate->Leave();
    return;
  }
  *profile_.jobFlag = true;
  holdsGate_ = true;
  if (gate) gate->Leave();

  EmptyLists();
  stStatus->SetText("File selected: " + InputName());
  stStatus->Refresh();

  const fw::FolderItem app = fw::FolderItem::ApplicationFolder();
  // Only the application folder's own program: another one on the search path may print other lines.
  fProgram = app.Child(profile_.program);
  if (!fProgram || !fProgram->Exists()) {
    fProgram.reset();
    fw::MsgBox(profile_.missingText);
    ReleaseGate();
    return;
  }
  fOutput = app.Child(profile_.outputName);
  if (fOutput && fOutput->Exists()) fOutput->Delete();
  tDeleteCount = 0;
  tDeleteOutput.SetMode(fw::Timer::ModeMultiple);
}

void ToolWindow::tWait_Action() {
  if (*profile_.jobFlag) return;
  tWait.SetMode(fw::Timer::ModeOff);
  StartProcess();
}

void ToolWindow::tDeleteOutput_Action() {
  if (!fOutput) return;
  if (fOutput->Exists()) {
    if (++tDeleteCount > 60) {
      tDeleteOutput.SetMode(fw::Timer::ModeOff);
      fw::MsgBox(profile_.removalText);
      ReleaseGate();
    }
    return;
  }
  tDeleteOutput.SetMode(fw::Timer::ModeOff);
  FilePointer = 0;
  FileLength = 0;
  Lines.clear();
  splitter_.Reset();
  programStarted_ = false;
  LinesIndex = -1;
  ParseMode = "start";
  TimerCallDone = true;
  pbSelectFile->SetEnabled(false);
  ResetJobExtras();
  Deadline = fw::Milliseconds() + kStartWaitMs;
  tJob.SetPeriod(250);
  tJob.SetMode(fw::Timer::ModeMultiple);
  stStatus->SetText("File selected: " + InputName() + ". Starting...");
  stStatus->Refresh();
  Attempts = 1;
  CallProgram();
}

void ToolWindow::ExecuteProgram(const std::vector<std::string>& args) {
  sh.SetStandardOutputFile(fOutput->AbsolutePath());
  sh.SetWorkingFolder(fInput->Parent().AbsolutePath());
  programStarted_ = sh.Execute(fProgram->AbsolutePath(), args) || programStarted_;
}

void ToolWindow::JobTimer_Action() {
  if (!TimerCallDone) return;
  const int64_t now = fw::Milliseconds();
  const int64_t length = fOutput ? fOutput->Length() : 0;
  if (now > Deadline && length == 0) {
    Deadline = now + kStartWaitMs;
    // A program that is still running is never started a second time beside itself.
    if (sh.IsRunning()) return;
    sh.Close();
    ++Attempts;
    if (Attempts > 3) ShowStartFailure();
    stStatus->SetText("File selected: " + InputName() + ". Trying to start " + profile_.program +
                      ". Attempt: " + std::to_string(Attempts));
    CallProgram();
    return;
  }
  TimerCallDone = false;
  Parse();
  TimerCallDone = true;
  // Output that ended without an end line will not get one: the job is over now, not a minute later.
  if (tJob.GetMode() != fw::Timer::ModeOff && holdsGate_ && FileLength > 0 && OutputComplete()) StallEnd();
}

bool ToolWindow::OutputComplete() const {
  return ProgramEnded() && fOutput && fOutput->Length() <= FilePointer && !splitter_.HasPartialLine();
}

void ToolWindow::LoadLines() {
  FileGrew = false;
  const std::optional<fw::FolderItem> out = fw::FolderItem::ApplicationFolder().Child(profile_.outputName);
  const int64_t length = out && out->Exists() ? out->Length() : 0;
  if (length > FileLength) {
    std::ifstream in(out->AbsolutePath(), std::ios::binary);
    if (in) {
      Deadline = fw::Milliseconds() + kStallWaitMs;
      FileGrew = true;
      FileLength = length;
      in.seekg(FilePointer);
      std::string bytes(static_cast<size_t>(length - FilePointer), '\0');
      in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      bytes.resize(static_cast<size_t>(in.gcount()));
      FilePointer += static_cast<int64_t>(bytes.size());
      splitter_.Feed(bytes, Lines);
    }
  }
  // The program has ended: a last line it did not finish is all there will be of it.
  if (ProgramEnded() && length <= FilePointer && splitter_.HasPartialLine()) splitter_.Finish(Lines);
  // Silence alone never ends the job of a program that still runs: the gate would be freed while it
  // works on, and a second program of its kind would start beside it. Closing the window stops it.
  if (!FileGrew && fw::Milliseconds() > Deadline && !sh.IsRunning()) StallEnd();
}

void ToolWindow::ShowSignOfLife(const std::string& inProgress) {
  if (Bar->Value() >= Bar->Maximum()) Bar->SetValue(0);
  Bar->SetValue(Bar->Value() + std::max<int64_t>(1, (Bar->Maximum() - Bar->Value()) / 10));
  Bar->Refresh();
  if (fw::EqualsText(stStatus->Text(), "File selected: " + InputName() + ". Starting...")) {
    stStatus->SetText("File selected: " + InputName() + ". " + inProgress);
    stStatus->Refresh();
  }
}

void ToolWindow::EndJob() {
  ReleaseGate();
  pbSelectFile->SetEnabled(true);
  tJob.SetMode(fw::Timer::ModeOff);
}

void ToolWindow::StallEnd() {
  if (!holdsGate_) return;
  stStatus->SetText(profile_.stallText);
  EndJob();
  fw::Beep();
  if (profile_.stallFillsBar) Bar->SetValue(100);
}

void ToolWindow::ReleaseGate() {
  if (holdsGate_) *profile_.jobFlag = false;
  holdsGate_ = false;
}

void ToolWindow::ChooseFile() {
  std::optional<fw::FolderItem> f = fw::GetOpenFolderItem();
  if (!f) return;
  fInput = f;
  FixPath = 1;
  NewFileChosen();
  StartProcess();
}

void ToolWindow::DropFile(const std::vector<std::string>& paths) {
  for (const std::string& p : paths) {
    std::optional<fw::FolderItem> f = fw::FolderItem::FromAbsolutePath(p);
    if (!f || f->IsFolder()) continue;
    fInput = f;
    FixPath = 1;
    NewFileChosen();
    StartProcess();
    return;
  }
}

void ToolWindow::Event_Close() {
  SaveSize();
  // The window's program is killed with it (the shell belongs to the window); the gate must not stay
  // taken by a job that no longer exists.
  sh.Close();
  ReleaseGate();
}
