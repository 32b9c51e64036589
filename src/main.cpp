#include "SuiteWindows.h"
#include "app/App.h"

int main(int argc, char** argv) {
  // The suite's core reaches the windows of the tools by name; every one is registered before the event
  // loop runs anything.
  RegisterSuiteWindowMethods();

  App app(argc, argv);
  return app.Exec();
}
