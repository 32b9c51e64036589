#include "framework/Window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <algorithm>

#include "framework/Application.h"
#include "framework/Control.h"
#include "framework/EventGuard.h"
#include "framework/MenuBar.h"
#include "framework/Thread.h"
#include "framework/Window_p.h"

namespace fw {

namespace {
std::vector<Window*>& Registry() {
  static std::vector<Window*> windows;
  return windows;
}

// The window brought to the front last, by the code or by the user: message boxes belong to it.
Window* lastFront = nullptr;

// Room left above a window for a title bar the window manager has not reported yet.
constexpr int kTitleBarAllowance = 32;

// Height the QMainWindow adds above the content area (its menu bar), so frames stay content frames.
int MenuHeight(QMainWindow* w) {
  QWidget* mb = w->menuWidget();
  return mb && mb->isVisibleTo(w) ? mb->sizeHint().height() : 0;
}

// A window paints at most once in this time, about a screen refresh.
constexpr qint64 kFrameMs = 16;
}  // namespace

WindowWidget::WindowWidget(Window* owner) : owner_(owner) {
  paintLater_.setSingleShot(true);
  paintLater_.setTimerType(Qt::PreciseTimer);  // a coarse one may come early and be put off again
  QObject::connect(&paintLater_, &QTimer::timeout, this, [this] {
    QEvent update(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(this, &update);
  });
}

bool WindowWidget::event(QEvent* e) {
  // Qt asks for a paint of the changed parts after every turn of the event loop that changed any; one
  // asked within a frame of the last paint is put off to the frame's end, where it paints everything
  // changed meanwhile (Qt asks no more while the changes wait).
  if (e->type() == QEvent::UpdateRequest && !paintNow_) {
    const qint64 since = sincePaint_.isValid() ? sincePaint_.elapsed() : kFrameMs;
    if (since < kFrameMs) {
      if (!paintLater_.isActive()) paintLater_.start(static_cast<int>(kFrameMs - since));
      return true;
    }
    sincePaint_.start();
  }
  return QMainWindow::event(e);
}

void WindowWidget::RepaintNow(QWidget* widget) {
  paintNow_ = true;
  widget->repaint();
  paintNow_ = false;
}

void WindowWidget::closeEvent(QCloseEvent* e) {
  // The window decides: our Close runs the Close event, stops what it owns and deletes the object.
  e->ignore();
  if (owner_) owner_->HandleCloseRequest();
}

void WindowWidget::changeEvent(QEvent* e) {
  QMainWindow::changeEvent(e);
  if (e->type() == QEvent::ActivationChange && isActiveWindow() && owner_) owner_->HandleActivate();
}

void WindowWidget::resizeEvent(QResizeEvent* e) {
  QMainWindow::resizeEvent(e);
  if (owner_) owner_->HandleResized();
}

void WindowWidget::showEvent(QShowEvent* e) {
  QMainWindow::showEvent(e);
  // The native window may be new (a change of window type makes one): watch it for its exposure.
  if (QWindow* handle = windowHandle()) handle->installEventFilter(this);
}

bool WindowWidget::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::Expose && watched == windowHandle() && owner_) owner_->HandleExposed();
  return QMainWindow::eventFilter(watched, e);
}

