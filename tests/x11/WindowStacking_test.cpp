// Windows on a real X server under a real window manager, read back through X as a desktop sees them:
// windows kept above the window that asked for them (what the window manager is told, WM_TRANSIENT_FOR,
// where it stacks them and which one has the keyboard); the browser brought forward by a picture that
// arrives, which leaves the keyboard with another program; windows a command opens, which come to the
// front with the keyboard and with their whole frame, title bar included, on the screen; and windows that
// keep their place, which come back where they were when opened again. The program starts its own Xvfb on a
// free display and its own openbox, and stops them at the end; without them on the machine every test
// skips.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QMainWindow>
#include <QProcess>
#include <QWindow>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/CodeWindowMethods.h"
#include "app/Main.h"
#include "app/MenuMain.h"
#include "browser/Fennick.h"
#include "browser/FennickHandOffs.h"
#include "browser/fnkSearch.h"
#include "browser/fnkSettings.h"
#include "browser_download/DownloaderTestSupport.h"
#include "browser_download/fnkDownloader.h"
#include "browser_download/fnkViewer.h"
#include "framework/Application.h"
#include "framework/FolderItem.h"
#include "framework/PushButton.h"
#include "framework/Thread.h"
#include "nzb/NZBFixtures.h"
#include "nzb/Tibbex.h"
#include "nzb/tbxFiles.h"
#include "rarset/Orvex.h"
#include "rarset/orxSearch.h"
#include "rarset/orxSettings.h"
#include "rarset_download/orxDownloader.h"
#include "repair/Par.h"
#include "repair/Rar.h"
#include "setup/FileTypesWin.h"
#include "setup/Groups.h"
#include "setup/Newsgroups.h"
#include "setup/Servers.h"
#include "support/FakeNewsServer.h"
#include "support/Files.h"
#include "support/GuiDriver.h"
#include "support/Pictures.h"
#include "support/TestApp.h"
#include "toolkit/CodeModule.h"

namespace {

// How long a wait for the window manager's work may last before it counts as never done. Each look at X
// runs xprop or xwininfo, which take long on a machine busy with other tests; a fault shows as a wait
// that runs out, and a passing wait ends as soon as X shows the state.
constexpr int kXWaitMs = 60000;

using download_test::Enc;
using download_test::MakePost;
using download_test::Post;

std::string OnPath(const std::string& name) {
  const char* path = getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  for (size_t at = 0; at <= dirs.size();) {
    size_t end = dirs.find(':', at);
    if (end == std::string::npos) end = dirs.size();
    const std::string file = dirs.substr(at, end - at) + "/" + name;
    if (end > at && access(file.c_str(), X_OK) == 0) return file;
    at = end + 1;
  }
  return {};
}

// Runs a program with its output thrown away, ended with this one however this one ends; close is a
// descriptor it must not keep (-1: none).
pid_t Spawn(const std::vector<std::string>& args, int close = -1) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid != 0) return pid;
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != parent) _exit(1);
  const int null = open("/dev/null", O_WRONLY);
  dup2(null, 1);
  dup2(null, 2);
  if (close >= 0) ::close(close);
  execv(argv[0], argv.data());
  _exit(127);
}

void Stop(pid_t& pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  pid = -1;
}

// The output of an X tool with these arguments.
std::string Output(const std::string& program, const QStringList& args) {
  QProcess p;
  p.start(QString::fromStdString(OnPath(program)), args);
  if (!p.waitForFinished(kXWaitMs)) return {};
  return p.readAllStandardOutput().toStdString();
}
std::string XProp(const QStringList& args) { return Output("xprop", args); }

// The window ids after "window id # " in xprop's answer, in order.
std::vector<unsigned long> Windows(const std::string& answer) {
  std::vector<unsigned long> out;
  const size_t mark = answer.find('#');
  if (mark == std::string::npos) return out;
  const char* at = answer.c_str() + mark + 1;
  while (*at) {
    char* end = nullptr;
    const unsigned long id = std::strtoul(at, &end, 16);
    if (end == at) break;
    out.push_back(id);
    at = end;
    while (*at == ',' || *at == ' ') ++at;
  }
  return out;
}

// A case's name as a test name: its letters and digits.
std::string TestName(const char* name) {
  std::string out;
  for (const char* c = name; *c; ++c)
    if (std::isalnum(static_cast<unsigned char>(*c))) out += *c;
  return out;
}

// X's view of the desktop.
std::vector<unsigned long> StackingBottomUp() {
  return Windows(XProp({"-root", "_NET_CLIENT_LIST_STACKING"}));
}
unsigned long ActiveWindow() {
  const auto w = Windows(XProp({"-root", "_NET_ACTIVE_WINDOW"}));
  return w.empty() ? 0 : w.front();
}

