#pragma once
// Shows a picture scaled down (never up) to fit, keeping its proportions, centred on white.
#include <functional>

#include "framework/Control.h"
#include "framework/Picture.h"

class QPainter;

namespace fw {

class CanvasWidget;

class Canvas final : public Control {
 public:
  Canvas(Window* window, const std::string& name, int left, int top, int width, int height);
  ~Canvas() override;

  const fw::Picture& Picture() const { return picture_; }
  void SetPicture(const fw::Picture& picture);  // a null picture clears the canvas

  // Where the picture lands inside the canvas (all 0 when there is none).
  struct Placement {
    int left = 0, top = 0, width = 0, height = 0;
  };
  Placement PicturePlacement() const;
  // Replaces the built-in fitting: given the picture's and the canvas's sizes, where to draw it.
  std::function<Placement(int pictureWidth, int pictureHeight, int canvasWidth, int canvasHeight)> Place;

  // Local coordinates; answering true claims the click.
  std::function<bool(int x, int y)> MouseDown;
  // Framework code may draw over the picture.
  std::function<void(QPainter& painter)> Paint;
  // After each SetPicture: what the canvas shows has changed (tests watch it through this).
  std::function<void()> Changed;

 private:
  friend class CanvasWidget;

  CanvasWidget* canvas_;
  fw::Picture picture_;
};

}  // namespace fw
