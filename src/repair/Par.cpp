#include "repair/Par.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <set>
#include <vector>

#include "app/CodeDatabase.h"
#include "app/CodeGlobals.h"
#include "app/CodeSetupWindows.h"
#include "app/CodeWindowMethods.h"
#include "framework/Application.h"
#include "framework/Clock.h"
#include "framework/Desktop.h"
#include "framework/ListBox.h"
#include "framework/MessageBox.h"
#include "framework/ProgressBar.h"
#include "framework/PushButton.h"
#include "framework/RecordSet.h"
#include "framework/StaticText.h"
#include "framework/Text.h"
#include "repair/AdviceWindows.h"
#include "repair/Rar.h"
#include "toolkit/CodeModule.h"
#include "toolkit/CodeNames.h"
#include "toolkit/CodeText.h"

namespace {

const ToolProfile kParProfile = {
    &Code::ParJobRunning,
    &Code::csPar,
    "Waiting for previous Par window to finish...",
    "par2",
    "The par2 file is missing from your Drovana folder.",
    "unPar.txt",
    "Please go into your Drovana folder and remove the unPar.txt file.",
    "Process incomplete.",
    false,
};

constexpr const char* kStopRepairText =
    "par2 is still working on this set. Stop it and close the window? Files it was repairing are put back "
    "as they were.";

constexpr int kMinWidth = 300;
constexpr int kMinHeight = 140;

bool IsFirstVolume(const std::string& name) {
  const std::string n = fw::Lowercase(name);
  auto ends = [&n](const std::string& e) {
    return n.size() >= e.size() && n.compare(n.size() - e.size(), e.size(), e) == 0;
  };
  return ends("part1.rar") || ends("part01.rar") || ends("part001.rar") ||
         (ends(".rar") && n.find(".part") == std::string::npos);
}

}  // namespace

Par::Par() : ToolWindow("Par", kParProfile) {
  SetTitle("PAR");
  SetFrame(100, 100, 233, 640);
  SetMinSize(kMinWidth, kMinHeight);
  SetMaxSize(32000, 32000);
  pbHelp = new fw::PushButton(this, "pbHelp", 6, 8, 69, 24, "Help");
  pbHelp->SetBold(true);
  pbHelp->SetTextSize(10);
  pbSelectFile = new fw::PushButton(this, "pbSelectFile", 506, 8, 128, 24, "Select PAR File");
  pbSelectFile->SetTextSize(10);
  pbSelectFile->SetLocks(fw::LockTop | fw::LockRight);
  pbSelectFile->SetHelpTag("You can also drop a PAR file here.");
  List = new fw::ListBox(this, "List", 1, 40, 638, 145, 2);
  List->SetLocks(fw::LockLeft | fw::LockTop | fw::LockRight | fw::LockBottom);
  List->CellTextColor = [this](int row, int) -> std::optional<uint32_t> {
    return RowColor(List->Cell(row, 1));
  };
  Bar = new fw::ProgressBar(this, "Bar", 5, 196, 627, 12);
  Bar->SetLocks(fw::LockLeft | fw::LockRight | fw::LockBottom);
  stStatus = new fw::StaticText(this, "stStatus", 6, 213, 549, 18, "Ready.");
  stStatus->SetTextSize(10);
  stStatus->SetLocks(fw::LockLeft | fw::LockRight | fw::LockBottom);
  stTime = new fw::StaticText(this, "stTime", 582, 213, 48, 18, "00:00:00");
  stTime->SetTextSize(10);
  stTime->SetAlignment(fw::StaticText::Align::Right);
  stTime->SetLocks(fw::LockRight | fw::LockBottom);
  pbHelp->Action = [this] { pbHelp_Action(); };
  WireEvents();
}

void Par::Event_Open() {
  stTime->SetVisible(false);
  RestoreFrame("Par", kMinWidth, kMinHeight);
  stTime->SetLeft(stTime->Left() - 6);
  List->SetHasHeading(true);
  List->SetHeading(0, "Filename");
  List->SetHeading(1, "Status");
  std::string widths = "385,238";
  if (db.IsConnected()) {
    auto rs = db.Select("Select ParCols from Settings");
    if (rs && !rs->Eof() && !rs->Field("ParCols").StringValue().empty())
      widths = rs->Field("ParCols").StringValue();
  }
  List->SetColumnWidths(widths);
  List->SetColumnAlignment(0, fw::ListBox::AlignLeft);
  List->SetColumnAlignment(1, fw::ListBox::AlignCenter);
}

