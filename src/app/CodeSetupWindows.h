#pragma once
// The busy test of the setup commands and the shared ways to show the tools' windows, which live in
// libraries built on this one and register "Class.Show" and "Class.Busy" by name.
#include <string>

#include "toolkit/CodeWindows.h"

namespace Code {

// Fennick first, then Orvex, each asked only while its window is open. Shows the refusal and returns
// false when one is busy.
bool BrowsersIdle();

// Every open browser lists the stored newsgroups again in its group popup, keeping the group chosen
// there; a browser opened later reads them as it opens.
void BrowsersReloadGroups();

// Shows the single shared window of that class ("Servers", "Fennick", "Par", ...), creating it when it
// is not open. False when no such window is registered.
bool ShowSharedWindow(const std::string& className);

}  // namespace Code

#include <functional>

#include "app/CodeWindowMethods.h"
#include "framework/Window.h"

namespace Code {

// Registers "<className>.Show" for a window of one shared instance.
template <class W>
void RegisterShow(const std::string& className) {
  RegisterWindowMethod<void()>(className + ".Show",
                               std::function<void()>([] { fw::Single<W>::Get().Show(); }));
}

// Registers "<className>.Busy", which reads the open window's Busy and never creates the window.
template <class W>
void RegisterBusy(const std::string& className) {
  RegisterWindowMethod<bool()>(className + ".Busy", std::function<bool()>([] {
                                 const W* w = fw::Single<W>::Peek();
                                 return w && w->Busy;
                               }));
}

// Registers "<className>.ReloadGroups", which has the open window rebuild its group popup
// (ReloadGroupsMenu) and never creates the window.
template <class W>
void RegisterReloadGroups(const std::string& className) {
  RegisterWindowMethod<void()>(className + ".ReloadGroups", std::function<void()>([] {
                                 if (W* w = fw::Single<W>::Peek()) w->ReloadGroupsMenu();
                               }));
}

}  // namespace Code
