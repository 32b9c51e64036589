#include "repair/Rar.h"

#include <functional>

#include "app/CodeSetupWindows.h"
#include "app/CodeWindowMethods.h"

Rar::Rar() : fw::Window("Rar") {}

void Rar::OpenDocumentEvent(const fw::FolderItem& f) { fInput = f; }

void Rar::RegisterWindowMethods() {
  Code::RegisterShow<Rar>("Rar");
  std::function<void(const fw::FolderItem&)> open = [](const fw::FolderItem& f) {
    fw::Single<Rar>::Get().OpenDocumentEvent(f);
  };
  Code::RegisterWindowMethod("Rar.OpenDocumentEvent", open);
}
