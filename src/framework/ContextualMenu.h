#pragma once
// A popup menu of text rows opened at the mouse, as windows show on a contextual click. Not a control:
// the window (or one of its members) owns it and fills it before each Popup.
#include <functional>
#include <string>
#include <vector>

namespace fw {

class ContextualMenu final {
 public:
  // Tests answer popups through a responder: it gets the rows that can be chosen (separators left out)
  // and returns the text of the row to choose, "" for none.
  using Responder = std::function<std::string(const std::vector<std::string>& rows)>;

  ContextualMenu() = default;
  ContextualMenu(const ContextualMenu&) = delete;
  ContextualMenu& operator=(const ContextualMenu&) = delete;

  // "-" adds a separator. "&" in a row is shown as itself, not as a mnemonic.
  void AddRow(const std::string& text);
  void DeleteAllRows() { rows_.clear(); }
  // All rows as added, separators included.
  const std::vector<std::string>& Rows() const { return rows_; }
  // The rows the user can choose.
  std::vector<std::string> ChoosableRows() const;

  // Opens the menu at the mouse position and waits for the choice in a nested loop (inside the UI
  // context). Action then fires with the chosen row's text. Returns that text, "" when nothing was chosen.
  std::string Popup();

  static void SetResponder(Responder responder);

  std::function<void(const std::string& rowText)> Action;

 private:
  std::vector<std::string> rows_;
};

}  // namespace fw
