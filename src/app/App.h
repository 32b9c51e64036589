#pragma once
// The application object: start-up, the decision on "Drovana.sdb", the settings that start-up reads,
// the reopening of stored download jobs and the routing of documents opened with the application.
#include <string>
#include <vector>

#include "framework/Application.h"

class App : public fw::Application {
 public:
  App(int& argc, char** argv);
  ~App() override;

  // The one application object, or null when none is running.
  static App* Instance();

  // Set when "Drovana.sdb" exists but cannot be connected: the old-database notice is then the only
  // window, and a later error of the open event is not reported.
  bool DBProblem = false;

  void Event_Open() override;
  void Event_OpenDocument(const std::string& path) override;
  // A later start's documents; the launcher comes back when no window is open.
  void Event_LaterStart(const std::vector<std::string>& documents) override;

  bool OpenDB();
  void LoadSettings();
  // True when the file was made whole; on failure nothing is left behind.
  bool CreateDatabase();
  void OpenDownloaders();
  void Init();
  void ConvertToVersion200();
  // Adds the records of the files written from posts to a database made before them (news/PostFile.h).
  void AddPostFiles();

  // Registers the application's menu handlers on MenuMain, by item name.
  void _ApplicationAddMenuHandlers();
  void Event_EnableMenuItems() override;

  bool _mSetupServers_Action();
  bool _mSetupFileTypes_Action();
  bool _mSetupGroups_Action();
  bool _mOpenOrvex_Action();
  bool _mOpenFennick_Action();
  bool _mMain_Action();
  bool _mTrovixRAR_Action();
  bool _mTrovixPAR_Action();
  bool _mExit_Action();
  bool _mAbout_Action();
  bool _mCompactDataba_Action();
  bool _mGetMessage_Action();
  bool _mDebugMode_Action();
  bool _mProgramFolder_Action();
  bool _mAppDataFolder_Action();
  bool _mConvertExit_Action();
  bool _mHelpPage_Action();

  // Set when start-up decided to end the program (the database file could not be made or reached).
  bool QuitRequested() const { return quitRequested_; }

 private:
  void QuitWithMessage(const std::string& text);

  bool quitRequested_ = false;
};
