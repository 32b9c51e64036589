#pragma once
// A text field: one line, or many with a border and a vertical scroll bar. TextChange fires for every
// change, also when code sets the text (the windows mute it while they load). Selection positions are
// 0-based characters; multi-line text breaks lines with "\n" (CR and CRLF given to it become "\n").
#include <functional>
#include <string>

#include "framework/Control.h"

class QLineEdit;
class QPlainTextEdit;

namespace fw {

class EditFieldMouse;

class EditField final : public Control {
 public:
  EditField(Window* window, const std::string& name, int left, int top, int width, int height,
            bool multiline = false);
  ~EditField() override;

  bool Multiline() const { return plain_ != nullptr; }

  std::string Text() const;
  void SetText(const std::string& text);
  // Adds text at the end and scrolls to it (logs shown while a job runs).
  void AppendText(const std::string& text);

  bool Password() const;
  void SetPassword(bool password);  // single-line fields only
  bool ReadOnly() const;
  void SetReadOnly(bool readOnly);
  // Most characters a single-line field takes; 0 lifts the limit.
  void SetLimitText(int maxChars);
  void SetTextSize(int size);
  void SetBold(bool bold);

  std::string SelText() const;
  void SetSelText(const std::string& text);  // replaces the selection, or inserts at the caret
  int SelStart() const;
  void SetSelStart(int start);  // places the caret, dropping the selection
  int SelLength() const;
  void SetSelLength(int length);  // selects from SelStart on

  void Cut();
  void Copy();
  void Paste();
  void Clear();  // deletes the selection
  void SelectAll();

  // Whether the press that reached MouseDown was a right click or a Control-click.
  bool IsContextualClick() const { return contextual_; }

  std::function<void()> TextChange;
  // Local coordinates. Answering true consumes the click: caret and selection stay where they were.
  std::function<bool(int x, int y)> MouseDown;

 private:
  friend class EditFieldMouse;
  bool HandleMouseDown(int x, int y, bool contextual);
  void FireTextChange();

  QLineEdit* line_ = nullptr;
  QPlainTextEdit* plain_ = nullptr;
  EditFieldMouse* mouse_ = nullptr;
  int textSize_ = 0;
  bool bold_ = false;
  bool contextual_ = false;
  int muted_ = 0;  // while a replacement runs in several document steps
};

}  // namespace fw
