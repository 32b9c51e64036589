#include "setup/FileTypesWin.h"

#include <initializer_list>

#include "app/CodeDatabase.h"
#include "app/CodeGlobals.h"
#include "app/CodeSetupWindows.h"
#include "app/CodeWindowMethods.h"
#include "framework/Database.h"
#include "framework/DatabaseRecord.h"
#include "framework/Desktop.h"
#include "framework/EditField.h"
#include "framework/Font.h"
#include "framework/ListBox.h"
#include "framework/MessageBox.h"
#include "framework/PushButton.h"
#include "framework/RecordSet.h"
#include "framework/StaticText.h"
#include "framework/Text.h"
#include "framework/Thread.h"
#include "setup/NameList.h"
#include "toolkit/CodeText.h"
#include "toolkit/CodeTypeList.h"

namespace {

constexpr const char* kCantOpenDB = "Can't open Drovana.sdb database file.";
constexpr const char* kNameBlank = "The name cannot be blank.";
constexpr const char* kExtBlank = "Please enter an extension";
constexpr const char* kNoTypesToDelete = "There are no types to delete.";
constexpr const char* kClickSomethingFirst = "Please click on something in the list at the left first.";
constexpr const char* kNoTypeCaption = "???";
constexpr const char* kNewTypeName = "New Type";
constexpr const char* kHelpPage = "/dvna/help_file_types.html?source=Drovana";
// The statement writer calls this back after the commit: a parse that ran between the hand-over and the
// commit reloaded the old list and cleared the flag, so it is set again once the change is stored.
constexpr const char* kTypesStored = "FileTypesWin.TypesStored";

std::string InfoCaption(const std::string& ext) { return "What is a " + ext + " file?"; }

}  // namespace

std::string FileTypeInfoPath(const std::string& ext) {
  static const char* hex = "0123456789ABCDEF";
  std::string encoded;
  for (unsigned char c : fw::Lowercase(ext)) {
    const bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                            c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved) {
      encoded += static_cast<char>(c);
    } else {
      encoded += '%';
      encoded += hex[c >> 4];
      encoded += hex[c & 15];
    }
  }
  return "/faq/" + encoded + ".html?Source=Drovana";
}

FileTypesWin::FileTypesWin() : fw::Window("FileTypesWin") {
  SetTitle("File Types");
  SetFrame(90, 90, 260, 470);
  SetMinSize(470, 260);
  SetResizable(true);

  TypesList = new fw::ListBox(this, "TypesList", 10, 10, 165, 240, 1);
  TypesList->SetLocks(fw::LockLeft | fw::LockTop | fw::LockRight | fw::LockBottom);
  Label1 = new fw::StaticText(this, "Label1", 187, 14, 80, 18, "Name:");
  efName = new fw::EditField(this, "efName", 270, 12, 190, 22);
  Label2 = new fw::StaticText(this, "Label2", 187, 46, 80, 18, "Extension:");
  efExt = new fw::EditField(this, "efExt", 270, 44, 50, 22);
  pbGoFileType = new fw::PushButton(this, "pbGoFileType", 326, 43, 134, 24, kNoTypeCaption);
  Label8 = new fw::StaticText(this, "Label8", 187, 78, 80, 18, "Description:");
  efNote = new fw::EditField(this, "efNote", 270, 76, 190, 22);
  pbDelete = new fw::PushButton(this, "pbDelete", 270, 116, 92, 24, "Delete Type");
  pbMakeNewType = new fw::PushButton(this, "pbMakeNewType", 368, 116, 92, 24, "Make New Type");
  pbHelp = new fw::PushButton(this, "pbHelp", 270, 160, 60, 24, "Help");
  pbCancel = new fw::PushButton(this, "pbCancel", 335, 160, 60, 24, "Cancel");
  pbCancel->SetCancel(true);
  pbSaveChanges = new fw::PushButton(this, "pbSaveChanges", 400, 160, 60, 24, "Save");
  for (fw::Control* c :
       std::initializer_list<fw::Control*>{Label1, efName, Label2, efExt, pbGoFileType, Label8, efNote,
                                           pbDelete, pbMakeNewType, pbHelp, pbCancel, pbSaveChanges})
    c->SetLocks(fw::LockTop | fw::LockRight);
  pbGoFileType->SetEnabled(false);
  pbCancel->SetEnabled(false);
  pbSaveChanges->SetEnabled(false);
  // The same size as the other setup windows and the browser: the captions fit the layout at it.
  fw::Font::SetWindowTextSize(*this, 10);

  TypesList->Change = [this] { TypesList_Change(); };
  TypesList->KeyDown = [this](char key) { return TypesList_KeyDown(key); };
  efName->TextChange = [this] { efName_TextChange(); };
  efExt->TextChange = [this] { efExt_TextChange(); };
  efNote->TextChange = [this] { efNote_TextChange(); };
  cmEdit.Attach(*efName);
  cmEdit.Attach(*efExt);
  cmEdit.Attach(*efNote);
  pbGoFileType->Action = [this] { pbGoFileType_Action(); };
  pbDelete->Action = [this] { pbDelete_Action(); };
  pbMakeNewType->Action = [this] { pbMakeNewType_Action(); };
  pbHelp->Action = [this] { pbHelp_Action(); };
  pbCancel->Action = [this] { pbCancel_Action(); };
  pbSaveChanges->Action = [this] { pbSaveChanges_Action(); };
}

