#include "app/App.h"
#include "browser/Fennick.h"
#include "browser_download/fnkDownloader.h"
#include "browser_download/fnkViewer.h"
#include "nzb/Tibbex.h"
#include "rarset/Orvex.h"
#include "rarset_download/orxDownloader.h"
#include "repair/Par.h"
#include "repair/Rar.h"
#include "setup/FileTypesWin.h"
#include "setup/Groups.h"
#include "setup/Newsgroups.h"
#include "setup/ServerNNTPError.h"
#include "setup/Servers.h"

int main(int argc, char** argv) {
  // The suite's core reaches the windows of the tools by name; each registers its own methods here,
  // before the event loop runs anything.
  Servers::RegisterWindowMethods();
  ServerNNTPError::RegisterWindowMethods();
  Groups::RegisterWindowMethods();
  Newsgroups::RegisterWindowMethods();
  FileTypesWin::RegisterWindowMethods();
  Fennick::RegisterWindowMethods();
  fnkDownloader::RegisterWindowMethods();
  fnkViewer::RegisterWindowMethods();
  Orvex::RegisterWindowMethods();
  orxDownloader::RegisterWindowMethods();
  Par::RegisterWindowMethods();
  Rar::RegisterWindowMethods();
  Tibbex::RegisterWindowMethods();

  App app(argc, argv);
  return app.Exec();
}
