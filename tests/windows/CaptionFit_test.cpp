// Every window of the suite, opened as the user meets it: no fixed caption may be cut off by its control,
// and no two controls may cover each other.
#include "support/CaptionFit.h"

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/About.h"
#include "app/AppTestSupport.h"
#include "app/CodeMessageFile.h"
#include "app/Compacting.h"
#include "app/ConvertDB.h"
#include "app/Main.h"
#include "browser/Fennick.h"
#include "browser/fnkSearch.h"
#include "browser/fnkSettings.h"
#include "browser_download/fnkDownloader.h"
#include "browser_download/fnkViewer.h"
#include "nzb/Tibbex.h"
#include "nzb/tbxFiles.h"
#include "rarset/Orvex.h"
#include "rarset/orxSearch.h"
#include "rarset/orxSettings.h"
#include "rarset_download/orxDownloader.h"
#include "repair/AdviceWindows.h"
#include "repair/Par.h"
#include "repair/Rar.h"
#include "repair/RarNotes.h"
#include "setup/FileTypesWin.h"
#include "setup/GroupReset.h"
#include "setup/Groups.h"
#include "setup/Newsgroups.h"
#include "setup/ServerConnectionError.h"
#include "setup/ServerNNTPError.h"
#include "setup/Servers.h"
#include "toolkit/CodeModule.h"

namespace {

// The data the windows show is one letter long, so whatever does not fit is one of their own texts.
class CaptionFitTest : public app_test::SuiteTest {
 protected:
  void SetUp() override {
    SuiteTest::SetUp();  // every window's methods are registered there, as the application does
    app->Event_Open();
    ASSERT_TRUE(fw_test::RunUntilIdle());
    Code::FirstRun = false;
    Code::fnkUpdateFetched = Code::tbxUpdateFetched = Code::orxUpdateFetched = true;
    Exec("Insert into Servers (ID, Name, URL, Username, Password, Port) values (1, 'A', 'a', '', '', 119)");
    Exec("Insert into Newsgroups (ID, Name, Groupname, ServersID) values (1, 'G', 'g', 1)");
    Exec("Update Settings_Fennick Set FirstRun='False', ServersID=1");
    Exec("Update Settings_Orvex Set FirstRun='False', ServersID=1");
    app_test::CloseAllWindows();
    boxes->Clear();
  }
  void TearDown() override {
    SuiteTest::TearDown();
    Code::fnkOpen = Code::fnkUpdateFetched = Code::tbxUpdateFetched = Code::orxOpen = Code::orxUpdateFetched =
        false;
  }
};

TEST_F(CaptionFitTest, EveryFixedCaptionFitsItsControl) {
  const std::vector<std::pair<std::string, std::function<void()>>> openers = {
      {"launcher", [] { fw::Single<Main>::Get(); }},
      {"About", [] { fw::Single<About>::Get(); }},
      {"Compacting", [] { fw::Single<Compacting>::Get(); }},
      {"ConvertDB", [] { fw::Single<ConvertDB>::Get(); }},
      {"Message", [] { Code::ShowMessage("http://127.0.0.1/", "M"); }},
      {"Servers", [] { fw::Single<Servers>::Get(); }},
      {"Newsgroups", [] { fw::Single<Newsgroups>::Get(); }},
      {"Groups", [] { fw::Single<Groups>::Get(); }},
      {"FileTypesWin", [] { fw::Single<FileTypesWin>::Get(); }},
      {"GroupReset", [] { GroupReset::Report("g"); }},
      {"ServerConnectionError", [] { fw::Single<ServerConnectionError>::Get(); }},
      {"ServerNNTPError", [] { fw::Single<ServerNNTPError>::Get(); }},
      {"Fennick", [] { Fennick::Get().Show(); }},
      {"fnkSearch", [] { fw::Single<fnkSearch>::Get(); }},
      {"fnkSettings", [] { fw::Single<fnkSettings>::Get(); }},
      {"fnkDownloader", [] { fw::OpenWindow<fnkDownloader>(); }},
      {"fnkViewer", [] { fnkViewer::Get().Show(); }},
      {"Orvex", [] { fw::Single<Orvex>::Get(); }},
      {"orxSearch", [] { fw::Single<orxSearch>::Get(); }},
      {"orxSettings", [] { fw::Single<orxSettings>::Get(); }},
      {"orxDownloader", [] { fw::OpenWindow<orxDownloader>(); }},
      {"Tibbex", [] { fw::Single<Tibbex>::Get(); }},
      {"tbxFiles", [] { fw::Single<tbxFiles>::Get(); }},
      {"Par", [] { fw::OpenWindow<Par>(); }},
      {"Rar", [] { fw::OpenWindow<Rar>(); }},
      {"RarNotes", [] { fw::OpenWindow<RarNotes>(); }},
      {"AfterRAR", [] { fw::Single<AfterRAR>::Get(); }},
      {"RarFailed", [] { fw::Single<RarFailed>::Get(); }},
      {"ParFailed", [] { fw::Single<ParFailed>::Get(); }},
  };
  // The browsers' narrowest column is 32 pixels wide because that is the width stored for the user, who
  // may widen it; the other headings' columns have room for them.
  const std::string userSized[] = {"Fennick/list \"Status\"", "Orvex/list \"Status\""};
  std::set<std::string> misfits;
  std::set<std::string> overlaps;
  std::set<std::string> seen;
  for (const auto& [what, open] : openers) {
    SCOPED_TRACE(what);
    open();
    ASSERT_TRUE(fw_test::RunUntilIdle());
    // Whatever the window opened along with it is looked at too.
    for (fw::Window* w : fw::Window::OpenWindows()) {
      seen.insert(w->ClassName());
      for (const std::string& m : fw_test::CaptionMisfits(*w))
        if (m.rfind(userSized[0], 0) != 0 && m.rfind(userSized[1], 0) != 0) misfits.insert(m);
      for (const std::string& o : fw_test::OverlappingControls(*w)) overlaps.insert(o);
    }
    app_test::CloseAllWindows();
  }
  std::string list;
  for (const std::string& m : misfits) list += "\n  " + m;
  EXPECT_TRUE(misfits.empty()) << misfits.size() << " captions do not fit:" << list;
  list.clear();
  for (const std::string& o : overlaps) list += "\n  " + o;
  EXPECT_TRUE(overlaps.empty()) << overlaps.size() << " controls overlap:" << list;
  EXPECT_GE(seen.size(), openers.size()) << "every window opened";
}

}  // namespace
