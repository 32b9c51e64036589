#pragma once
// The Qt side of fw::Window.
#include <QElapsedTimer>
#include <QMainWindow>
#include <QTimer>

namespace fw {

class Window;

// The parent of a message box: the window brought to the front last, by the code or by the user, so a
// box shown just after a window was shown belongs to that window even before the window manager has
// made it active; else the active window.
QWidget* BoxParent();

class WindowWidget final : public QMainWindow {
 public:
  explicit WindowWidget(Window* owner);
  Window* Owner() const { return owner_; }
  void Forget() { owner_ = nullptr; }
  // Paints `widget` at once, also within a frame of the window's last paint (a control's Refresh).
  void RepaintNow(QWidget* widget);

 protected:
  void closeEvent(QCloseEvent* e) override;
  void changeEvent(QEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dropEvent(QDropEvent* e) override;
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  bool event(QEvent* e) override;

 private:
  Window* owner_;
  // The window paints what changed at most once a frame: a window whose texts and bars change for
  // every article of a fast download would otherwise spend its time painting.
  QElapsedTimer sincePaint_;
  QTimer paintLater_;
  bool paintNow_ = false;
};

}  // namespace fw
