#pragma once
// The edit context menu "cmEdit" shared by the editable fields of the setup and notice windows: a
// contextual click opens it without moving caret or selection, and its rows act on the field clicked.
#include <string>

#include "framework/ContextualMenu.h"

namespace fw {
class EditField;
}

// One per window: the window's cmEdit and its ActiveControl (the field last clicked contextually).
class EditMenu final {
 public:
  EditMenu();  // adds the rows once (cmEdit_Open)
  EditMenu(const EditMenu&) = delete;
  EditMenu& operator=(const EditMenu&) = delete;

  // Makes a contextual click in field open this menu (the field's MouseDown).
  void Attach(fw::EditField& field);

  // A field's mouse-down: a contextual click stores the field, pops the menu and answers true, so the
  // field keeps its caret and selection; any other click answers false.
  bool MouseDown(fw::EditField& field);

  // cmEdit_Action: acts on ActiveControl with the chosen row (compared without regard to case).
  void Action(const std::string& rowText);

  fw::ContextualMenu cmEdit;
  fw::EditField* ActiveControl = nullptr;
};

// The rows of every cmEdit, in order.
void FillEditMenu(fw::ContextualMenu& cmEdit);

// A field's mouse-down for a window that holds its own cmEdit and ActiveControl: a contextual click
// stores the field in activeControl, pops cmEdit (whose Action does the row) and answers true.
bool EditMenuMouseDown(fw::EditField& field, fw::ContextualMenu& cmEdit, fw::EditField*& activeControl);

// Performs a cmEdit row on field. A password field never gives its text to the clipboard: Cut and
// Copy do nothing there.
void DoEditMenuAction(fw::EditField* field, const std::string& rowText);

// For windows that need nothing beyond the menu itself: field's contextual click opens one cmEdit
// shared by all such fields (the menu is modal, so one field at a time uses it).
void AttachEditMenu(fw::EditField& field);
