#pragma once
// The application object: owns the Qt application and the event loop, delivers the Open event as the
// first event of the loop and the documents given on the command line after it.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace fw {

class MenuBar;

class Application {
 public:
  // Tests may create one without arguments.
  Application(int& argc, char** argv);
  virtual ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  static Application* Instance();

  // Runs the event loop: Event_Open first, then one Event_OpenDocument per document argument. When
  // another start already runs for the application folder, hands it the documents and returns 0 at
  // once. Quits when the last window closes, and on SIGTERM and SIGINT. Ends the process itself, with
  // the code, when a web request was dropped while it looked up its host.
  int Exec();
  // Ends the run in order: closes every window (each saves in its close event), lets the cooperative
  // threads (the writers) finish, lets the closed windows and their connections go, then leaves the
  // event loop with code. Returns at once; the steps run on the event loop.
  void Quit(int code = 0);
  bool Quitting() const { return quitting_; }
  // Set once a quit has run all its steps (tests wait for it); Quitting is false again then.
  bool QuitDone() const { return quitDone_; }
  // Once set, a closed last window quits, unless the threads still running open a window again.
  void SetQuitWhenLastWindowCloses(bool on);
  // SIGTERM and SIGINT quit as Quit does (a desktop logging out, Ctrl+C in a terminal).
  void QuitOnTerminationSignals();
  // Documents from a later start of the program for the same folder; by default each goes to
  // Event_OpenDocument and the front window comes forward.
  virtual void Event_LaterStart(const std::vector<std::string>& documents);

  // Arguments after the program name.
  const std::vector<std::string>& Arguments() const { return args_; }
  // Document paths from the command line (arguments that do not start with "-").
  std::vector<std::string> DocumentArguments() const;
  // Delivers the document arguments to Event_OpenDocument now (the suite calls it after its Init).
  void DeliverDocuments();

  std::string LongVersion() const;

  // Application-level menu handlers (fallback when the front window has none for an item).
  void AddMenuHandler(const std::string& item, std::function<bool()> handler);
  bool HasMenuHandler(const std::string& item) const;
  bool InvokeMenuHandler(const std::string& item);
  MenuBar* GetMenuBar() const { return menuBar_; }
  void SetMenuBar(MenuBar* bar) { menuBar_ = bar; }

  virtual void Event_Open() {}
  virtual void Event_OpenDocument(const std::string& path) { (void)path; }
  // Runs before a menu shows, before the front window's own pass.
  virtual void Event_EnableMenuItems() {}

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::vector<std::string> args_;
  std::map<std::string, std::function<bool()>> menuHandlers_;
  MenuBar* menuBar_ = nullptr;
  bool documentsDelivered_ = false;
  bool quitting_ = false;
  bool quitDone_ = false;
  bool softQuit_ = false;  // started by the last window closing: called off when one opens again
  int quitCode_ = 0;

  void StartQuit(bool soft);
  void QuitStep();
};

// Processes pending events once (or for up to ms milliseconds), inside the UI context.
void DoEvents(int ms = 0);
// Runs the event loop until done() is true or timeoutMs passes; returns done(). For tests and waits
// on the GUI stack.
bool ProcessEventsUntil(const std::function<bool()>& done, int timeoutMs);

void Beep();
std::string ClipboardText();
void SetClipboardText(const std::string& text);

}  // namespace fw
