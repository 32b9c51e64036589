#pragma once
// The chosen-newsgroups window (one shared instance): the Newsgroups rows of one server at a time, edited
// by name and group name, made new, deleted with their Files rows, and added by dropping names on the list.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/Window.h"
#include "setup/EditMenu.h"

namespace fw {
class Database;
class EditField;
class ListBox;
class PopupMenu;
class PushButton;
class StaticText;
}  // namespace fw

class Groups final : public fw::Window {
 public:
  Groups();
  ~Groups() override;

  // The group name every new row starts with; a row still holding it is no real group yet.
  static constexpr const char* kPlaceholderGroupname = "alt.binaries.something";

  bool TextLoading = false;
  bool DoneLoading = false;
  std::unique_ptr<fw::Database> db;
  std::string LastGroupAdded;

  fw::StaticText* stServers;
  fw::PopupMenu* pmServers;
  fw::ListBox* List;
  fw::StaticText* Label1;
  fw::EditField* efName;
  fw::StaticText* Label8;
  fw::EditField* efGroupname;
  fw::PushButton* pbDelete;
  fw::PushButton* pbNewGroup;
  fw::PushButton* pbSelect;
  fw::PushButton* pbHelp;
  fw::PushButton* pbCancel;
  fw::PushButton* pbSaveChanges;
  // The fields' contextual menu; its ActiveControl is the field it was opened on.
  EditMenu cmEdit;

  void pmServers_Change();
  bool List_KeyDown(char key);
  void List_DropObject(const std::vector<std::string>& texts);
  void List_Open();
  void List_Change();
  void efName_TextChange();
  void efGroupname_TextChange();
  void pbDelete_Action();
  void pbNewGroup_Action();
  void pbSelect_Action();
  void pbHelp_Action();
  void pbCancel_Action();
  void pbSaveChanges_Action();
  void Event_Open() override;
  void Event_Close() override;
  void LoadGroups();
  void LoadRecord();
  void BuildServersMenu();

  // The call-back of the new-group insert: lists the new row with id in its hidden column 99.
  void FinishedNewGroup(int32_t id);
  // The call-back of the rows inserted for a drop of group names.
  void FinishedDrop();
  // Ends the first run once a real group is stored.
  void CheckForFirstGroup();

  // The chosen server's ID, 0 when the popup has no chosen row.
  int64_t ChosenServerID() const;

  static void RegisterWindowMethods();

 private:
  void EditedState();
  void SetNewGroupEnabled(bool enabled);
  void SetDropping(bool dropping);
};
