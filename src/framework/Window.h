#pragma once
// Windows in the original framework's manner: a window builds its controls in its constructor, its Open
// event runs before the creator gets it back (through OpenWindow or Single<T>::Get), and after Close the
// object is gone.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/Owned.h"

class QMainWindow;
class QWidget;

namespace fw {

class Control;
class MenuBar;

class Window {
 public:
  explicit Window(const std::string& className);
  virtual ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  const std::string& ClassName() const { return className_; }

  // Makes it visible and brings it to the front, its frame moved onto a screen where it was not.
  void Show();
  // As Show, but the window takes the keyboard only when the application has it already: work that ends
  // while the user types in another program brings it forward among ours and leaves them typing there.
  void ShowWithinApp();
  void Hide();
  void Close();  // Close event, stops what it owns, then the object is deleted by the event loop
  bool IsClosed() const { return closed_; }
  bool Visible() const;

  std::string Title() const;
  void SetTitle(const std::string& title);

  // Frame of the content area in global coordinates, as the original framework reported it. Show moves
  // a window whose frame would not lie on a screen whole, title bar included.
  int Top() const;
  int Left() const;
  int Width() const;
  int Height() const;
  void SetTop(int top);
  void SetLeft(int left);
  void SetWidth(int width);
  void SetHeight(int height);
  void SetFrame(int top, int left, int height, int width);
  void SetMinSize(int width, int height);
  void SetMaxSize(int width, int height);
  void SetResizable(bool resizable);
  void SetCentered();  // centre on the primary screen

  // Keeps this window stacked above below (the window it serves) while both are open, also when below
  // is brought to the front; none ends that. Shown while below has the keyboard, it leaves it there.
  void KeepAbove(Window* below);

  bool IsFront() const;
  // Has the keyboard: the active window (unlike IsFront, never a guess when no window is active).
  bool IsActive() const;
  static Window* FrontWindow();
  static std::vector<Window*> OpenWindows();

  // Controls register themselves here; the window owns them.
  void AddControl(Control* c);
  Control* FindControl(const std::string& name) const;
  const std::vector<std::unique_ptr<Control>>& Controls() const { return controls_; }

  // Menu handlers bound by item name; a handler returns whether it handled the command.
  void AddMenuHandler(const std::string& item, std::function<bool()> handler);
  bool HasMenuHandler(const std::string& item) const;
  bool InvokeMenuHandler(const std::string& item);
  void SetMenuBar(MenuBar* bar);  // shows the shared menu bar model in this window
  MenuBar* GetMenuBar() const { return menuBar_; }

  // Accept files dropped on the window body (Event_DropFiles receives their paths).
  void SetAcceptFileDrops(bool accept);

  void RegisterOwned(Owned* o);
  void UnregisterOwned(Owned* o);
  // Called once when the object is about to be deleted (single-instance holders forget it here).
  void OnDestroyed(std::function<void()> f) { destroyHooks_.push_back(std::move(f)); }

  QMainWindow* Widget() const { return widget_; }
  QWidget* Content() const;  // the content area the controls sit on

  // Runs the Open event once and shows the window (unless it hides itself in Open).
  void RunOpen(bool show = true);

  // Framework internals: event hooks from the Qt side.
  void HandleCloseRequest();
  void HandleActivate();
  void HandleResized();
  void HandleDropFiles(const std::vector<std::string>& paths);
  void HandleExposed();

  virtual void Event_Open() {}
  // The user asked to close the window; true keeps it open. Close() by code does not ask.
  virtual bool Event_CancelClose() { return false; }
  virtual void Event_Close() {}
  virtual void Event_Activate() {}
  virtual void Event_Resized() {}
  // Runs before a menu shows, after the application's own pass, while this window is in front.
  virtual void Event_EnableMenuItems() {}
  virtual void Event_DropFiles(const std::vector<std::string>& paths) { (void)paths; }

 private:
  void StopOwned();
  void Present(bool takeKeyboard);
  void KeepOnScreen();
  void DeleteLater();

  std::string className_;
  QMainWindow* widget_;
  bool closed_ = false;
  bool opened_ = false;
  bool inOpen_ = false;
  bool hiddenByOpen_ = false;
  bool placeWhenFramed_ = false;
  int lastWidth_ = 0;
  int lastHeight_ = 0;
  MenuBar* menuBar_ = nullptr;
  std::vector<std::unique_ptr<Control>> controls_;
  std::map<std::string, std::function<bool()>> menuHandlers_;
  std::vector<Owned*> owned_;
  std::vector<std::function<void()>> destroyHooks_;
};

// Creates a window of type T (multi-instance windows), runs its Open event and shows it.
template <class T, class... Args>
T* OpenWindow(Args&&... args) {
  T* w = new T(std::forward<Args>(args)...);
  w->RunOpen();
  return w;
}

// The single-instance accessor: Get returns the open window or builds, opens and shows a fresh one;
// Peek never creates (for code that must not bring back a window the user closed).
template <class T>
class Single {
 public:
  static T& Get() { return Make(true); }
  // As Get, but a window it has to build is opened without being shown: the caller shows it.
  static T& Instance() { return Make(false); }
  static T* Peek() { return instance_ && !instance_->IsClosed() ? instance_ : nullptr; }
  static bool IsOpen() { return Peek() != nullptr; }

 private:
  static T& Make(bool show) {
    if (!instance_ || instance_->IsClosed()) {
      T* w = new T();
      instance_ = w;
      w->OnDestroyed([w] {
        if (instance_ == w) instance_ = nullptr;
      });
      w->RunOpen(show);
    }
    return *instance_;
  }

  static inline T* instance_ = nullptr;
};

}  // namespace fw
