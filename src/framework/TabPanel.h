#pragma once
// Tabbed pages. Controls are created on the window like any other and then moved onto a page with
// AddToPage; they keep the place the window layout gave them. Value is the 0-based page shown; Change
// fires when it changes, by a click on a tab or by code.
#include <functional>
#include <string>
#include <vector>

#include "framework/Control.h"

class QObject;

namespace fw {

class TabPanelWidget;

class TabPanel final : public Control {
 public:
  TabPanel(Window* window, const std::string& name, int left, int top, int width, int height);
  ~TabPanel() override;

  // Names the pages, adding pages where there are more captions than pages; pages are never removed
  // (the controls on them belong to the window).
  void SetTabs(const std::vector<std::string>& captions);
  int AddTab(const std::string& caption);  // returns the new page's number
  int TabCount() const;
  std::string Caption(int page) const;
  void SetCaption(int page, const std::string& caption);

  int Value() const;
  void SetValue(int page);  // pages that do not exist are ignored

  // Moves c onto page. c's position, given in the window's content coordinates, is kept on screen: from
  // then on c's Left and Top count from the page's corner.
  void AddToPage(int page, Control* c);

  std::function<void()> Change;

 private:
  TabPanelWidget* tabs_;
  QObject* events_;
  int muted_ = 0;
};

}  // namespace fw
