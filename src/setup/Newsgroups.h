#pragma once
// The newsgroup-list window (one shared instance): a server's whole newsgroup list fetched into its
// group file, searched by a part of the name, dragged into the Groups window; new groups since the last
// fetch, and the article counts of selected groups.
#include <cstdint>
#include <memory>
#include <string>

#include "framework/Window.h"
#include "setup/EditMenu.h"

namespace fw {
class Database;
class EditField;
class ListBox;
class PopupMenu;
class PushButton;
class StaticText;
class TabPanel;
class TCPSocket;
class Thread;
}  // namespace fw

class Newsgroups final : public fw::Window {
 public:
  Newsgroups();
  ~Newsgroups() override;

  // Connections and the chosen server.
  std::unique_ptr<fw::Database> db;
  std::unique_ptr<fw::Database> ndb;
  std::string Filename;
  std::string TheServerName;
  std::string TheServerURL;
  std::string TheServerUsername;
  std::string TheServerPassword;
  int32_t TheServerPort = 119;
  std::string LastDate;
  bool DoneLoading = false;
  bool Busy = false;
  int64_t StartTicks = 0;
  std::shared_ptr<fw::Thread> tParse;
  std::string state;
  std::string state2;
  // A whole list reply, taken out of the socket when its end arrived and handed to the parser.
  std::string ReceivedList;
  // The row whose GROUP reply is awaited: the count goes there even when the user clicks elsewhere.
  int TrafficRow = -1;

  // Controls.
  fw::StaticText* stServers;
  fw::PopupMenu* pmServers;
  fw::PushButton* pbHelp;
  fw::TabPanel* TabPanel1;
  fw::StaticText* StaticText2;
  fw::EditField* efSearch;
  fw::PushButton* pbSearch;
  fw::ListBox* GroupList;
  fw::PushButton* pbDownloadAll;
  fw::PushButton* pbTraffic;
  fw::ListBox* NewGroupList;
  fw::PushButton* pbCheckForNew;
  fw::StaticText* stStatus;
  std::unique_ptr<fw::TCPSocket> News;
  EditMenu cmEdit;

  void Event_Open() override;

  void pmServers_Change();
  void pbHelp_Action();
  void pbSearch_Action();
  bool GroupList_DragRow(int row, std::string& text);
  bool NewGroupList_DragRow(int row, std::string& text);
  void pbDownloadAll_Action();
  void pbTraffic_Action();
  void pbCheckForNew_Action();
  void News_DataAvailable();
  void News_Error(int code);

  void ClearNewsBuffer();
  void ParseAllGroups();
  void LogOff();
  void ParseNewGroups();
  void FormatLastDate();
  void BuildServersMenu();
  void LoadTheServer(int64_t id);
  bool OpenDatabase();
  void ShowServerTotal();
  void DisableScreen();
  void EnableScreen();
  void CountFirstGroup();
  void CountNextGroup();

  static void RegisterWindowMethods();

 private:
  void StartOperation(const std::string& operation);
  void SetStatus(const std::string& text);
  // Writes a command unless its argument could carry a second one; false (and the operation ends)
  // when refused.
  bool SendCommand(const std::string& verb, const std::string& argument, const std::string& nextState);
  // An operation that failed: the reason stays shown, the server is told goodbye and the buttons come
  // back so the user can try again.
  void FailOperation(const std::string& text);
  void AskForGroup(int row);
};
