#pragma once
// A pop-up menu of rows, each with an optional integer tag. ListIndex is -1 until a row is chosen or set:
// adding rows never selects one by itself. Change fires whenever ListIndex changes, by the user's choice
// or by code.
#include <functional>
#include <string>

#include "framework/Control.h"

class QComboBox;
class QObject;

namespace fw {

class PopupMenu final : public Control {
 public:
  PopupMenu(Window* window, const std::string& name, int left, int top, int width, int height);
  ~PopupMenu() override;

  void AddRow(const std::string& text);
  void AddRow(const std::string& text, int tag);
  // Removing the chosen row leaves none chosen (and fires Change); rows after it move up one.
  void RemoveRow(int row);
  void DeleteAllRows();
  int ListCount() const;
  std::string List(int row) const;  // "" out of range
  int RowTag(int row) const;        // 0 when the row has none or is out of range
  void SetRowTag(int row, int tag);

  int ListIndex() const;
  // -1 chooses none; other values outside the rows are ignored.
  void SetListIndex(int row);
  std::string Text() const;  // the chosen row's text, "" for none

  void SetTextSize(int size);
  void SetBold(bool bold);

  std::function<void()> Change;

 private:
  void FireChange();

  QComboBox* combo_;
  QObject* events_;
  int muted_ = 0;  // while > 0, index moves made by Qt itself raise no Change
  int textSize_ = 0;
  bool bold_ = false;
};

}  // namespace fw