// A private X display with a window manager, for the whole program.
class XDesktop {
 public:
  static XDesktop& Get() {
    static XDesktop desktop;
    return desktop;
  }
  bool Running() const { return running_; }

  bool Start() {
    const std::string xvfb = OnPath("Xvfb");
    const std::string openbox = OnPath("openbox");
    if (xvfb.empty() || openbox.empty() || OnPath("xprop").empty() || OnPath("xwininfo").empty())
      return false;
    int fds[2];
    if (pipe(fds) != 0) return false;
    // Xvfb picks a free display itself and writes its number to the descriptor.
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    xvfb_ = Spawn(
        {xvfb, "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"},
        fds[0]);
    ::close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char c = 0;
    while (xvfb_ > 0 && poll(&p, 1, 30000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (number.empty()) return false;
    setenv("DISPLAY", (":" + number).c_str(), 1);
    // A window manager that ends before it took the display (seen on a loaded machine) is started
    // again instead of being waited for.
    int starts = 0;
    for (int i = 0; i < 300; ++i) {
      if (openbox_ <= 0 || waitpid(openbox_, nullptr, WNOHANG) == openbox_) {
        openbox_ = -1;
        if (starts == 3) break;
        openbox_ = Spawn({openbox, "--sm-disable"});
        ++starts;
      }
      if (!Windows(XProp({"-root", "_NET_SUPPORTING_WM_CHECK"})).empty()) {
        running_ = true;
        break;
      }
      usleep(100000);
    }
    if (running_) AwaitFocusingNewWindows();
    return running_;
  }
  void Stop() {
    ::Stop(openbox_);
    ::Stop(xvfb_);
  }

 private:
  // The window manager takes the display before its start-up is over, and a window mapped meanwhile is
  // managed without the keyboard (seen on a loaded machine, a test's first window never getting it). A probe
  // window that gets the keyboard shows the start-up is over; one that does not is tried again. The probe is
  // gone, and nothing has the keyboard, when the tests begin.
  static void AwaitFocusingNewWindows() {
    const std::string xmessage = OnPath("xmessage");
    if (xmessage.empty()) return;
    const auto waitFor = [](const std::function<bool()>& done, int tenths) {
      for (int i = 0; i < tenths && !done(); ++i) usleep(100000);
      return done();
    };
    for (int attempt = 0; attempt < 6; ++attempt) {
      pid_t probe = Spawn({xmessage, "-name", "drovana-probe", "probe"});
      const bool focused = waitFor([] { return ActiveWindow() != 0; }, 100);
      ::Stop(probe);
      waitFor([] { return ActiveWindow() == 0 && StackingBottomUp().empty(); }, 100);
      if (focused) return;
    }
  }

  pid_t xvfb_ = -1;
  pid_t openbox_ = -1;
  bool running_ = false;
};

unsigned long TransientFor(unsigned long window) {
  const auto w = Windows(XProp({"-id", QString::number(window), "WM_TRANSIENT_FOR"}));
  return w.empty() ? 0 : w.front();
}
int StackPlace(unsigned long window) {
  const auto order = StackingBottomUp();
  const auto at = std::find(order.begin(), order.end(), window);
  return at == order.end() ? -1 : static_cast<int>(at - order.begin());
}
unsigned long Id(fw::Window& w) { return static_cast<unsigned long>(w.Widget()->winId()); }

// The whole number after label in text; none when the label is missing.
std::optional<long> NumberAfter(const std::string& text, const std::string& label) {
  const size_t at = text.find(label);
  if (at == std::string::npos) return std::nullopt;
  const char* start = text.c_str() + at + label.size();
  char* end = nullptr;
  const long n = std::strtol(start, &end, 10);
  if (end == start) return std::nullopt;
  return n;
}

// A rectangle in root coordinates, edges included.
struct Box {
  long left = 0, top = 0, right = 0, bottom = 0;
};
bool operator==(const Box& a, const Box& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
std::ostream& operator<<(std::ostream& os, const Box& b) {
  return os << "(" << b.left << ", " << b.top << ") to (" << b.right << ", " << b.bottom << ")";
}

// Where a window lies on the root window, from xwininfo's answer for it.
std::optional<Box> Geometry(const QStringList& which) {
  const std::string info = Output("xwininfo", which);
  const auto x = NumberAfter(info, "Absolute upper-left X:"), y = NumberAfter(info, "Absolute upper-left Y:");
  const auto w = NumberAfter(info, "Width:"), h = NumberAfter(info, "Height:");
  if (!x || !y || !w || !h) return std::nullopt;
  return Box{*x, *y, *x + *w - 1, *y + *h - 1};
}
Box Screen() { return Geometry({"-root"}).value_or(Box{}); }

// The window's frame as the window manager drew it: its own area and the borders and title bar the
// window manager says it added (_NET_FRAME_EXTENTS: left, right, top, bottom). None before it framed it.
std::optional<Box> Frame(unsigned long window) {
  const std::string extents = XProp({"-id", QString::number(window), "_NET_FRAME_EXTENTS"});
  const size_t eq = extents.find('=');
  const auto client = Geometry({"-id", QString::number(window)});
  if (eq == std::string::npos || !client) return std::nullopt;
  long e[4];
  const char* at = extents.c_str() + eq + 1;
  for (long& n : e) {
    char* end = nullptr;
    n = std::strtol(at, &end, 10);
    if (end == at) return std::nullopt;
    at = end;
    while (*at == ',' || *at == ' ') ++at;
  }
  return Box{client->left - e[0], client->top - e[2], client->right + e[1], client->bottom + e[3]};
}

class WindowStackingTest : public app_test::SuiteTest {
 protected:
  void SetUp() override {
    if (!XDesktop::Get().Running()) GTEST_SKIP() << "no Xvfb and openbox to run windows on";
    SuiteTest::SetUp();
    app->Event_Open();
    fnkViewer::RegisterWindowMethods();
    server = std::make_unique<fw_test::FakeNewsServer>();
    server->AddGroup("alt.binaries.test", 100, 1, 100);
  }
  void TearDown() override {
    if (!XDesktop::Get().Running()) return;
    Code::UnregisterWindowMethod(kShowPictureMethod);
    Code::UnregisterWindowMethod(kLeaveRowMethod);
    SuiteTest::TearDown();
    server.reset();
  }

  std::string Downloads(const std::string& name = "") {
    return folder->File("Fennick Downloads") + (name.empty() ? "" : "/" + name);
  }
  Post Publish(const std::string& name, int64_t number) {
    Post p = MakePost(name, fw_test::PictureBytes("png", 20, 10), Enc::Yenc, 1, number);
    server->AddArticle(p.numbers[0], p.articles[0]);
    auto db = Open();
    p.filesID = download_test::InsertFilesRow(*db, p, 1);
    return p;
  }
  // What the browser's picture hand-off does; done is set once the picture shows.
  fnkViewer& AskForPicture(const Post& p, bool& done) {
    const fnkViewerPicture pic = download_test::ViewerPicture(p, server->Port(), Downloads());
    if (fnkViewer* open = fw::Single<fnkViewer>::Peek()) open->PictureDone = [&done] { done = true; };
    Code::CallWindowMethod<ShowPictureMethod>(kShowPictureMethod, pic);
    fnkViewer& w = fnkViewer::Get();
    if (!w.PictureDone) w.PictureDone = [&done] { done = true; };
    return w;
  }
  // The hand-off and the wait for the picture to show.
  fnkViewer& ShowPicture(const Post& p) {
    const bool onDisk = std::filesystem::exists(Downloads(p.filename));
    bool done = false;
    fnkViewer& w = AskForPicture(p, done);
    // A picture on disk shows at once, without a decoding thread.
    EXPECT_TRUE(onDisk || fw_test::RunUntil([&] { return done; }, 20000));
    EXPECT_TRUE(fw_test::RunUntilIdle());
    w.PictureDone = nullptr;
    return w;
  }
  // Waits for the window manager to have mapped both and put the first above the second, with the
  // keyboard in the second; then says what X shows.
  void ExpectAbove(fw::Window& above, fw::Window& below) {
    const unsigned long up = Id(above), down = Id(below);
    fw_test::RunUntil(
        [&] { return StackPlace(up) > StackPlace(down) && StackPlace(down) >= 0 && ActiveWindow() == down; },
        kXWaitMs);
    EXPECT_EQ(TransientFor(up), down) << "the window manager is told whom the window serves";
    EXPECT_GT(StackPlace(up), StackPlace(down)) << "stacked above the window it serves";
    EXPECT_GE(StackPlace(down), 0);
    EXPECT_EQ(ActiveWindow(), down) << "the keyboard stays where the user works";
  }
  void AddServer() {
    Exec("Insert into Servers (Name, URL, Username, Password, Port) values ('Local', '127.0.0.1', '', '', " +
         std::to_string(server->Port()) + ")");
  }
  Fennick& OpenBrowser() {
    Fennick& browser = Fennick::Get();
    browser.Show();
    const unsigned long id = Id(browser);
    // The user works in it: X and the application both know it has the keyboard.
    EXPECT_TRUE(fw_test::RunUntil(
        [&] {
          return ActiveWindow() == id && QGuiApplication::focusWindow() == browser.Widget()->windowHandle();
        },
        kXWaitMs));
    return browser;
  }

  std::unique_ptr<fw_test::FakeNewsServer> server;
};

// The viewer fetches a picture for the browser, which takes the keyboard back once it shows; the viewer
// stays in sight above it, also when the browser is brought to the front again and for the next picture.
TEST_F(WindowStackingTest, ThePictureViewerStaysAboveTheBrowserThatKeepsTheKeyboard) {
  // The rows are stored first: the open browser writes to the database.
  const Post one = Publish("one.png", 10), two = Publish("two.png", 11);
  Fennick& browser = OpenBrowser();
  fnkViewer& viewer = ShowPicture(one);
  ASSERT_EQ(viewer.TheImage.Width(), 20);
  ExpectAbove(viewer, browser);

  browser.Show();
  fw::DoEvents();
  ExpectAbove(viewer, browser);

  ShowPicture(two);
  ExpectAbove(viewer, browser);
}

// A picture already on disk as the post's shows before the viewer's window is even mapped, and the browser
// asks for the keyboard back at once: the viewer, mapped afterwards, does not take it.
TEST_F(WindowStackingTest, AViewerOpenedOnAPictureOnDiskLeavesTheKeyboardToTheBrowser) {
  const Post p = Publish("kept.png", 10);
  OpenBrowser();
  // Fetched once, the picture is on disk and recorded as this post's.
  ShowPicture(p);
  ASSERT_TRUE(std::filesystem::exists(Downloads(p.filename)));
  fw::Single<fnkViewer>::Peek()->Close();
  ASSERT_TRUE(fw_test::RunUntilIdle());
  server->ClearCommands();
  Fennick& browser = OpenBrowser();
  fnkViewer& viewer = ShowPicture(p);
  ASSERT_EQ(viewer.TheImage.Width(), 20);
  EXPECT_TRUE(server->Commands().empty());
  ExpectAbove(viewer, browser);
}

// The browser closed and opened again: the open viewer serves the new one, mapped again to tell the
// window manager so, and leaves it the keyboard.
TEST_F(WindowStackingTest, TheViewerFollowsABrowserOpenedAgain) {
  const Post one = Publish("one.png", 10), two = Publish("two.png", 11);
  OpenBrowser();
  fnkViewer& viewer = ShowPicture(one);
  fw::Single<Fennick>::Peek()->Close();
  ASSERT_TRUE(fw_test::RunUntilIdle());
  Fennick& again = OpenBrowser();
  ShowPicture(two);
  ExpectAbove(viewer, again);
}

// The viewer's answer arrives while the user works elsewhere: in another program, whose window keeps the
// keyboard (what they type next must not reach the browser's list, where Delete clears files), or in the
// suite, where the browser takes it. Either way the browser comes forward among the suite's windows.
struct ArrivalCase {
  const char* name;
  bool elsewhere;      // another program has the keyboard when the answer arrives
  bool browserClosed;  // the user closed the browser meanwhile: the answer opens it again
  bool missing;        // the server has no such article
};
void PrintTo(const ArrivalCase& c, std::ostream* os) { *os << c.name; }

class PictureArrivesTest : public WindowStackingTest, public ::testing::WithParamInterface<ArrivalCase> {
 protected:
  void TearDown() override {
    // However the test ended, the server's thread is let go before the server is stopped.
    Answer();
    Stop(other_);
    WindowStackingTest::TearDown();
  }

  // The server holds its answer to an article request until Answer: the user moves on meanwhile.
  void HoldAnswers(bool missing) {
    server->SetOverride(
        [answered = answered_, missing](const std::string& line) -> std::optional<std::string> {
          if (line.rfind("ARTICLE ", 0) != 0) return std::nullopt;
          answered.wait();
          if (missing) return std::string("430 No such article");
          return std::nullopt;
        });
  }
  void Answer() {
    if (!answeredYet_) answer_.set_value();
    answeredYet_ = true;
  }
  bool ArticleAsked() const {
    const auto commands = server->Commands();
    return std::any_of(commands.begin(), commands.end(),
                       [](const std::string& line) { return line.rfind("ARTICLE ", 0) == 0; });
  }

  // Another program's window, once X gives it the keyboard and the suite knows it lost it.
  unsigned long OtherProgram() {
    const std::string title = "Another program";
    other_ = Spawn({OnPath("xmessage"), "-title", title, "The user types here."});
    unsigned long id = 0;
    EXPECT_TRUE(fw_test::RunUntil(
        [&] {
          const std::string info = Output("xwininfo", {"-name", QString::fromStdString(title)});
          const size_t at = info.find("Window id:");
          id = at == std::string::npos ? 0 : std::strtoul(info.c_str() + at + 10, nullptr, 16);
          return id != 0 && ActiveWindow() == id && !QGuiApplication::focusWindow();
        },
        kXWaitMs));
    return id;
  }

 private:
  pid_t other_ = -1;
  std::promise<void> answer_;
  std::shared_future<void> answered_ = answer_.get_future().share();
  bool answeredYet_ = false;
};

TEST_P(PictureArrivesTest, TheBrowserComesForwardAndTakesTheKeyboardOnlyFromTheSuite) {
  const ArrivalCase& c = GetParam();
  if (OnPath("xmessage").empty()) GTEST_SKIP() << "no xmessage to stand for another program";
  const Post p = Publish("late.png", 10);
  HoldAnswers(c.missing);
  OpenBrowser();
  bool done = false;
  fnkViewer& viewer = AskForPicture(p, done);
  ASSERT_TRUE(fw_test::RunUntil([&] { return ArticleAsked(); }, 20000));
  if (c.browserClosed) {
    fw::Single<Fennick>::Peek()->Close();
    ASSERT_TRUE(fw_test::RunUntilIdle());
  }
  // The user goes on in another window of the suite, which comes above the browser.
  Main& launcher = fw::Single<Main>::Get();
  launcher.Show();
  const unsigned long launcherId = Id(launcher);
  ASSERT_TRUE(fw_test::RunUntil(
      [&] {
        Fennick* b = fw::Single<Fennick>::Peek();
        return ActiveWindow() == launcherId &&
               QGuiApplication::focusWindow() == launcher.Widget()->windowHandle() &&
               (!b || StackPlace(launcherId) > StackPlace(Id(*b)));
      },
      kXWaitMs));
  const unsigned long keyboard = c.elsewhere ? OtherProgram() : 0;
  ASSERT_TRUE(!c.elsewhere || keyboard != 0);

  Answer();
  if (!c.missing) {
    ASSERT_TRUE(fw_test::RunUntil([&] { return done; }, 20000));
    EXPECT_EQ(viewer.TheImage.Width(), 20);
  }
  viewer.PictureDone = nullptr;
  // The browser, shown above the suite's other window; the keyboard where it should end up.
  auto settled = [&] {
    Fennick* b = fw::Single<Fennick>::Peek();
    if (!b || !b->Visible()) return false;
    const unsigned long browserId = Id(*b);
    const unsigned long want = c.elsewhere ? keyboard : browserId;
    QWindow* focus = QGuiApplication::focusWindow();
    return StackPlace(browserId) > StackPlace(launcherId) && ActiveWindow() == want &&
           (c.elsewhere ? !focus : focus == b->Widget()->windowHandle());
  };
  fw_test::RunUntil(settled, kXWaitMs);
  Fennick* browser = fw::Single<Fennick>::Peek();
  ASSERT_NE(browser, nullptr) << "the browser is open";
  EXPECT_GT(StackPlace(Id(*browser)), StackPlace(launcherId)) << "brought forward among the suite's windows";
  if (c.elsewhere) {
    EXPECT_EQ(ActiveWindow(), keyboard) << "the other program keeps the keyboard";
    EXPECT_EQ(QGuiApplication::focusWindow(), nullptr) << "no window of the suite has it";
  } else {
    EXPECT_EQ(ActiveWindow(), Id(*browser)) << "the browser takes the keyboard from the suite's window";
  }
}

const ArrivalCase kArrivals[] = {
    {"a picture while another program has the keyboard", true, false, false},
    {"a picture for a browser closed meanwhile, another program having the keyboard", true, true, false},
    {"a picture the server lacks, while another program has the keyboard", true, false, true},
    {"a picture while the suite has the keyboard", false, false, false},
};
INSTANTIATE_TEST_SUITE_P(Arrivals, PictureArrivesTest, ::testing::ValuesIn(kArrivals),
                         [](const ::testing::TestParamInfo<ArrivalCase>& info) {
                           return TestName(info.param.name);
                         });

// Windows that a command opens, from the launcher, a browser or the NZB window, with every stored top at
// 0: each comes to the front with the keyboard, its whole frame on the screen.
class CommandOpensTest;
struct CommandCase {
  const char* name;
  // The window the user gives the command in, opened and brought to the front.
  fw::Window& (*asker)(CommandOpensTest&);
  void (*command)(CommandOpensTest&, fw::Window& asker);
  // The window the command opens.
  fw::Window* (*opened)();
};
void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

class CommandOpensTest : public WindowStackingTest, public ::testing::WithParamInterface<CommandCase> {
 public:
  void SetUp() override {
    WindowStackingTest::SetUp();
    if (IsSkipped()) return;
    Servers::RegisterWindowMethods();
    Groups::RegisterWindowMethods();
    Newsgroups::RegisterWindowMethods();
    FileTypesWin::RegisterWindowMethods();
    Fennick::RegisterWindowMethods();
    Orvex::RegisterWindowMethods();
    Tibbex::RegisterWindowMethods();
    Code::tbxUpdateFetched = true;
    for (const char* sql :
         {"Update Settings_Main Set Top=0, Left=0", "Update Settings_Fennick Set ReaderTop=0, ReaderLeft=0",
          "Update Settings_Orvex Set ReaderTop=0, ReaderLeft=0", "Update Settings_Tibbex Set Top=0, Left=0"})
      Exec(sql);
    // The launcher opened again reads its stored frame.
    fw::Single<Main>::Get().Close();
    ASSERT_TRUE(fw_test::RunUntilIdle());
    fw::Single<Main>::Get().Show();
  }
  void TearDown() override {
    Code::tbxUpdateFetched = false;
    WindowStackingTest::TearDown();
  }

  // The window, shown, once X and the application both give it the keyboard.
  fw::Window& AtFront(fw::Window& w) {
    const unsigned long id = Id(w);
    EXPECT_TRUE(fw_test::RunUntil(
        [&] { return ActiveWindow() == id && QGuiApplication::focusWindow() == w.Widget()->windowHandle(); },
        kXWaitMs))
        << w.Title();
    return w;
  }
  Main& Launcher() { return static_cast<Main&>(AtFront(fw::Single<Main>::Get())); }
  // A button of the launcher pressed, with a server set up, and the window it opens.
  template <class W>
  fw::Window& FromLauncher(const char* button) {
    AddServer();
    fw_test::Click(fw_test::Find<fw::PushButton>(Launcher(), button));
    return AtFront(fw::Single<W>::Get());
  }
  std::string Plant(const std::string& name, const std::string& text) {
    fw_test::WriteFileBytes(folder->File(name), text);
    return folder->File(name);
  }

  static bool OnScreen(unsigned long window) {
    const auto frame = Frame(window);
    const Box screen = Screen();
    return frame && frame->top >= screen.top && frame->left >= screen.left && frame->right <= screen.right &&
           frame->bottom <= screen.bottom;
  }
  // The window's frame, title bar and borders included, lies on the screen.
  void ExpectOnScreen(fw::Window& w) {
    fw_test::RunUntil([&] { return OnScreen(Id(w)); }, kXWaitMs);
    const auto frame = Frame(Id(w));
    ASSERT_TRUE(frame) << w.Title() << " has no frame";
    const Box screen = Screen();
    EXPECT_GE(frame->top, screen.top) << w.Title() << " " << *frame << ": the title bar is above the screen";
    EXPECT_GE(frame->left, screen.left) << w.Title() << " " << *frame;
    EXPECT_LE(frame->right, screen.right) << w.Title() << " " << *frame;
    EXPECT_LE(frame->bottom, screen.bottom) << w.Title() << " " << *frame;
  }
};

TEST_P(CommandOpensTest, TheWindowComesToTheFrontWithTheKeyboardAndItsWholeFrameOnTheScreen) {
  const CommandCase& c = GetParam();
  fw::Window& asker = c.asker(*this);
  ExpectOnScreen(asker);
  c.command(*this, asker);
  fw::Window* opened = c.opened();
  ASSERT_NE(opened, nullptr);
  ASSERT_NE(opened, &asker);
  // The window manager frames, stacks and focuses the window as it maps it, and moves it as asked
  // after that: the test waits for the state it expects, and a fault shows as a wait that times out.
  const unsigned long id = Id(*opened);
  fw_test::RunUntil(
      [&] {
        const auto order = StackingBottomUp();
        return !order.empty() && order.back() == id && ActiveWindow() == id && OnScreen(id);
      },
      kXWaitMs);
  const auto order = StackingBottomUp();
  ASSERT_FALSE(order.empty());
  EXPECT_EQ(order.back(), id) << opened->Title() << " is stacked above every window";
  EXPECT_GT(StackPlace(id), StackPlace(Id(asker))) << "above " << asker.Title();
  EXPECT_EQ(ActiveWindow(), id) << opened->Title() << " has the keyboard";
  ExpectOnScreen(*opened);
}

fw::Window& TheLauncher(CommandOpensTest& t) { return t.Launcher(); }
void Menu(const char* item) { EXPECT_TRUE(MenuMain::Get().Choose(item)) << item; }
template <class W>
fw::Window* Shown() {
  return fw::Single<W>::Peek();
}

const CommandCase kCommands[] = {
    {"Servers from the Setup menu", TheLauncher,
     [](CommandOpensTest&, fw::Window&) { Menu("mSetupServers"); }, Shown<Servers>},
    {"Servers for a tool chosen before any server is set up", TheLauncher,
     [](CommandOpensTest&, fw::Window& launcher) {
       fw_test::Click(fw_test::Find<fw::PushButton>(launcher, "pbTibbex"));
     },
     Shown<Servers>},
    {"Groups from the Setup menu", TheLauncher, [](CommandOpensTest&, fw::Window&) { Menu("mSetupGroups"); },
     Shown<Groups>},
    {"Newsgroups from the Groups window",
     [](CommandOpensTest& t) -> fw::Window& {
       t.Launcher();
       Menu("mSetupGroups");
       return t.AtFront(fw::Single<Groups>::Get());
     },
     [](CommandOpensTest&, fw::Window& groups) {
       fw_test::Click(fw_test::Find<fw::PushButton>(groups, "pbSelect"));
     },
     Shown<Newsgroups>},
    {"File Types from the Setup menu", TheLauncher,
     [](CommandOpensTest&, fw::Window&) { Menu("mSetupFileTypes"); }, Shown<FileTypesWin>},
    {"Fennick's Settings",
     [](CommandOpensTest& t) -> fw::Window& { return t.FromLauncher<Fennick>("pbFennick"); },
     [](CommandOpensTest&, fw::Window&) { Menu("mFNKSettings"); }, Shown<fnkSettings>},
    {"Orvex's Settings", [](CommandOpensTest& t) -> fw::Window& { return t.FromLauncher<Orvex>("pbOrvex"); },
     [](CommandOpensTest&, fw::Window&) { Menu("mRARSettings"); }, Shown<orxSettings>},
    {"File Types for an NZB file whose subject names no file",
     [](CommandOpensTest& t) -> fw::Window& { return t.FromLauncher<Tibbex>("pbTibbex"); },
     [](CommandOpensTest& t, fw::Window& w) {
       auto& tibbex = static_cast<Tibbex&>(w);
       tibbex.ImportFile(*fw::FolderItem::FromAbsolutePath(
           t.Plant("bad.nzb", nzb_test::Document({{"no known type here"}}))));
       EXPECT_TRUE(fw_test::RunUntil([&] { return !tibbex.Importing(); }, 20000));
     },
     Shown<FileTypesWin>},
};
INSTANTIATE_TEST_SUITE_P(Commands, CommandOpensTest, ::testing::ValuesIn(kCommands),
                         [](const ::testing::TestParamInfo<CommandCase>& info) {
                           return TestName(info.param.name);
                         });

// Windows that keep their place in the database, closed and opened again three times in one run, as the
// program opens them: each comes back where it was, whatever the window manager's frame adds around it.
class ReopenTest;
struct ReopenCase {
  const char* name;
  fw::Window& (*open)(ReopenTest&);
};
void PrintTo(const ReopenCase& c, std::ostream* os) { *os << c.name; }

class ReopenTest : public WindowStackingTest, public ::testing::WithParamInterface<ReopenCase> {
 public:
  void SetUp() override {
    WindowStackingTest::SetUp();
    if (IsSkipped()) return;
    orxDownloader::RegisterWindowMethods();
    AddServer();
    // The launcher stores its place as it closes.
    app_test::CloseAllWindows();
    // A place well inside the screen, title bar included, for every window.
    for (const char* sql :
         {"Update Settings_Main Set Top=120, Left=90",
          "Update Settings_Fennick Set ReaderTop=120, ReaderLeft=90, DownloaderTop=120, "
          "DownloaderLeft=90, ViewerTop=120, ViewerLeft=90",
          "Update Settings_Orvex Set ReaderTop=120, ReaderLeft=90",
          "Update Settings_fnkSearch Set Top=120, Left=90", "Update Settings_orxSearch Set Top=120, Left=90",
          "Update Settings_Tibbex Set Top=120, Left=90, FilesTop=120, FilesLeft=90",
          "Update Settings Set ParTop=120, ParLeft=90, RarTop=120, RarLeft=90"})
      Exec(sql);
  }
  void TearDown() override {
    if (XDesktop::Get().Running()) Code::UnregisterWindowMethod("orxDownloader.OpenJob");
    WindowStackingTest::TearDown();
  }

  // The launcher as the program opens it, started again.
  fw::Window& Started() {
    MakeApp();
    app->Event_Open();
    return fw::Single<Main>::Get();
  }
  // The picture viewer as the browser opens it.
  fw::Window& Viewer() {
    if (!picture_) picture_ = Publish("one.png", 10);
    if (!fw::Single<Fennick>::Peek()) OpenBrowser();
    return ShowPicture(*picture_);
  }
  // A RAR-set job's window as the browser opens it.
  fw::Window& JobWindow() {
    if (!job_) job_ = AddJob();
    const fw::FolderItem here = *fw::FolderItem::FromAbsolutePath(folder->Path());
    Code::CallWindowMethod<void(int32_t, const fw::FolderItem&, const fw::FolderItem&)>(
        "orxDownloader.OpenJob", job_, here, here);
    for (fw::Window* w : fw::Window::OpenWindows())
      if (auto* d = dynamic_cast<orxDownloader*>(w); d && !d->IsClosed()) return *d;
    throw std::runtime_error("no RAR-set job window");
  }

  // Where X shows the window's own area once the window manager has framed and mapped it and the
  // application knows the place too.
  std::optional<Box> Placed(fw::Window& w) {
    const QString id = QString::number(Id(w));
    std::optional<Box> at;
    fw_test::RunUntil(
        [&] {
          at = Geometry({"-id", id});
          const QRect known = w.Widget()->geometry();
          return at && Frame(Id(w)) &&
                 Output("xwininfo", {"-id", id}).find("IsViewable") != std::string::npos &&
                 at->left == known.left() && at->top == known.top();
        },
        kXWaitMs);
    return at;
  }

 private:
  // A RAR-set job's row, its window's place with it.
  int32_t AddJob() {
    auto db = Open();
    EXPECT_TRUE(
        db->Execute("Insert into RARDownloaders (ServersID, NewsgroupsID, ExpectedBytes, Top, Left, Height, "
                    "Width, ColWidths, DownloadsPath) values (1, 1, 0, 120, 90, 303, 376, '', ?)",
                    {Downloads()}));
    return static_cast<int32_t>(db->LastRowID());
  }

  int32_t job_ = 0;
  std::optional<Post> picture_;
};

TEST_P(ReopenTest, TheWindowComesBackWhereItWas) {
  std::optional<Box> first;
  for (int again = 0; again <= 3; ++again) {
    SCOPED_TRACE("opened again " + std::to_string(again) + " times");
    fw::Window& w = GetParam().open(*this);
    const std::string title = w.Title();
    const std::optional<Box> at = Placed(w);
    ASSERT_TRUE(at) << title << " is not on the screen";
    if (first)
      EXPECT_EQ(*at, *first) << title << " moved";
    else
      first = at;
    w.Close();
    // Its place is stored before it opens again.
    ASSERT_TRUE(fw_test::RunUntilIdle());
  }
}

template <class W>
fw::Window& Opened(ReopenTest&) {
  return fw::Single<W>::Get();
}
// A browser, shown.
template <class W>
W& Browser() {
  W& w = W::Get();
  w.Show();
  return w;
}
template <class W>
fw::Window& Shown(ReopenTest&) {
  return Browser<W>();
}

const ReopenCase kReopened[] = {
    {"the launcher", Opened<Main>},
    {"the launcher, the program started again", [](ReopenTest& t) -> fw::Window& { return t.Started(); }},
    {"Fennick", Shown<Fennick>},
    {"Fennick's find window",
     [](ReopenTest&) -> fw::Window& {
       Browser<Fennick>().pbSearch_Action();
       return fw::Single<fnkSearch>::Get();
     }},
    {"Fennick's downloader", [](ReopenTest&) -> fw::Window& { return *fw::OpenWindow<fnkDownloader>(); }},
    {"the picture viewer", [](ReopenTest& t) -> fw::Window& { return t.Viewer(); }},
    {"Orvex", Shown<Orvex>},
    {"Orvex's find window",
     [](ReopenTest&) -> fw::Window& {
       Browser<Orvex>().pbSearch1_Action();
       return fw::Single<orxSearch>::Get();
     }},
    {"Orvex's downloader", [](ReopenTest& t) -> fw::Window& { return t.JobWindow(); }},
    {"the NZB window", Opened<Tibbex>},
    {"the NZB window's files", Opened<tbxFiles>},
    {"PAR2", [](ReopenTest&) -> fw::Window& { return *fw::OpenWindow<Par>(); }},
    {"RAR", Opened<Rar>},
};
INSTANTIATE_TEST_SUITE_P(Windows, ReopenTest, ::testing::ValuesIn(kReopened),
                         [](const ::testing::TestParamInfo<ReopenCase>& info) {
                           return TestName(info.param.name);
                         });

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Listing the tests needs no display.
  const bool listing = GTEST_FLAG_GET(list_tests);
  if (!listing && XDesktop::Get().Start()) setenv("QT_QPA_PLATFORM", "xcb", 1);
  const int result = RUN_ALL_TESTS();
  XDesktop::Get().Stop();
  // The application stays connected to the display just stopped: end before Qt notices.
  std::fflush(nullptr);
  std::_Exit(result);
}
