#include "framework/Application.h"
#include "framework/Window.h"

namespace {

// Until the application shell exists, the executable opens one empty window so the build can be run.
class Drovana final : public fw::Application {
 public:
  using fw::Application::Application;
  void Event_Open() override {
    auto* w = new fw::Window("Main");
    w->SetTitle("Drovana Programs");
    w->RunOpen();
  }
};

}  // namespace

int main(int argc, char** argv) {
  Drovana app(argc, argv);
  return app.Exec();
}
