#include "repair/Rar.h"

#include <functional>

#include "app/CodeDatabase.h"
#include "app/CodeGlobals.h"
#include "app/CodeSetupWindows.h"
#include "app/CodeWindowMethods.h"
#include "framework/Application.h"
#include "framework/Clock.h"
#include "framework/Desktop.h"
#include "framework/EditField.h"
#include "framework/ListBox.h"
#include "framework/ProgressBar.h"
#include "framework/PushButton.h"
#include "framework/RecordSet.h"
#include "framework/StaticText.h"
#include "framework/Text.h"
#include "repair/AdviceWindows.h"
#include "repair/RarNotes.h"
#include "toolkit/CodeModule.h"
#include "toolkit/CodeNames.h"
#include "toolkit/CodeText.h"

namespace {

const ToolProfile kRarProfile = {
    &Code::RarJobRunning,
    &Code::csRar,
    "Waiting for previous Rar window to finish...",
    "unrar",
    "The unrar file is missing from your Drovana folder.",
    "unRar.txt",
    "Please go into your Drovana folder and remove the unRar.txt file.",
    "Archive damaged or incomplete.",
    true,
};

constexpr int kMinWidth = 450;
constexpr int kMinHeight = 140;

}  // namespace

Rar::Rar() : ToolWindow("Rar", kRarProfile) {
  SetTitle("RAR");
  SetFrame(150, 150, 232, 640);
  SetMinSize(kMinWidth, kMinHeight);
  SetMaxSize(32000, 32000);
  pbHelp = new fw::PushButton(this, "pbHelp", 6, 8, 69, 24, "Help");
  pbHelp->SetBold(true);
  pbHelp->SetTextSize(10);
  pbSelectFile = new fw::PushButton(this, "pbSelectFile", 523, 8, 111, 24, "Select RAR File");
  pbSelectFile->SetTextSize(10);
  pbSelectFile->SetLocks(fw::LockTop | fw::LockRight);
  pbSelectFile->SetHelpTag("You can also drop a RAR file here.");
  List = new fw::ListBox(this, "List", 2, 40, 315, 145, 1);
  List->SetLocks(fw::LockLeft | fw::LockTop | fw::LockBottom);
  List2 = new fw::ListBox(this, "List2", 325, 40, 313, 145, 1);
  List2->SetLocks(fw::LockLeft | fw::LockTop | fw::LockRight | fw::LockBottom);
  Bar = new fw::ProgressBar(this, "Bar", 5, 196, 627, 12);
  Bar->SetLocks(fw::LockLeft | fw::LockRight | fw::LockBottom);
  stStatus = new fw::StaticText(this, "stStatus", 5, 212, 628, 18, "Ready.");
  stStatus->SetTextSize(10);
  stStatus->SetLocks(fw::LockLeft | fw::LockRight | fw::LockBottom);
  pbHelp->Action = [this] { pbHelp_Action(); };
  WireEvents();
}

void Rar::Event_Open() {
  RestoreFrame("Rar", kMinWidth, kMinHeight);
  List->SetHasHeading(true);
  List->SetHeading(0, "RAR Archive Files");
  List->SetColumnAlignment(0, fw::ListBox::AlignLeft);
  List2->SetHasHeading(true);
  List2->SetHeading(0, "Files Extracted");
  List2->SetColumnAlignment(0, fw::ListBox::AlignLeft);
}

void Rar::SaveSize() {
  if (Top() < 1) return;
  Code::SaveToDB(
      {"Update Settings Set RarTop=" + std::to_string(Top()) + ", RarLeft=" + std::to_string(Left()) +
       ", RarHeight=" + std::to_string(Height()) + ", RarWidth=" + std::to_string(Width())},
      Code::kNoCallBack);
}

void Rar::OpenDocumentEvent(const fw::FolderItem& f) {
  fInput = f;
  FixPath = 2;
  StartProcess();
}

void Rar::pbHelp_Action() { fw::Desktop::ShowURL(Code::MakerHost + "/dvna/help_rar.html?source=Drovana"); }

void Rar::EmptyLists() {
  List->DeleteAllRows();
  List->Refresh();
  List2->DeleteAllRows();
  List2->Refresh();
}

void Rar::ResetJobExtras() {
  Delimiter = "/";
  RarComment.clear();
}

void Rar::ShowStartFailure() { fw::Single<RarFailed>::Get().Show(); }

