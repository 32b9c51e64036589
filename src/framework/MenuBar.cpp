#include "framework/MenuBar.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QKeySequence>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextCursor>
#include <algorithm>
#include <cctype>
#include <map>

#include "framework/Application.h"
#include "framework/EventGuard.h"
#include "framework/Window.h"

namespace fw {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

std::string TrimmedCopy(const std::string& s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const auto last = s.find_last_not_of(" \t");
  return s.substr(first, last - first + 1);
}

}  // namespace

namespace {

enum class EditAction { Undo, Cut, Copy, Paste, Clear };

// The text field the Edit items act on: the focused one (a menu opening keeps the focus where it was)
// in the front window.
QWidget* EditTarget() {
  QWidget* w = QApplication::focusWidget();
  if (!qobject_cast<QLineEdit*>(w) && !qobject_cast<QPlainTextEdit*>(w)) return nullptr;
  if (!w->isVisible() || !w->isEnabled()) return nullptr;
  Window* front = Window::FrontWindow();
  if (front && w->window() != front->Widget()) return nullptr;
  return w;
}

bool ClipboardHasText() {
  const QClipboard* c = QGuiApplication::clipboard();
  return c && !c->text().isEmpty();
}

// Does (or, with run false, only tests) the action on the field.
bool EditOnField(QWidget* w, EditAction a, bool run) {
  if (auto* line = qobject_cast<QLineEdit*>(w)) {
    const bool secret = line->echoMode() != QLineEdit::Normal;
    const bool writable = !line->isReadOnly();
    const bool selected = line->hasSelectedText();
    switch (a) {
      case EditAction::Undo:
        if (!line->isUndoAvailable() || !writable) return false;
        if (run) line->undo();
        return true;
      case EditAction::Cut:
        if (!selected || !writable || secret) return false;
        if (run) line->cut();
        return true;
      case EditAction::Copy:
        if (!selected || secret) return false;
        if (run) line->copy();
        return true;
      case EditAction::Paste:
        if (!writable || !ClipboardHasText()) return false;
        if (run) line->paste();
        return true;
      case EditAction::Clear:
        if (!selected || !writable) return false;
        if (run) line->del();
        return true;
    }
  }
  if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) {
    const bool writable = !plain->isReadOnly();
    const bool selected = plain->textCursor().hasSelection();
    switch (a) {
      case EditAction::Undo:
        if (!plain->document()->isUndoAvailable() || !writable) return false;
        if (run) plain->undo();
        return true;
      case EditAction::Cut:
        if (!selected || !writable) return false;
        if (run) plain->cut();
        return true;
      case EditAction::Copy:
        if (!selected) return false;
        if (run) plain->copy();
        return true;
      case EditAction::Paste:
        if (!writable || !plain->canPaste()) return false;
        if (run) plain->paste();
        return true;
      case EditAction::Clear:
        if (!selected || !writable) return false;
        if (run) plain->textCursor().removeSelectedText();
        return true;
    }
  }
  return false;
}

}  // namespace

struct MenuBar::Impl {
  struct Menu {
    std::string name;
    std::string caption;
    std::vector<std::unique_ptr<MenuItem>> items;
  };
  // One window's view of the model: its QMenuBar and one QMenu per top-level menu, in model order.
  struct View {
    QMenuBar* raw = nullptr;  // identifies the bar in its destroyed signal, when the QPointer is cleared
    QPointer<QMenuBar> bar;
    std::vector<QPointer<QMenu>> menus;
  };

  explicit Impl(MenuBar* self) : self(self) {}

  Menu* FindMenu(const std::string& name) {
    for (auto& m : menus)
      if (m.name == name) return &m;
    return nullptr;
  }

  QMenu* BuildMenu(QMenuBar* bar, const Menu& m) {
    QMenu* menu = bar->addMenu(Q(m.caption));
    for (const auto& item : m.items) menu->addAction(item->Action());
    QObject::connect(menu, &QMenu::aboutToShow, &owner,
                     [s = self] { GuardEvent("EnableMenuItems", [&] { s->EnablePass(); }); });
    return menu;
  }

  MenuBar* self;
  QObject owner;  // parent of the shared actions and context of every connection
  std::vector<Menu> menus;
  std::map<std::string, MenuItem*> byName;
  std::map<Window*, View> views;
};

std::string MenuBar::MenuItem::Caption() const { return action_->text().toStdString(); }

void MenuBar::MenuItem::SetCaption(const std::string& caption) { action_->setText(Q(caption)); }

bool MenuBar::MenuItem::Enabled() const { return action_->isEnabled(); }

void MenuBar::MenuItem::SetEnabled(bool enabled) { action_->setEnabled(enabled); }

