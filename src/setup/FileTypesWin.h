#pragma once
// The file types window (one shared instance): the FileTypes rows by name, edited by name, extension and
// description. Every save and delete marks the subject parser's type list for a reload.
#include <cstdint>
#include <memory>
#include <string>

#include "framework/Window.h"
#include "setup/EditMenu.h"

namespace fw {
class Database;
class EditField;
class ListBox;
class PushButton;
class StaticText;
}  // namespace fw

class FileTypesWin final : public fw::Window {
 public:
  FileTypesWin();
  ~FileTypesWin() override;

  std::unique_ptr<fw::Database> db;
  bool TextLoading = false;
  std::string TheExt;

  fw::ListBox* TypesList;
  fw::StaticText* Label1;
  fw::EditField* efName;
  fw::StaticText* Label2;
  fw::EditField* efExt;
  fw::PushButton* pbGoFileType;
  fw::StaticText* Label8;
  fw::EditField* efNote;
  fw::PushButton* pbDelete;
  fw::PushButton* pbMakeNewType;
  fw::PushButton* pbHelp;
  fw::PushButton* pbCancel;
  fw::PushButton* pbSaveChanges;
  // The fields' contextual menu; its ActiveControl is the field it was opened on.
  EditMenu cmEdit;

  bool TypesList_KeyDown(char key);
  void TypesList_Change();
  void efName_TextChange();
  void efExt_TextChange();
  void pbGoFileType_Action();
  void efNote_TextChange();
  void pbDelete_Action();
  void pbMakeNewType_Action();
  void pbHelp_Action();
  void pbCancel_Action();
  void pbSaveChanges_Action();
  void Event_Close() override;
  void Event_Open() override;
  void LoadTypes();
  void LoadRecord();

  // The call-back of the new-type insert: lists the new row with id in its hidden column 99.
  void FinishedNewType(int32_t id);

  static void RegisterWindowMethods();

 private:
  void EditedState();
  void TypesChanged();
};

// The information page's address path for an extension: "/faq/" + the extension in lower case, percent-
// encoded, + ".html?Source=Drovana".
std::string FileTypeInfoPath(const std::string& ext);
