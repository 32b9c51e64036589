#include "app/CodeMessageFile.h"

#include "app/Message.h"
#include "framework/EditField.h"

namespace Code {

void ShowMessage(const std::string& url, const std::string& text) {
  // Invisible until its text is in, so the user never sees it empty; it lives until the user closes it.
  auto* w = new Message();
  w->RunOpen(false);
  w->URL = url;
  w->efMessage->SetText(text);
  w->Show();
}

}  // namespace Code
