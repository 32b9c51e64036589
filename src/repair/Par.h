#pragma once
// The PAR2 window: verifies and repairs a set with par2, lists the PAR files and the verdicts on the
// set's files from par2's output, and hands a good set's first RAR volume to a new RAR window. One shared
// window for the menu, the launcher and opened documents; a new one for each downloaded set.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "repair/ToolWindow.h"

class Par final : public ToolWindow {
 public:
  Par();

  std::optional<fw::FolderItem>& fPar2 = fProgram;  // the par2 program
  // The set's first RAR volume, extracted after a good run; none until known.
  std::optional<fw::FolderItem> fRAR;
  int64_t StartTick = 0;

  fw::StaticText* stTime;
  fw::Timer& tPar = tJob;

  void OpenDocumentEvent(const fw::FolderItem& f);
  // Builds the par2 command and starts it in sh.
  void CallPar2Exe();
  void ParsePar2();
  // Shows the time left from the share of the repair done (a percentage).
  void UpdateTime(double percent);
  void pbHelp_Action();
  void tPar_Action() { JobTimer_Action(); }
  // The text colour of a cell: red for the rows whose status reports a missing, damaged or empty file.
  static uint32_t RowColor(const std::string& status);

  void Event_Open() override;
  // Closing while par2 runs asks first: stopping it half way through a repair undoes the repair.
  bool Event_CancelClose() override;
  void Event_Close() override;
  void SaveSize() override;

  // A downloaded set: a new window on the PAR file that extracts firstVolume after a good run. Also
  // registered as "Par.HandOff" for the downloaders, which reach this library by name, and as
  // "Par.HandOffWithoutVolume" for a set whose first volume is not known (par2's report then names it).
  static Par* HandOff(const fw::FolderItem& parFile, const std::optional<fw::FolderItem>& firstVolume);

  static void RegisterWindowMethods();

 protected:
  void EmptyLists() override;
  void ResetJobExtras() override;
  void CallProgram() override { CallPar2Exe(); }
  void Parse() override { ParsePar2(); }
  void ShowStartFailure() override;
  void NewFileChosen() override { fRAR.reset(); }

 private:
  void SetStatus(const std::string& text);
  // The regular files of the input's folder before par2 starts, by name: device and inode.
  void RememberSet();
  // After par2 was stopped: each file it set aside as "<name>.<n>" goes back under its name (over the
  // half-written repair), and a file it had begun to make for a missing one is removed.
  void PutSetBack();
  void HandleTarget(const std::string& line, bool afterRepair);
  // The number in the line from the 1-based position start, count characters long.
  static double NumberAt(const std::string& line, int64_t start, int64_t count);

  std::map<std::string, std::pair<uint64_t, uint64_t>> setBefore_;
};