void MenuBar::MenuItem::SetChecked(bool checked) {
  checked_ = checked;
  if (separator_) return;
  action_->setCheckable(checked || action_->isCheckable());
  action_->setChecked(checked);
}

bool MenuBar::MenuItem::Visible() const { return action_->isVisible(); }

void MenuBar::MenuItem::SetVisible(bool visible) { action_->setVisible(visible); }

std::string MenuBar::MenuItem::Shortcut() const {
  return action_->shortcut().toString(QKeySequence::PortableText).toStdString();
}

MenuBar::MenuBar() : impl_(std::make_unique<Impl>(this)) {}

MenuBar::~MenuBar() {
  // Windows that outlive the model lose their menu bars rather than keep menus of deleted actions.
  for (auto& [window, view] : impl_->views) delete view.bar.data();
}

void MenuBar::AddMenu(const std::string& name, const std::string& caption) {
  if (name.empty() || impl_->FindMenu(name)) return;
  impl_->menus.push_back(Impl::Menu{name, caption, {}});
  for (auto& [window, view] : impl_->views)
    if (view.bar) view.menus.emplace_back(impl_->BuildMenu(view.bar, impl_->menus.back()));
}

MenuBar::MenuItem* MenuBar::AddItem(const std::string& menuName, const std::string& itemName,
                                    const std::string& caption, const std::string& shortcut) {
  Impl::Menu* menu = impl_->FindMenu(menuName);
  const bool separator = caption == "-";
  if (!menu || (itemName.empty() && !separator) || impl_->byName.count(itemName)) return nullptr;

  auto* action = new QAction(&impl_->owner);
  if (separator) {
    action->setSeparator(true);
  } else {
    action->setText(Q(caption));
    const std::string keys = ShortcutText(shortcut);
    if (!keys.empty()) action->setShortcut(QKeySequence::fromString(Q(keys), QKeySequence::PortableText));
    // Until the first enabling pass nothing is known to handle it.
    action->setEnabled(false);
  }
  auto owned = std::unique_ptr<MenuItem>(new MenuItem(itemName, separator, action));
  MenuItem* item = owned.get();
  menu->items.push_back(std::move(owned));
  if (!itemName.empty()) impl_->byName[itemName] = item;

  if (!separator) {
    QObject::connect(action, &QAction::triggered, &impl_->owner, [this, item] {
      if (item->action_->isCheckable()) item->action_->setChecked(item->checked_);
      GuardEvent("MenuHandler", [&] { Dispatch(item->name_); });
    });
  }

  const auto index = static_cast<size_t>(menu - impl_->menus.data());
  for (auto& [window, view] : impl_->views)
    if (index < view.menus.size() && view.menus[index]) view.menus[index]->addAction(action);
  return item;
}

MenuBar::MenuItem* MenuBar::Item(const std::string& name) const {
  const auto it = impl_->byName.find(name);
  return it == impl_->byName.end() ? nullptr : it->second;
}

std::vector<std::string> MenuBar::MenuNames() const {
  std::vector<std::string> names;
  for (const auto& m : impl_->menus) names.push_back(m.name);
  return names;
}

std::vector<std::string> MenuBar::ItemNames(const std::string& menuName) const {
  std::vector<std::string> names;
  if (const Impl::Menu* m = impl_->FindMenu(menuName))
    for (const auto& item : m->items) names.push_back(item->name_);
  return names;
}

std::string MenuBar::MenuCaption(const std::string& menuName) const {
  const Impl::Menu* m = impl_->FindMenu(menuName);
  return m ? m->caption : std::string();
}

void MenuBar::SetQuitItem(const std::string& name) { quitItem_ = name; }

void MenuBar::EnablePass() {
  Application* app = Application::Instance();
  Window* front = Window::FrontWindow();
  for (const auto& m : impl_->menus) {
    for (const auto& item : m.items) {
      if (item->separator_) continue;
      const std::string& name = item->name_;
      const bool handled = (app && app->HasMenuHandler(name)) || (front && front->HasMenuHandler(name)) ||
                           (!quitItem_.empty() && name == quitItem_);
      item->action_->setEnabled(handled || EditItem(name, false));
    }
  }
  if (app) app->Event_EnableMenuItems();
  if (front) front->Event_EnableMenuItems();
}

bool MenuBar::Choose(const std::string& itemName) {
  EnablePass();
  MenuItem* item = Item(itemName);
  if (!item || item->separator_ || !item->Enabled() || !item->Visible()) return false;
  item->action_->trigger();
  return true;
}

