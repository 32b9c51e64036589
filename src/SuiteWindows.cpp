/*
 * Forwards the one registration call to each window class's own RegisterWindowMethods in a fixed
 * sequence; each class registers its named methods itself, so a new window needs its call added
 * here, or the core's calls to its methods by name fail, as App's upgrade steps check.
 */
#include "SuiteWindows.h"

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

void RegisterSuiteWindowMethods() {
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
}
