#include "setup/EditMenu.h"

#include "framework/EditField.h"
#include "framework/Text.h"

EditMenu::EditMenu() {
  FillEditMenu(cmEdit);
  cmEdit.Action = [this](const std::string& rowText) { Action(rowText); };
}

void EditMenu::Attach(fw::EditField& field) {
  fw::EditField* f = &field;
  field.MouseDown = [this, f](int, int) { return MouseDown(*f); };
}

bool EditMenu::MouseDown(fw::EditField& field) { return EditMenuMouseDown(field, cmEdit, ActiveControl); }

bool EditMenuMouseDown(fw::EditField& field, fw::ContextualMenu& cmEdit, fw::EditField*& activeControl) {
  if (!field.IsContextualClick()) return false;
  activeControl = &field;
  cmEdit.Popup();
  return true;
}

void EditMenu::Action(const std::string& rowText) { DoEditMenuAction(ActiveControl, rowText); }

void FillEditMenu(fw::ContextualMenu& cmEdit) {
  cmEdit.DeleteAllRows();
  for (const char* row : {"Cut", "Copy", "Paste", "Clear", "-", "Cancel"}) cmEdit.AddRow(row);
}

void DoEditMenuAction(fw::EditField* field, const std::string& rowText) {
  if (!field) return;
  const std::string row = fw::Lowercase(rowText);
  if (row == "cut") {
    if (field->Password()) return;
    field->Cut();
  } else if (row == "copy") {
    if (field->Password()) return;
    field->Copy();
  } else if (row == "paste") {
    field->Paste();
  } else if (row == "clear") {
    field->Clear();
  }
  // "Cancel", the separator and a dismissed menu do nothing.
}

void AttachEditMenu(fw::EditField& field) {
  static EditMenu shared;
  fw::EditField* f = &field;
  field.MouseDown = [f](int, int) {
    const bool handled = shared.MouseDown(*f);
    shared.ActiveControl = nullptr;  // the field may go with its window; keep no reference past the popup
    return handled;
  };
}