void MenuBar::Dispatch(const std::string& itemName) {
  // A handler that returns false passes the command on, as in the original framework.
  if (Window* front = Window::FrontWindow())
    if (front->HasMenuHandler(itemName) && front->InvokeMenuHandler(itemName)) return;
  Application* app = Application::Instance();
  if (app && app->HasMenuHandler(itemName) && app->InvokeMenuHandler(itemName)) return;
  if (EditItem(itemName, true)) return;
  if (!app) return;
  if (!quitItem_.empty() && itemName == quitItem_) app->Quit();
}

void MenuBar::SetEditItems(const std::vector<std::string>& undoCutCopyPasteClear) {
  editItems_ = undoCutCopyPasteClear;
  editItems_.resize(5);
}

bool MenuBar::EditItem(const std::string& name, bool run) const {
  if (name.empty()) return false;
  for (size_t i = 0; i < editItems_.size(); ++i) {
    if (editItems_[i] != name) continue;
    QWidget* target = EditTarget();
    return target && EditOnField(target, static_cast<EditAction>(i), run);
  }
  return false;
}

void MenuBar::AttachTo(Window* window) {
  QMainWindow* main = window ? window->Widget() : nullptr;
  if (!main) return;
  auto it = impl_->views.find(window);
  if (it != impl_->views.end() && it->second.bar && main->menuWidget() == it->second.bar) return;

  auto* bar = new QMenuBar(main);
  Impl::View view;
  view.raw = bar;
  view.bar = bar;
  for (const auto& m : impl_->menus) view.menus.emplace_back(impl_->BuildMenu(bar, m));
  // The window may be destroyed without detaching; forget its view then.
  QObject::connect(bar, &QObject::destroyed, &impl_->owner, [impl = impl_.get(), window, bar] {
    auto found = impl->views.find(window);
    if (found != impl->views.end() && found->second.raw == bar) impl->views.erase(found);
  });
  impl_->views[window] = std::move(view);
  main->setMenuBar(bar);  // deletes a previous bar later
}

void MenuBar::Detach(Window* window) {
  auto it = impl_->views.find(window);
  if (it == impl_->views.end()) return;
  QPointer<QMenuBar> bar = it->second.bar;
  impl_->views.erase(it);
  if (!bar) return;
  QMainWindow* main = window->Widget();
  if (main && main->menuWidget() == bar) main->setMenuBar(nullptr);
  // Later, not now: Detach may run from a handler of an action in this very bar.
  bar->hide();
  bar->deleteLater();
}

bool MenuBar::IsAttached(Window* window) const {
  const auto it = impl_->views.find(window);
  return it != impl_->views.end() && it->second.bar;
}

std::string MenuBar::ShortcutText(const std::string& original) {
  const std::string text = TrimmedCopy(original);
  if (text.empty()) return {};

  // The key is what follows the last "+", or "+" itself when the text ends in one ("Cmd++").
  std::string key;
  std::string mods;
  if (text.size() >= 2 && text.back() == '+' && text[text.size() - 2] == '+') {
    key = "+";
    mods = text.substr(0, text.size() - 2);
  } else if (const auto plus = text.rfind('+'); plus != std::string::npos && plus + 1 < text.size()) {
    key = text.substr(plus + 1);
    mods = text.substr(0, plus);
  } else if (text.find('+') == std::string::npos || text == "+") {
    key = text;
  } else {
    return {};  // ends in a single "+" after modifiers: no key
  }

  bool ctrl = false, alt = false, shift = false, meta = false;
  size_t start = 0;
  while (start < mods.size()) {
    auto end = mods.find('+', start);
    if (end == std::string::npos) end = mods.size();
    const std::string mod = Lower(TrimmedCopy(mods.substr(start, end - start)));
    if (mod == "cmd" || mod == "command")
      ctrl = true;
    else if (mod == "option" || mod == "opt" || mod == "alt")
      alt = true;
    else if (mod == "shift")
      shift = true;
    else if (mod == "ctrl" || mod == "control")
      meta = true;
    else
      return {};
    start = end + 1;
  }

  key = TrimmedCopy(key);
  if (key.empty()) return {};
  if (key.size() == 1) {
    key[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(key[0])));
    if (mods.empty()) ctrl = true;
  }

  std::string combined;
  if (meta) combined += "Meta+";
  if (ctrl) combined += "Ctrl+";
  if (alt) combined += "Alt+";
  if (shift) combined += "Shift+";
  combined += key;

  const QKeySequence seq = QKeySequence::fromString(Q(combined), QKeySequence::PortableText);
  if (seq.count() != 1 || seq[0].key() == Qt::Key_unknown) return {};
  return seq.toString(QKeySequence::PortableText).toStdString();
}

}  // namespace fw
