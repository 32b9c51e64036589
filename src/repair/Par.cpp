#include "repair/Par.h"

#include <functional>

#include "app/CodeSetupWindows.h"
#include "app/CodeWindowMethods.h"

Par::Par() : fw::Window("Par") {}

void Par::OpenDocumentEvent(const fw::FolderItem& f) { fInput = f; }

void Par::RegisterWindowMethods() {
  Code::RegisterShow<Par>("Par");
  std::function<void(const fw::FolderItem&)> open = [](const fw::FolderItem& f) {
    fw::Single<Par>::Get().OpenDocumentEvent(f);
  };
  Code::RegisterWindowMethod("Par.OpenDocumentEvent", open);
}
