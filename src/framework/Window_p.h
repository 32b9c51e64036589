#pragma once
// The Qt side of fw::Window.
#include <QMainWindow>

namespace fw {

class Window;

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

 private:
  Window* owner_;
};

}  // namespace fw