FileTypesWin::~FileTypesWin() = default;

void FileTypesWin::Event_Open() {
  db = std::make_unique<fw::Database>();
  db->SetDatabaseFile(Code::GlobalDBPath());
  if (!db->Connect()) fw::MsgBox(kCantOpenDB);
  TypesList->SetHeading(0, "File Types");
  TypesList->HasHeading(true);
  TypesList->SetColumnAlignment(0, fw::ListBox::AlignLeft);
  TypesList->SetColumnWidths("135");
  efName->SetEnabled(false);
  efExt->SetEnabled(false);
  efNote->SetEnabled(false);
  pbSaveChanges->SetEnabled(false);
  LoadTypes();
}

// Pending edits are dropped without a question.
void FileTypesWin::Event_Close() {}

void FileTypesWin::LoadTypes() {
  auto rs = db->Select("Select * from FileTypes Order by Name");
  if (!rs) return;
  AddNamesWithIDs(*TypesList, *rs);
}

void FileTypesWin::LoadRecord() {
  TextLoading = true;
  bool loaded = false;
  if (const int row = TypesList->ListIndex(); row >= 0) {
    auto rs = db->Select("Select * from FileTypes where ID=?", {fw::ValInt64(TypesList->Cell(row, 99))});
    // A type that is gone shows as nothing selected.
    if (rs && !rs->Eof()) {
      efName->SetText(rs->Field("Name").StringValue());
      efExt->SetText(rs->Field("Ext").StringValue());
      efNote->SetText(rs->Field("Note").StringValue());
      TheExt = rs->Field("Ext").StringValue();
      pbGoFileType->SetCaption(InfoCaption(TheExt));
      loaded = true;
    }
  }
  if (!loaded) {
    efName->SetText("");
    efExt->SetText("");
    efNote->SetText("");
    pbGoFileType->SetCaption(kNoTypeCaption);
  }
  for (fw::Control* c : std::initializer_list<fw::Control*>{efName, efExt, efNote, pbGoFileType})
    c->SetEnabled(loaded);
  pbSaveChanges->SetEnabled(false);
  pbCancel->SetEnabled(false);
  pbMakeNewType->SetEnabled(true);
  TextLoading = false;
}

void FileTypesWin::TypesList_Change() { LoadRecord(); }

bool FileTypesWin::TypesList_KeyDown(char key) {
  if (key == 127) pbDelete_Action();
  return false;
}

void FileTypesWin::EditedState() {
  if (TextLoading) return;
  pbSaveChanges->SetEnabled(true);
  pbCancel->SetEnabled(true);
  pbMakeNewType->SetEnabled(false);
}

void FileTypesWin::efName_TextChange() { EditedState(); }
void FileTypesWin::efExt_TextChange() { EditedState(); }
void FileTypesWin::efNote_TextChange() { EditedState(); }

