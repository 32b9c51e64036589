#pragma once
// The news-server editor "Setup News Servers" (one shared instance): lists the Servers rows by name,
// edits the selected one, makes and deletes servers, and guides a first run through the first server.
#include <cstdint>
#include <string>

#include "framework/ContextualMenu.h"
#include "framework/Database.h"
#include "framework/Timer.h"
#include "framework/Window.h"

namespace fw {
class EditField;
class ListBox;
class PushButton;
class Separator;
class StaticText;
}  // namespace fw

class Servers final : public fw::Window {
 public:
  // The address new servers get; Save refuses it as not yet entered.
  static constexpr const char* kExampleURL = "news.example.com";
  static constexpr const char* kNoNameMessage = "Please enter a name for the server.";
  static constexpr const char* kNoURLMessage =
      "Please enter your news server's URL. It usually something like this: news.example.com";
  static constexpr const char* kNoServersMessage = "There are no servers to delete.";
  // Save and Delete need a listed server behind the fields.
  static constexpr const char* kNoSelectionMessage = "Please select a server first.";
  static constexpr const char* kNewServerName = "New Server";

  Servers();

  void ServersList_Change();
  bool ServersList_KeyDown(char key);
  bool efName_MouseDown(int x, int y);
  void efName_TextChange();
  bool efURL_MouseDown(int x, int y);
  void efURL_TextChange();
  bool efUserName_MouseDown(int x, int y);
  void efUserName_TextChange();
  bool efPassword_MouseDown(int x, int y);
  void efPassword_TextChange();
  bool efPort_MouseDown(int x, int y);
  void efPort_TextChange();
  void pbDelete_Action();
  void pbMakeNewServer_Action();
  void pbHelp_Action();
  void pbCancel_Action();
  void pbSaveChanges_Action();
  void pbGoNewsService_Action();
  void FirstRunTimer_Action();
  void cmEdit_Open();
  void cmEdit_Action(const std::string& rowText);

  void Event_Open() override;
  void Event_Close() override;

  void LoadServers();
  void LoadRecord();
  // The call-back of the new-server insert, with the new row's ID.
  void FinishedMakeNew(int32_t id);

  // Registers "Servers.Show" and "Servers.FinishedMakeNew".
  static void FinishedFirstRunSave();
  static void RegisterWindowMethods();

  bool TextLoading = false;
  fw::EditField* ActiveControl = nullptr;
  fw::Database db;

  fw::ListBox* ServersList;
  fw::StaticText* Label1;
  fw::EditField* efName;
  fw::StaticText* Label2;
  fw::EditField* efURL;
  fw::StaticText* Label8;
  fw::EditField* efUserName;
  fw::StaticText* Label9;
  fw::EditField* efPassword;
  fw::StaticText* StaticText2;
  fw::EditField* efPort;
  fw::PushButton* pbDelete;
  fw::PushButton* pbMakeNewServer;
  fw::PushButton* pbHelp;
  fw::PushButton* pbCancel;
  fw::PushButton* pbSaveChanges;
  fw::Separator* Separator2;
  fw::StaticText* StaticText1;
  fw::StaticText* StaticText3;
  fw::PushButton* pbGoNewsService;
  fw::Timer FirstRunTimer;
  fw::ContextualMenu cmEdit;

 private:
  void CreateControls();
  void FieldEdited();
  void SetFieldsEnabled(bool enabled);
  // The ID in hidden cell 99 of the selected row; false when no row is selected.
  bool SelectedID(int64_t& id) const;

  // Set while code removes or selects rows whose record it loads itself.
  bool muteChange_ = false;
};
