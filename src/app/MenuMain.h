#pragma once
// The suite's one menu bar: the application, the launcher and the two browser windows all show it.
// Commands are bound by item name; see App for the application's handlers.
#include "framework/MenuBar.h"

class MenuMain final {
 public:
  // The one instance, built on first use with all seven menus.
  static fw::MenuBar& Get();

  // Each builds one menu, title first, then its items in order.
  static void Untitled1(fw::MenuBar& bar);  // File
  static void Untitled2(fw::MenuBar& bar);  // Edit
  static void Untitled3(fw::MenuBar& bar);  // Setup
  static void Untitled4(fw::MenuBar& bar);  // Fennick
  static void Untitled5(fw::MenuBar& bar);  // Orvex
  static void Untitled6(fw::MenuBar& bar);  // Trovix
  static void Untitled7(fw::MenuBar& bar);  // Help

  MenuMain() = delete;
};

// The items the application's menu update sets, looked up by name in the one bar.
fw::MenuBar::MenuItem* mViewer();
fw::MenuBar::MenuItem* mDebugMode();
fw::MenuBar::MenuItem* mExit();
