// How the newsgroup browser starts a downloader: it sits in a library below this one and reaches the
// window by name (browser/FennickHandOffs.h).
#include <functional>

#include "app/CodeWindowMethods.h"
#include "browser/FennickHandOffs.h"
#include "browser_download/fnkDownloader.h"

void fnkDownloader::RegisterWindowMethods() {
  Code::RegisterWindowMethod<StartDownloaderMethod>(
      kStartDownloaderMethod, std::function<StartDownloaderMethod>([](const fnkDownloaderStart& s) {
        // Its opening runs before anything is set, as the window expects.
        auto* w = fw::OpenWindow<fnkDownloader>();
        w->ID = s.ID;
        w->TheServerID = static_cast<int32_t>(s.TheServerID);
        w->TheServerName = s.TheServerName;
        w->TheServerURL = s.TheServerURL;
        w->TheServerUsername = s.TheServerUsername;
        w->TheServerPassword = s.TheServerPassword;
        w->TheServerPort = s.TheServerPort;
        w->TheGroupID = static_cast<int32_t>(s.TheGroupID);
        w->TheGroupName = s.TheGroupName;
        w->TheGroupGroupname = s.TheGroupGroupname;
        w->TheExt = s.TheExt;
        w->ExpectedBytes = s.ExpectedBytes;
        w->fParts = s.fParts;
        w->fDownloads = s.fDownloads;
        w->Init(s.ids);
        w->Show();
        w->LogOn();
      }));
}
