#include "app/Main.h"

#include "app/App.h"

Main::Main() : fw::Window("Main") {
  SetTitle("Drovana Programs");
  SetFrame(50, 50, 442, 512);
  // Files dropped on the launcher go where documents opened with the application go.
  SetAcceptFileDrops(true);
}

void Main::Event_DropFiles(const std::vector<std::string>& paths) {
  App* app = App::Instance();
  if (!app) return;
  for (const auto& p : paths) app->Event_OpenDocument(p);
}