void WindowWidget::dragEnterEvent(QDragEnterEvent* e) {
  if (e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void WindowWidget::dropEvent(QDropEvent* e) {
  std::vector<std::string> paths;
  for (const QUrl& u : e->mimeData()->urls())
    if (u.isLocalFile()) paths.push_back(u.toLocalFile().toStdString());
  if (!paths.empty() && owner_) {
    e->acceptProposedAction();
    owner_->HandleDropFiles(paths);
  }
}

Window::Window(const std::string& className) : className_(className), widget_(new WindowWidget(this)) {
  auto* content = new QWidget(widget_);
  widget_->setCentralWidget(content);
  widget_->setAttribute(Qt::WA_DeleteOnClose, false);
  // Tooltips also where the keyboard is elsewhere: the picture viewer leaves it to its browser, and a
  // text cut off shows its whole text only in its tooltip.
  widget_->setAttribute(Qt::WA_AlwaysShowToolTips);
  widget_->resize(300, 200);
  lastWidth_ = 300;
  lastHeight_ = 200;
  Registry().push_back(this);
}

Window::~Window() {
  if (lastFront == this) lastFront = nullptr;
  if (!closed_) {
    closed_ = true;
    StopOwned();
  }
  for (auto& f : destroyHooks_) f();
  auto& reg = Registry();
  reg.erase(std::remove(reg.begin(), reg.end(), this), reg.end());
  if (menuBar_) menuBar_->Detach(this);
  controls_.clear();
  static_cast<WindowWidget*>(widget_)->Forget();
  delete widget_;
}

void Window::StopOwned() {
  // Owned objects unregister themselves while stopping, so walk a copy.
  auto owned = owned_;
  owned_.clear();
  for (Owned* o : owned) o->OwnerClosing();
}

QWidget* Window::Content() const { return widget_->centralWidget(); }

void Window::RunOpen(bool show) {
  if (opened_) return;
  opened_ = true;
  inOpen_ = true;
  GuardEvent("Window.Open", [this] { Event_Open(); });
  inOpen_ = false;
  if (show && !closed_ && !hiddenByOpen_) Show();
}

void Window::Show() { Present(true); }

// The application has the keyboard while one of its windows has it; with none, another program does.
void Window::ShowWithinApp() { Present(QGuiApplication::focusWindow() != nullptr); }

void Window::Present(bool takeKeyboard) {
  if (closed_) return;
  hiddenByOpen_ = false;
  // A window kept above the one that has the keyboard leaves it there: the user goes on where they were
  // (in the browser whose picture the viewer shows).
  const QWindow* handle = widget_->windowHandle();
  const bool leaveKeyboard =
      handle && handle->transientParent() && handle->transientParent() == QGuiApplication::focusWindow();
  KeepOnScreen();
  // A window mapped anew gets the keyboard from the window manager unless it says that no input asked
  // for it.
  const bool quiet = !takeKeyboard && !widget_->isVisible();
  if (quiet) widget_->setAttribute(Qt::WA_ShowWithoutActivating, true);
  widget_->show();
  if (quiet) widget_->setAttribute(Qt::WA_ShowWithoutActivating, false);
  // Some platforms know the frame only once the window shows.
  KeepOnScreen();
  placeWhenFramed_ = true;
  widget_->raise();
  if (takeKeyboard && !leaveKeyboard) widget_->activateWindow();
  lastFront = this;
}

void Window::KeepOnScreen() {
  QRect client = widget_->geometry();
  // The frame as the platform reports it, with never less than a usual title bar above: before the
  // window manager has framed the window it reports none.
  QMargins frame;
  if (QWindow* handle = widget_->windowHandle()) frame = handle->frameMargins();
  frame.setTop(std::max(frame.top(), kTitleBarAllowance));
  const QRect outer = client.marginsAdded(frame);
  QScreen* screen = QGuiApplication::screenAt(outer.center());
  if (!screen) screen = QGuiApplication::screenAt(client.topLeft());
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  // Right and bottom edges first; where the window is larger than the screen its title bar and left
  // edge win, so it can always be moved and closed.
  int dx = 0, dy = 0;
  if (outer.right() > area.right()) dx = area.right() - outer.right();
  if (outer.left() + dx < area.left()) dx = area.left() - outer.left();
  if (outer.bottom() > area.bottom()) dy = area.bottom() - outer.bottom();
  if (outer.top() + dy < area.top()) dy = area.top() - outer.top();
  if (dx == 0 && dy == 0) return;
  client.translate(dx, dy);
  widget_->setGeometry(client);
}

void Window::HandleExposed() {
  // An X window manager frames a window only as it maps it, after Show has placed it with a guessed
  // frame: once the real frame is known, a border or title bar off the screen moves it once more.
  const QWindow* handle = widget_->windowHandle();
  if (!placeWhenFramed_ || closed_ || !handle || !handle->isExposed() || handle->frameMargins().isNull())
    return;
  placeWhenFramed_ = false;
  KeepOnScreen();
}

void Window::Hide() {
  if (inOpen_) hiddenByOpen_ = true;
  widget_->hide();
}

bool Window::Visible() const { return widget_->isVisible(); }

void Window::Close() {
  if (closed_) return;
  closed_ = true;
  GuardEvent("Window.Close", [this] { Event_Close(); });
  StopOwned();
  widget_->hide();
  DeleteLater();
}

void Window::DeleteLater() {
  // Deleted from the event loop: the code that called Close (maybe a thread of this window) still runs,
  // and so may a thread of this window that sits in a message box; it ends at its next switch.
  QTimer::singleShot(0, QCoreApplication::instance(), [this] {
    if (ThreadsOfClosedWindowRunning(this))
      QTimer::singleShot(10, QCoreApplication::instance(), [this] { DeleteLater(); });
    else
      delete this;
  });
}

void Window::HandleCloseRequest() {
  if (closed_) return;
  bool cancel = false;
  GuardEvent("Window.CancelClose", [this, &cancel] { cancel = Event_CancelClose(); });
  if (!cancel) Close();
}

void Window::HandleActivate() {
  if (closed_) return;
  lastFront = this;
  if (menuBar_) menuBar_->EnablePass();
  GuardEvent("Window.Activate", [this] { Event_Activate(); });
}

void Window::HandleResized() {
  const int w = Width();
  const int h = Height();
  if (w == lastWidth_ && h == lastHeight_) return;
  for (auto& c : controls_) c->ApplyLocks(lastWidth_, lastHeight_, w, h);
  lastWidth_ = w;
  lastHeight_ = h;
  if (!closed_) GuardEvent("Window.Resized", [this] { Event_Resized(); });
}

void Window::HandleDropFiles(const std::vector<std::string>& paths) {
  if (!closed_) GuardEvent("Window.DropFiles", [&] { Event_DropFiles(paths); });
}

std::string Window::Title() const { return widget_->windowTitle().toStdString(); }

void Window::SetTitle(const std::string& title) { widget_->setWindowTitle(QString::fromStdString(title)); }

int Window::Top() const { return widget_->geometry().top() + MenuHeight(widget_); }
int Window::Left() const { return widget_->geometry().left(); }
int Window::Width() const { return widget_->width(); }
int Window::Height() const { return widget_->height() - MenuHeight(widget_); }

void Window::SetTop(int top) { SetFrame(top, Left(), Height(), Width()); }
void Window::SetLeft(int left) { SetFrame(Top(), left, Height(), Width()); }
void Window::SetWidth(int width) { SetFrame(Top(), Left(), Height(), width); }
void Window::SetHeight(int height) { SetFrame(Top(), Left(), height, Width()); }

void Window::SetFrame(int top, int left, int height, int width) {
  const int mh = MenuHeight(widget_);
  widget_->setGeometry(left, top - mh, width, height + mh);
  HandleResized();
}

void Window::SetMinSize(int width, int height) {
  widget_->setMinimumSize(width, height + MenuHeight(widget_));
}

void Window::SetMaxSize(int width, int height) {
  widget_->setMaximumSize(width, height + MenuHeight(widget_));
}

void Window::SetResizable(bool resizable) {
  if (!resizable) widget_->setFixedSize(widget_->size());
}

void Window::SetCentered() {
  QScreen* s = QGuiApplication::primaryScreen();
  if (!s) return;
  QRect r = widget_->frameGeometry();
  r.moveCenter(s->availableGeometry().center());
  widget_->move(r.topLeft());
}

void Window::KeepAbove(Window* below) {
  QWindow* theirs = nullptr;
  if (below && below != this && !below->IsClosed()) {
    below->widget_->winId();
    theirs = below->widget_->windowHandle();
  }
  // An X window manager learns of a transient parent (WM_TRANSIENT_FOR) only for a dialog-type window,
  // and only as the window is mapped: the type changes first, and a shown window is mapped again when its
  // parent changes. The frame keeps a plain window's buttons.
  const Qt::WindowType type = theirs ? Qt::Dialog : Qt::Window;
  const QWindow* mine = widget_->windowHandle();
  if (widget_->windowType() == type && mine && mine->transientParent() == theirs) return;
  const bool shown = widget_->isVisible();
  // Mapped without asking for the keyboard, which Show gives it only when the window below does not have
  // it; read as the native window is made.
  widget_->setAttribute(Qt::WA_ShowWithoutActivating, theirs != nullptr);
  if (widget_->windowType() != type) {
    // Qt puts a window whose type changes back by its frame's place, which for a window not framed yet
    // is its content's: the window manager would put the frame there and the content a title bar lower.
    // The content goes back where it was, the place Top and Left read and set.
    const QRect place = widget_->geometry();
    widget_->setWindowFlags(type | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                            Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    widget_->setGeometry(place);
  } else if (shown) {
    widget_->hide();
  }
  widget_->winId();
  widget_->windowHandle()->setTransientParent(theirs);
  if (shown) widget_->show();
}

QWidget* BoxParent() {
  if (lastFront && !lastFront->IsClosed() && lastFront->Visible()) return lastFront->Widget();
  return QApplication::activeWindow();
}

bool Window::IsFront() const { return FrontWindow() == this; }

bool Window::IsActive() const { return !closed_ && widget_->isActiveWindow(); }

Window* Window::FrontWindow() {
  if (QWidget* a = QApplication::activeWindow())
    if (auto* ww = dynamic_cast<WindowWidget*>(a))
      if (ww->Owner() && !ww->Owner()->IsClosed()) return ww->Owner();
  // Offscreen and during start-up nothing may be active: take the newest visible window.
  auto& reg = Registry();
  for (auto it = reg.rbegin(); it != reg.rend(); ++it)
    if (!(*it)->IsClosed() && (*it)->Visible()) return *it;
  return nullptr;
}

std::vector<Window*> Window::OpenWindows() {
  std::vector<Window*> out;
  for (Window* w : Registry())
    if (!w->IsClosed()) out.push_back(w);
  return out;
}

void Window::AddControl(Control* c) { controls_.emplace_back(c); }

Control* Window::FindControl(const std::string& name) const {
  for (auto& c : controls_)
    if (c->Name() == name) return c.get();
  return nullptr;
}

void Window::AddMenuHandler(const std::string& item, std::function<bool()> handler) {
  menuHandlers_[item] = std::move(handler);
}

bool Window::HasMenuHandler(const std::string& item) const { return menuHandlers_.count(item) > 0; }

bool Window::InvokeMenuHandler(const std::string& item) {
  auto it = menuHandlers_.find(item);
  if (it == menuHandlers_.end() || !it->second) return false;
  auto handler = it->second;
  return handler();
}

void Window::SetMenuBar(MenuBar* bar) {
  if (menuBar_ == bar) return;
  if (menuBar_) menuBar_->Detach(this);
  menuBar_ = bar;
  if (menuBar_) menuBar_->AttachTo(this);
}

void Window::SetAcceptFileDrops(bool accept) { widget_->setAcceptDrops(accept); }

void Window::RegisterOwned(Owned* o) {
  if (std::find(owned_.begin(), owned_.end(), o) == owned_.end()) owned_.push_back(o);
}

void Window::UnregisterOwned(Owned* o) {
  owned_.erase(std::remove(owned_.begin(), owned_.end(), o), owned_.end());
}

}  // namespace fw