void FileTypesWin::TypesChanged() { Code::NeedToLoadTypes = true; }

void FileTypesWin::pbSaveChanges_Action() {
  const int row = TypesList->ListIndex();
  if (row < 0) return;
  const std::string name = efName->Text();
  if (name.empty()) {
    fw::MsgBox(kNameBlank);
    efName->SetFocus();
    return;
  }
  if (const std::string c = Code::BadSQLChar(name); !c.empty()) {
    fw::MsgBox("Sorry, the name can not contain a " + c + ". Please remove it.");
    efName->SetFocus();
    return;
  }
  if (efExt->Text().empty()) {
    fw::MsgBox(kExtBlank);
    efExt->SetFocus();
    return;
  }
  Code::SaveToDB({Code::SqlStatement("Update FileTypes Set Name=?, Ext=?, Note=? Where ID=?",
                                     {name, fw::Lowercase(efExt->Text()), efNote->Text(),
                                      fw::ValInt64(TypesList->Cell(row, 99))})},
                 kTypesStored);
  TypesList->SetCell(row, 0, name);
  TypesChanged();
  pbSaveChanges->SetEnabled(false);
  pbCancel->SetEnabled(false);
  pbMakeNewType->SetEnabled(true);
}

void FileTypesWin::pbCancel_Action() { LoadRecord(); }

void FileTypesWin::pbMakeNewType_Action() {
  pbMakeNewType->SetEnabled(false);
  fw::DatabaseRecord rec;
  rec.Column("Name", kNewTypeName);
  rec.Column("Ext", "");
  rec.Column("Note", "");
  Code::AddRecToDB("FileTypes", {rec}, "FileTypesWin.FinishedNewType");
}

void FileTypesWin::FinishedNewType(int32_t id) {
  TypesList->AddRow(kNewTypeName);
  const int row = TypesList->LastIndex();
  TypesList->SetCell(row, 99, fw::Str(id));
  TypesList->SetListIndex(row);
  pbSaveChanges->SetEnabled(false);
  pbMakeNewType->SetEnabled(true);
}

void FileTypesWin::pbDelete_Action() {
  const int n = TypesList->ListCount();
  if (n == 0) {
    fw::MsgBox(kNoTypesToDelete);
    return;
  }
  const int i = TypesList->ListIndex();
  if (i < 0) return;
  if (fw::MsgBoxOKCancel("Delete " + TypesList->Cell(i, 0) + "?", "Drovana") != fw::MsgButton::OK) return;
  const int64_t id = fw::ValInt64(TypesList->Cell(i, 99));
  const int next = i == 0 ? 0 : (i == n - 1 ? n - 2 : i);
  Code::SaveToDB({Code::SqlStatement("Delete from FileTypes where ID=?", {id})}, kTypesStored);
  TypesList->RemoveRow(i);
  TypesChanged();
  if (TypesList->ListCount() > 0) {
    TypesList->SetListIndex(next);
  } else {
    // The lost selection already blanked the fields; Make New Type stays usable.
    TextLoading = true;
    efName->SetText("");
    efExt->SetText("");
    efNote->SetText("");
    TextLoading = false;
    pbSaveChanges->SetEnabled(false);
  }
}

void FileTypesWin::pbGoFileType_Action() {
  if (TheExt.empty()) {
    fw::MsgBox(kClickSomethingFirst);
    return;
  }
  fw::Desktop::ShowURL(Code::MakerHost + FileTypeInfoPath(TheExt));
}

void FileTypesWin::pbHelp_Action() { fw::Desktop::ShowURL(Code::MakerHost + kHelpPage); }

void FileTypesWin::RegisterWindowMethods() {
  Code::RegisterShow<FileTypesWin>("FileTypesWin");
  Code::RegisterWindowMethod<void(int32_t)>("FileTypesWin.FinishedNewType",
                                            Code::ListedRowCallBack(&FileTypesWin::FinishedNewType));
  // Needs no window: the flag is the module's.
  Code::RegisterWindowMethod<void()>(kTypesStored, Code::CallBack([] { Code::NeedToLoadTypes = true; }));
}
