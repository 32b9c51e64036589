#include "framework/ContextualMenu.h"

#include <QAction>
#include <QCursor>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <algorithm>

#include "framework/UIContext.h"
#include "framework/Window.h"

namespace fw {

namespace {

const char* const kSeparator = "-";

ContextualMenu::Responder& TheResponder() {
  static ContextualMenu::Responder responder;
  return responder;
}

}  // namespace

void ContextualMenu::AddRow(const std::string& text) { rows_.push_back(text); }

std::vector<std::string> ContextualMenu::ChoosableRows() const {
  std::vector<std::string> rows;
  for (const auto& r : rows_)
    if (r != kSeparator) rows.push_back(r);
  return rows;
}

std::string ContextualMenu::Popup() {
  const std::vector<std::string> choosable = ChoosableRows();
  std::string chosen;
  if (const Responder& responder = TheResponder()) {
    chosen = responder(choosable);
    // An answer that names no row (a separator, a stale text) chooses nothing, as a click outside would.
    if (std::find(choosable.begin(), choosable.end(), chosen) == choosable.end()) chosen.clear();
  } else {
    if (choosable.empty()) return {};
    Window* front = Window::FrontWindow();
    QPointer<QMenu> menu = new QMenu(front ? front->Widget() : nullptr);
    for (const auto& r : rows_) {
      if (r == kSeparator) {
        menu->addSeparator();
      } else {
        // Rows are plain text: double the ampersands so Qt shows them instead of taking a mnemonic.
        QAction* a = menu->addAction(QString::fromStdString(r).replace('&', QStringLiteral("&&")));
        a->setData(QString::fromStdString(r));
      }
    }
    QAction* picked = nullptr;
    {
      UIContextScope scope;
      picked = menu->exec(QCursor::pos());
    }
    if (picked && menu) chosen = picked->data().toString().toStdString();
    // The menu's parent window may have gone while the menu was open.
    delete menu.data();
  }
  if (!chosen.empty() && Action) Action(chosen);
  return chosen;
}

void ContextualMenu::SetResponder(Responder responder) { TheResponder() = std::move(responder); }

}  // namespace fw
