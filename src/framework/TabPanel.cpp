#include "framework/TabPanel.h"

#include <QStyle>
#include <QStyleOptionTabWidgetFrame>
#include <QTabBar>
#include <QTabWidget>

#include "framework/EventGuard.h"

namespace fw {

class TabPanelWidget final : public QTabWidget {
 public:
  // Where the pages will sit. QTabWidget lays its pages out only once shown, but the windows place their
  // controls before that; this asks the style the same question QTabWidget's layout asks it.
  QRect PageRect() {
    ensurePolished();
    tabBar()->ensurePolished();
    QStyleOptionTabWidgetFrame option;
    initStyleOption(&option);
    return style()->subElementRect(QStyle::SE_TabWidgetTabContents, &option, this);
  }
};

TabPanel::TabPanel(Window* window, const std::string& name, int left, int top, int width, int height)
    : Control(window, name, new TabPanelWidget, left, top, width, height),
      tabs_(static_cast<TabPanelWidget*>(Widget())),
      events_(new QObject(tabs_)) {
  tabs_->setFocusPolicy(Qt::NoFocus);
  tabs_->tabBar()->setFocusPolicy(Qt::NoFocus);
  // Drawn behind the controls that overlap it without being on a page.
  tabs_->lower();
  QObject::connect(tabs_, &QTabWidget::currentChanged, events_, [this] {
    if (muted_ == 0 && Change) GuardEvent("TabPanel.Change", Change);
  });
}

TabPanel::~TabPanel() {
  delete events_;
  // The controls on the pages belong to the window, which deletes them after this panel: hand their
  // widgets back to it so they do not go down with the pages.
  QWidget* content = tabs_->parentWidget();
  for (int i = 0; i < tabs_->count(); ++i) {
    for (QWidget* w : tabs_->widget(i)->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      w->hide();
      w->setParent(content);
    }
  }
}

void TabPanel::SetTabs(const std::vector<std::string>& captions) {
  for (size_t i = 0; i < captions.size(); ++i) {
    if (static_cast<int>(i) < tabs_->count()) {
      SetCaption(static_cast<int>(i), captions[i]);
    } else {
      AddTab(captions[i]);
    }
  }
}

int TabPanel::AddTab(const std::string& caption) {
  // The first page becomes current by itself; that is no change the window made.
  ++muted_;
  auto* page = new QWidget;
  page->setAutoFillBackground(false);
  const int index = tabs_->addTab(page, QString::fromStdString(caption).replace('&', "&&"));
  --muted_;
  return index;
}

int TabPanel::TabCount() const { return tabs_->count(); }

std::string TabPanel::Caption(int page) const {
  if (page < 0 || page >= tabs_->count()) return {};
  return tabs_->tabText(page).replace("&&", "&").toStdString();
}

void TabPanel::SetCaption(int page, const std::string& caption) {
  if (page < 0 || page >= tabs_->count()) return;
  tabs_->setTabText(page, QString::fromStdString(caption).replace('&', "&&"));
}

int TabPanel::Value() const { return tabs_->currentIndex(); }

void TabPanel::SetValue(int page) {
  if (page < 0 || page >= tabs_->count()) return;
  tabs_->setCurrentIndex(page);
}

void TabPanel::AddToPage(int page, Control* c) {
  if (!c || c == this || page < 0 || page >= tabs_->count()) return;
  QWidget* w = c->Widget();
  QWidget* pageWidget = tabs_->widget(page);
  const QRect inWindow = w->geometry();
  const QPoint origin = tabs_->geometry().topLeft() + tabs_->PageRect().topLeft();
  const bool hidden = w->isHidden();
  w->setParent(pageWidget);  // hides it
  w->setGeometry(inWindow.translated(-origin));
  c->SetParentOrigin(origin.x(), origin.y());
  w->setVisible(!hidden);
}

}  // namespace fw