void Par::SaveSize() {
  if (Top() < 1) return;
  Code::SaveToDB({{"Update Settings Set ParTop=" + std::to_string(Top()) +
                       ", ParLeft=" + std::to_string(Left()) + ", ParHeight=" + std::to_string(Height()) +
                       ", ParWidth=" + std::to_string(Width()) + ", ParCols=?",
                   {fw::SqlValue(List->ColumnWidths())}}},
                 Code::kNoCallBack);
}

void Par::OpenDocumentEvent(const fw::FolderItem& f) {
  fInput = f;
  fRAR.reset();
  FixPath = 2;
  StartProcess();
}

void Par::pbHelp_Action() { fw::Desktop::ShowURL(Code::MakerHost + "/dvna/help_par.html?source=Drovana"); }

void Par::EmptyLists() {
  List->DeleteAllRows();
  List->Refresh();
}

void Par::ResetJobExtras() {
  Bar->SetValue(0);
  stTime->SetText("00:00:00");
}

void Par::ShowStartFailure() { fw::Single<ParFailed>::Get().Show(); }

uint32_t Par::RowColor(const std::string& status) {
  // par2 calls a 0-byte file "empty": it is as damaged as any other.
  return fw::InStr(status, "missing") > 0 || fw::InStr(status, "damaged") > 0 ||
                 fw::InStr(status, "empty") > 0
             ? 0xff0000
             : 0x000000;
}

void Par::CallPar2Exe() {
  const std::string input =
      FixPath == 1 ? Code::GetFixedPath(fInput->AbsolutePath()) : Code::GetFixedPath2(fInput->AbsolutePath());
  RememberSet();
  // Absolute paths and an argument list: no shell, no working-folder guesswork, no name read as an option.
  ExecuteProgram({"repair", "--", input});
}

