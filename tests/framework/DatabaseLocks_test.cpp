// The database keeps its locks whatever else the process opens and closes: another process finds them
// held, its reading leaves the write-ahead log in place, and every later write reaches the file. The
// open dialog and the folder picker never open the files they list.
#include "framework/DatabaseLocks.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QProcess>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/Database.h"
#include "framework/OpenDialog.h"
#include "framework/SelectFolderDialog.h"
#include "support/TestApp.h"

namespace {

namespace fs = std::filesystem;

// Runs the probe, a separate process, and returns what it printed.
std::string Probe(const std::vector<std::string>& args) {
  QStringList list;
  for (const std::string& a : args) list << QString::fromStdString(a);
  QProcess p;
  p.start(QStringLiteral(DROVANA_LOCK_PROBE), list);
  if (!p.waitForFinished(10000)) return "probe did not finish";
  return p.readAllStandardOutput().toStdString();
}

// The names of the files in folder that were opened while it lived.
class OpenWatch {
 public:
  explicit OpenWatch(const std::string& folder) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ >= 0) inotify_add_watch(fd_, folder.c_str(), IN_OPEN);
  }
  ~OpenWatch() {
    if (fd_ >= 0) ::close(fd_);
  }
  OpenWatch(const OpenWatch&) = delete;
  OpenWatch& operator=(const OpenWatch&) = delete;
  bool Works() const { return fd_ >= 0; }
  std::vector<std::string> Opened() {
    std::vector<std::string> names;
    alignas(inotify_event) char buffer[8192];
    for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;) {
      for (char* p = buffer; p < buffer + n;) {
        auto* e = reinterpret_cast<inotify_event*>(p);
        if (e->len > 0 && !(e->mask & IN_ISDIR)) names.emplace_back(e->name);
        p += sizeof(inotify_event) + e->len;
      }
    }
    return names;
  }

 private:
  int fd_;
};

// Closes the file dialog that opens next once it has listed folder and had time to do whatever it does
// for the files it lists.
void CloseNextDialogOnceItListed(const std::string& folder) {
  auto* timer = new QTimer;
  timer->setInterval(20);
  struct State {
    bool hooked = false;
    bool listed = false;
    int ticks = 0;
    int ticksListed = 0;
  };
  auto state = std::make_shared<State>();
  const QString where = QString::fromStdString(folder);
  QObject::connect(timer, &QTimer::timeout, [timer, state, where] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    ++state->ticks;
    if (!state->hooked) {
      state->hooked = true;
      if (auto* model = dialog->findChild<QFileSystemModel*>())
        QObject::connect(model, &QFileSystemModel::directoryLoaded, [state, where](const QString& path) {
          if (path == where) state->listed = true;
        });
      dialog->setDirectory(where);
      return;
    }
    if (state->listed) ++state->ticksListed;
    if (state->ticksListed > 25 || state->ticks > 150) {
      dialog->reject();
      timer->deleteLater();
    }
  });
  timer->start();
}

class DatabaseLocksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fw_test::EnsureApp();
    path_ = folder_.File("Drovana.sdb");
    db_.SetDatabaseFile(path_);
    ASSERT_TRUE(db_.CreateDatabaseFile());
    ASSERT_TRUE(db_.Execute("CREATE TABLE Items (Name varchar)"));
    // The suite has a connection per window and thread: a second one shares the process's locks.
    other_.SetDatabaseFile(path_);
    ASSERT_TRUE(other_.Connect());
    Write("first");
    ExpectLocksKept("at the start");
  }

  void Write(const std::string& name) {
    ASSERT_TRUE(db_.Execute("INSERT INTO Items (Name) VALUES (?)", {fw::SqlValue(name)}));
    names_.push_back(name);
  }

  // Another process finds the locks held; its reading and closing leave the log in place; a write made
  // afterwards on either connection is read by the next process.
  void ExpectLocksKept(const std::string& when) {
    SCOPED_TRACE(when);
    EXPECT_EQ(Probe({"locks", path_}), "file held shm held\n");
    EXPECT_EQ(Probe({"read", path_, "SELECT count(*) FROM Items"}), std::to_string(names_.size()) + "\n");
    EXPECT_TRUE(fs::exists(path_ + "-wal"));
    EXPECT_TRUE(fs::exists(path_ + "-shm"));
    Write(when);
    if (other_.IsConnected()) ASSERT_TRUE(other_.Execute("UPDATE Items SET Name = Name"));
    std::string expected;
    for (const std::string& n : names_) expected += n + "\n";
    EXPECT_EQ(Probe({"read", path_, "SELECT Name FROM Items ORDER BY rowid"}), expected);
  }

  fw_test::TempFolder folder_{true};
  std::string path_;
  fw::Database db_;
  fw::Database other_;
  std::vector<std::string> names_;
};

TEST_F(DatabaseLocksTest, TheLocksOutliveAnyOtherDescriptorOfTheFiles) {
  for (const char* suffix : {"", "-wal", "-shm"}) {
    const int fd = ::open((path_ + suffix).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << suffix;
    ::close(fd);
    ExpectLocksKept(std::string("a descriptor of Drovana.sdb") + suffix + " closed");
  }
  // Connections opened and closed later take and give back their own locks alone.
  {
    fw::Database third;
    third.SetDatabaseFile(path_);
    ASSERT_TRUE(third.Connect());
    ASSERT_TRUE(third.Execute("INSERT INTO Items (Name) VALUES ('third')"));
    names_.push_back("third");
  }
  ExpectLocksKept("a third connection closed");
  other_.Close();
  ExpectLocksKept("the second connection closed");
}

TEST_F(DatabaseLocksTest, NoPickerOpensTheFilesItLists) {
  const std::vector<std::pair<const char*, std::function<void()>>> pickers = {
      {"open dialog", [] { EXPECT_FALSE(fw::GetOpenFolderItem()); }},
      {"folder picker",
       [this] {
         fw::SelectFolderDialog dialog;
         dialog.Title = "Downloads Folder";
         dialog.InitialDirectory = fw::FolderItem::FromAbsolutePath(folder_.Path());
         EXPECT_FALSE(dialog.ShowModal());
       }},
  };
  for (const auto& [name, show] : pickers) {
    SCOPED_TRACE(name);
    OpenWatch watch(folder_.Path());
    ASSERT_TRUE(watch.Works());
    CloseNextDialogOnceItListed(folder_.Path());
    show();
    EXPECT_EQ(watch.Opened(), std::vector<std::string>{});
    ExpectLocksKept(std::string("after the ") + name);
  }
}

}  // namespace
