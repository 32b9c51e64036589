#pragma once
// The RAR window: extracts an archive with unrar into "Extracted_Files" beside it, listing the volumes
// read and the files extracted from unrar's output. One shared window for the menu, the launcher and
// opened documents; a new one for each set a finished repair hands on.
#include <string>

#include "repair/ToolWindow.h"

class Rar final : public ToolWindow {
 public:
  Rar();

  std::optional<fw::FolderItem>& fRar = fProgram;  // the unrar program
  std::string Delimiter = "/";
  std::string RarComment;

  fw::ListBox* List2;
  fw::Timer& tRar = tJob;

  // A document opened with the application: extract it.
  void OpenDocumentEvent(const fw::FolderItem& f);
  // Builds the unrar command and starts it in sh.
  void CallUnRarMac();
  void ParseRar();
  void pbHelp_Action();
  void tRar_Action() { JobTimer_Action(); }

  void Event_Open() override;
  void SaveSize() override;

  // Registers "Rar.Show" and "Rar.OpenDocumentEvent" for the application.
  static void RegisterWindowMethods();

 protected:
  void EmptyLists() override;
  void ResetJobExtras() override;
  void CallProgram() override { CallUnRarMac(); }
  void Parse() override { ParseRar(); }
  void ShowStartFailure() override;
};