void Rar::CallUnRarMac() {
  const fw::FolderItem folder = fInput->Parent();
  std::optional<fw::FolderItem> extracted = folder.Child("Extracted_Files");
  if (extracted && !extracted->Exists()) extracted->CreateAsFolder(fw::MadeFor::User);
  const std::string input =
      FixPath == 1 ? Code::GetFixedPath(fInput->AbsolutePath()) : Code::GetFixedPath2(fInput->AbsolutePath());
  const std::string destination = (extracted ? extracted->AbsolutePath() : folder.AbsolutePath()) + "/";
  // An argument list, never a shell line; "--" keeps any name from being read as an option.
  ExecuteProgram({"e", "-o+", "--", input, destination});
}

void Rar::ParseRar() {
  LoadLines();
  if (FileGrew) ShowSignOfLife("RAR extraction in progress...");
  if (Lines.empty()) return;

  for (int32_t i = LinesIndex + 1; i < static_cast<int32_t>(Lines.size()); ++i) {
    LinesIndex = i;
    const std::string& line = Lines[static_cast<size_t>(i)];
    // A: the comment sits between the first volume line and the first line about a file.
    if (fw::EqualsText(ParseMode, "look for comments")) {
      if (!repair::IsUnrarFileLine(line)) {
        RarComment += line + "\r";
      } else {
        ParseMode = "extracting";
        if (RarComment.size() > 2) {
          RarNotes* notes = fw::OpenWindow<RarNotes>();
          notes->efComment->SetText(RarComment);
          RarComment.clear();
        }
      }
    }
    // B: a volume.
    if (repair::BeginsWith(line, "Extracting from")) {
      if (fw::EqualsText(ParseMode, "start")) {
        ParseMode = "look for comments";
        stStatus->SetText("Extracting...");
      }
      const int64_t slash = Code::InstrRev(line, Delimiter);
      if (slash > 0) {
        List->AddRow(fw::Left(fw::Mid(line, slash + 1), 999));
        List->SetListIndex(List->LastIndex());
      }
    }
    // C: a file.
    if (repair::BeginsWith(line, "Extracting  ")) {
      const std::string rest = fw::Left(fw::Mid(line, 13), 9999);
      const int64_t blanks = fw::InStr(rest, "   ");
      std::string name = blanks > 0 ? fw::Left(rest, blanks - 1) : std::string();
      const int64_t slash = Code::InstrRev(name, "/");
      if (slash > 0) name = fw::Mid(name, slash + 1);
      name = fw::Left(name, 999);
      bool listed = false;
      for (int r = 0; r < List2->ListCount() && !listed; ++r)
        listed = fw::EqualsText(List2->Cell(r, 0), name);
      if (!listed) {
        List2->AddRow(name);
        List2->SetListIndex(List2->LastIndex());
      }
    }
  }

  const std::string& last = Lines.back();
  const bool allOK = fw::EqualsText(last, "All OK");
  const bool noFiles = fw::EqualsText(last, "No files to extract");
  const bool errors = repair::BeginsWith(last, "Total errors: ");
  if (!allOK && !noFiles && !errors) return;
  if (allOK) {
    stStatus->SetText("Extraction complete.");
  } else if (noFiles) {
    stStatus->SetText("Something went wrong.");
  } else {
    stStatus->SetText("Archive damaged or incomplete.");
  }
  EndJob();
  Bar->SetValue(100);
  // Only once the window shows the job ended: the folder may not open, and its message box waits.
  if (allOK) {
    std::optional<fw::FolderItem> extracted = fInput->Parent().Child("Extracted_Files");
    if (extracted && extracted->IsFolder()) fw::Desktop::OpenFolder(extracted->AbsolutePath());
  }
  // The advice is about using what was extracted; a damaged archive needs repair first, not that.
  if (errors) {
    fw::Beep();
    return;
  }
  if (!db.IsConnected()) db.Connect();
  auto rs = db.IsConnected() ? db.Select("Select Future2 From Settings") : nullptr;
  if (rs && !rs->Eof() && !fw::EqualsText(rs->Field("Future2").StringValue(), "n"))
    fw::Single<AfterRAR>::Get().Show();
  fw::Beep();
}

void Rar::RegisterWindowMethods() {
  Code::RegisterShow<Rar>("Rar");
  std::function<void(const fw::FolderItem&)> open = [](const fw::FolderItem& f) {
    fw::Single<Rar>::Get().OpenDocumentEvent(f);
  };
  Code::RegisterWindowMethod("Rar.OpenDocumentEvent", open);
}
