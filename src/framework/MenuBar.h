#pragma once
// The application's one menu bar model. Every window shows it through a QMenuBar of its own built from
// the same QActions, so a check mark or an enabled state set once is what every window shows.
//
// Choosing an item runs the front window's handler for the item's name, or the application's when the
// window has none or its handler declines. Before a menu opens (and when a window comes to the front, so
// shortcuts follow the same rules) the enabling pass runs: each item is enabled exactly when the
// application or the front window has a handler for it, then the application's Event_EnableMenuItems
// and last the front window's, which may undo what the application enabled.
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;

namespace fw {

class Window;

class MenuBar final {
 public:
  // One entry of a menu. Handles stay valid as long as the bar lives.
  class MenuItem final {
   public:
    MenuItem(const MenuItem&) = delete;
    MenuItem& operator=(const MenuItem&) = delete;

    const std::string& Name() const { return name_; }
    bool IsSeparator() const { return separator_; }

    // "&" marks the mnemonic, "&&" is a literal ampersand.
    std::string Caption() const;
    void SetCaption(const std::string& caption);
    bool Enabled() const;
    void SetEnabled(bool enabled);
    bool Checked() const { return checked_; }
    void SetChecked(bool checked);
    bool Visible() const;
    void SetVisible(bool visible);
    // The shortcut in Qt's portable form ("Ctrl+Shift+N"), "" for none.
    std::string Shortcut() const;

    // The shared action every window's menu shows.
    QAction* Action() const { return action_; }

   private:
    friend class MenuBar;
    MenuItem(std::string name, bool separator, QAction* action)
        : name_(std::move(name)), separator_(separator), action_(action) {}

    std::string name_;
    bool separator_;
    // Kept here rather than trusted to the action: Qt flips a checkable action on every trigger, while
    // in this model only code sets the mark.
    bool checked_ = false;
    QAction* action_;
  };

  MenuBar();
  ~MenuBar();
  MenuBar(const MenuBar&) = delete;
  MenuBar& operator=(const MenuBar&) = delete;

  // A top-level menu. Adding a name twice is a programming error and is ignored.
  void AddMenu(const std::string& name, const std::string& caption);
  // Appends an item to the menu called menuName. A caption of "-" makes a separator, whose name may be
  // empty. Item names are unique across the whole bar: adding a name that exists, an item other than a
  // separator without a name, or adding to a menu that does not exist, is a programming error, ignored
  // with nullptr returned. The shortcut is written as the original did ("Cmd+Z", "Cmd+Shift+N"); see
  // ShortcutText.
  MenuItem* AddItem(const std::string& menuName, const std::string& itemName, const std::string& caption,
                    const std::string& shortcut = "");

  // The item with this name in any menu, nullptr when there is none.
  MenuItem* Item(const std::string& name) const;
  std::vector<std::string> MenuNames() const;
  // Names of a menu's items in order (separators give their own, possibly empty, names).
  std::vector<std::string> ItemNames(const std::string& menuName) const;
  std::string MenuCaption(const std::string& menuName) const;

  // The item that quits the application when nothing handles it.
  void SetQuitItem(const std::string& name);
  const std::string& QuitItem() const { return quitItem_; }

  // The items that act on the focused text field when no handler takes them: Undo, Cut, Copy, Paste
  // and Clear, in that order (a "" name leaves that action out). They are enabled while the action
  // makes sense there; a password field never gives its text to Cut or Copy.
  void SetEditItems(const std::vector<std::string>& undoCutCopyPasteClear);

  // Runs the enabling pass now.
  void EnablePass();
  // As the user would: runs the enabling pass and triggers the item if it is enabled and visible.
  // Returns whether the item was triggered.
  bool Choose(const std::string& itemName);

  // Gives the window's QMainWindow a QMenuBar showing this model; Detach takes it away again.
  // Attaching a window twice keeps one menu bar.
  void AttachTo(Window* window);
  void Detach(Window* window);
  bool IsAttached(Window* window) const;

  // Maps a shortcut in the original's form to Qt's portable text: Cmd becomes Ctrl, Option (or Alt)
  // becomes Alt, Shift stays, and Control becomes Meta so it never collides with Cmd. A lone character
  // means Cmd plus that key, as in the original. Letters are upper-cased. Returns "" for an empty or
  // unreadable shortcut.
  static std::string ShortcutText(const std::string& original);

 private:
  struct Impl;
  void Dispatch(const std::string& itemName);
  // Whether itemName is an Edit item whose action the focused field allows; run also does it.
  bool EditItem(const std::string& name, bool run) const;

  std::unique_ptr<Impl> impl_;
  std::string quitItem_;
  std::vector<std::string> editItems_;
};

}  // namespace fw