namespace {

// Calls f(name, stat) for each regular file directly in the folder open as dir.
template <class F>
void EachRegularFile(int dir, F&& f) {
  const int copy = ::dup(dir);
  if (copy < 0) return;
  DIR* d = ::fdopendir(copy);
  if (!d) {
    ::close(copy);
    return;
  }
  while (const dirent* e = ::readdir(d)) {
    struct stat st {};
    if (::fstatat(dir, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) f(e->d_name, st);
  }
  ::closedir(d);
}

// "<name>.<digits>": the name par2 gives a file it sets aside; base gets <name>.
bool IsSetAsideName(const std::string& name, std::string& base) {
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return false;
  for (size_t i = dot + 1; i < name.size(); ++i)
    if (name[i] < '0' || name[i] > '9') return false;
  base = name.substr(0, dot);
  return true;
}

}  // namespace

void Par::RememberSet() {
  setBefore_.clear();
  const int dir = ::open(fInput->Parent().AbsolutePath().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  EachRegularFile(dir, [this](const std::string& name, const struct stat& st) {
    setBefore_[name] = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  });
  ::close(dir);
}

void Par::PutSetBack() {
  if (!fInput) return;
  // The files par2 was making: the targets its output names.
  std::set<std::string> targets;
  if (fOutput) {
    std::ifstream in(fOutput->AbsolutePath(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> lines;
    repair::OutputLineSplitter split;
    split.Feed(bytes, lines);
    split.Finish(lines);
    for (const std::string& l : lines) {
      std::string name = repair::Par2TargetName(l);
      if (!name.empty() && name.find('/') == std::string::npos) targets.insert(std::move(name));
    }
  }
  const int dir = ::open(fInput->Parent().AbsolutePath().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  std::vector<std::pair<std::string, std::string>> renames;  // set-aside file, its own name
  std::vector<std::string> removals;
  EachRegularFile(dir, [&](const std::string& name, const struct stat& st) {
    if (setBefore_.count(name)) return;
    std::string base;
    const auto before = IsSetAsideName(name, base) ? setBefore_.find(base) : setBefore_.end();
    // Set aside by this run: the very file that had the other name when par2 started.
    if (before != setBefore_.end() && before->second == std::make_pair(static_cast<uint64_t>(st.st_dev),
                                                                       static_cast<uint64_t>(st.st_ino))) {
      renames.emplace_back(name, base);
    } else if (targets.count(name)) {
      removals.push_back(name);
    }
  });
  for (const auto& [aside, own] : renames) ::renameat(dir, aside.c_str(), dir, own.c_str());
  for (const std::string& name : removals) ::unlinkat(dir, name.c_str(), 0);
  ::close(dir);
  setBefore_.clear();
}

bool Par::Event_CancelClose() {
  if (!sh.IsRunning()) return false;
  return fw::MsgBoxOKCancel(kStopRepairText, "PAR") != fw::MsgButton::OK;
}

void Par::Event_Close() {
  // par2 stopped half way has renamed the damaged files and begun their repaired copies: neither is of use
  // to a later run, which would then need many more recovery blocks.
  if (sh.IsRunning() && sh.KillAndWait()) PutSetBack();
  ToolWindow::Event_Close();
}

void Par::UpdateTime(double percent) {
  if (percent == 0) return;
  const double elapsed = static_cast<double>(fw::Ticks() - StartTick);
  const double left = elapsed / percent * (100 - percent);
  const double t = left / 60;
  const double hours = std::floor(t / 3600);
  const auto s = static_cast<int64_t>(t);
  const int64_t minutes = (s % 3600) / 60;
  const int64_t seconds = s % 60;
  if (hours < 0 || minutes < 0 || seconds < 0) return;
  auto two = [](int64_t v) { return v < 10 ? "0" + std::to_string(v) : std::to_string(v); };
  if (!stTime->Visible()) stTime->SetVisible(true);
  stTime->SetText(two(static_cast<int64_t>(hours)) + ":" + two(minutes) + ":" + two(seconds));
  stTime->Refresh();
}

void Par::SetStatus(const std::string& text) {
  if (stStatus->Text() != text) stStatus->SetText(text);
}

double Par::NumberAt(const std::string& line, int64_t start, int64_t count) {
  return fw::Val(fw::Mid(line, start, std::max<int64_t>(count, 0)));
}

void Par::HandleTarget(const std::string& line, bool afterRepair) {
  const int64_t p = Code::InstrRev(line, " - ");
  if (p == 0) return;
  const int64_t len = fw::Len(line);
  const std::string name = fw::Mid(line, 10, p - 11);
  const std::string verdict = fw::Mid(line, p + 3, len - p - 3);
  if (afterRepair) {
    for (int r = 0; r < List->ListCount(); ++r) {
      if (fw::EqualsText(List->Cell(r, 0), name)) {
        List->SetCell(r, 1, verdict);
        List->SetListIndex(r);
        break;
      }
    }
    return;
  }
  List->AddRow({name, verdict});
  List->SetListIndex(List->LastIndex());
  if (!fRAR && IsFirstVolume(name)) fRAR = fInput->Parent().Child(name);
}

void Par::ParsePar2() {
  LoadLines();
  if (Lines.empty()) {
    if (FileGrew) ShowSignOfLife("PAR processing in progress...");
    return;
  }

  for (int32_t i = LinesIndex + 1; i < static_cast<int32_t>(Lines.size()); ++i) {
    LinesIndex = i;
    const std::string& line = Lines[static_cast<size_t>(i)];
    const int64_t len = fw::Len(line);
    // The phase switches, every one tried on every line.
    if (fw::EqualsText(line, "Verifying source files:")) ParseMode = "verify";
    if (repair::BeginsWith(line, "Computing")) {
      ParseMode = "constructing";
      SetStatus("Computing Reed-Solomon matrix...");
    }
    if (repair::BeginsWith(line, "Constructing: done.")) {
      ParseMode = "solving";
      SetStatus("Solving Reed-Solomon matrix...");
    }
    if (repair::BeginsWith(line, "Repairing:")) {
      ParseMode = "repairing";
      if (stStatus->Text() != "Repairing...") {
        stStatus->SetText("Repairing...");
        StartTick = fw::Ticks();
      }
    }
    if (fw::EqualsText(line, "Verifying repaired files:")) {
      ParseMode = "verify repair";
      if (stTime->Text() != "00:00:00") stTime->SetText("00:00:00");
      SetStatus("Verifying repaired files...");
    }

    const std::string mode = fw::Lowercase(ParseMode);
    if (mode == "start") {
      SetStatus("Loading PAR's...");
      if (repair::BeginsWith(line, "Loading ")) {
        List->AddRow(fw::Mid(line, 10, len - 11));
        List->SetListIndex(List->LastIndex());
        Bar->SetValue(0);
      }
      if (repair::BeginsWith(line, "Loading: "))
        Bar->SetValue(static_cast<int64_t>(NumberAt(line, 10, len - 10)));
      if (repair::BeginsWith(line, "Loaded ")) {
        const int64_t p = fw::InStr(line, "including");
        if (p > 0 && List->ListIndex() >= 0)
          List->SetCell(List->ListIndex(), 1, fw::Left(fw::Mid(line, p + 9), 999));
        Bar->SetValue(100);
      }
    } else if (mode == "verify" || mode == "verify repair") {
      if (repair::BeginsWith(line, "Scanning:")) {
        const int64_t p = Code::InstrRev(line, ": ");
        SetStatus(fw::Left(line, p - 1));
        Bar->SetValue(static_cast<int64_t>(NumberAt(line, p + 2, len - 11)));
      }
      if (repair::BeginsWith(line, "Target:")) HandleTarget(line, mode == "verify repair");
    } else if (mode == "constructing" || mode == "solving" || mode == "repairing") {
      const char* word = mode == "constructing" ? "Constructing"
                         : mode == "solving"    ? "Solving"
                                                : "Repairing";
      if (repair::BeginsWith(line, word)) {
        const int64_t p = Code::InstrRev(line, ": ");
        const double n = NumberAt(line, p + 2, len - p - 2);
        Bar->SetValue(static_cast<int64_t>(n));
        if (mode == "repairing") UpdateTime(n);
      }
    }
  }

  // The end line is the last line, or the one before an empty last line.
  std::string end = Lines.back();
  if (end.empty() && Lines.size() > 1) end = Lines[Lines.size() - 2];
  const bool youNeed = repair::BeginsWith(end, "You need");
  if (!fw::EqualsText(end, "Repair complete.") &&
      !fw::EqualsText(end, "All files are correct, repair is not required.") && !youNeed)
    return;
  SetStatus(end);
  Bar->SetValue(100);
  EndJob();
  if (fRAR && fRAR->Exists() && !youNeed) {
    Rar* next = fw::OpenWindow<Rar>();
    next->fInput = fRAR;
    next->FixPath = 2;
    next->Show();
    // This window's gate is a different one; the new window claims the RAR gate or waits for it.
    next->StartProcess();
  } else {
    fw::Beep();
  }
}

Par* Par::HandOff(const fw::FolderItem& parFile, const std::optional<fw::FolderItem>& firstVolume) {
  Par* p = fw::OpenWindow<Par>();
  p->Show();
  p->fInput = parFile;
  p->fRAR = firstVolume;
  p->FixPath = 2;
  p->StartProcess();
  return p;
}

void Par::RegisterWindowMethods() {
  Code::RegisterShow<Par>("Par");
  std::function<void(const fw::FolderItem&, const fw::FolderItem&)> handOff =
      [](const fw::FolderItem& parFile, const fw::FolderItem& firstVolume) { HandOff(parFile, firstVolume); };
  Code::RegisterWindowMethod("Par.HandOff", handOff);
  std::function<void(const fw::FolderItem&)> handOffPar = [](const fw::FolderItem& parFile) {
    HandOff(parFile, std::nullopt);
  };
  Code::RegisterWindowMethod("Par.HandOffWithoutVolume", handOffPar);
  std::function<void(const fw::FolderItem&)> open = [](const fw::FolderItem& f) {
    fw::Single<Par>::Get().OpenDocumentEvent(f);
  };
  Code::RegisterWindowMethod("Par.OpenDocumentEvent", open);
}
