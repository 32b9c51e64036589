#pragma once
// The Qt side of fw::Window.
#include <QMainWindow>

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

 protected:
  void closeEvent(QCloseEvent* e) override;
  void changeEvent(QEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dropEvent(QDropEvent* e) override;
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  Window* owner_;
};

}  // namespace fw
