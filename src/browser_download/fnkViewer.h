#pragma once
// The picture viewer: one window that fetches the single article of a one-part picture over a
// connection it keeps logged on from picture to picture, has a fnkDecodePicture thread decode it into
// the downloads folder, and shows the picture fitted to its canvas. A file of the downloads folder is
// shown instead only when the suite's record says it is this post's (news/PostFile.h): another post of
// the name, or the user's file, may stand under it. The NNTP work and the checked
// decoding are the shared article engine's (src/news); the window hosts the shared session.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "framework/Canvas.h"
#include "framework/Date.h"
#include "framework/FolderItem.h"
#include "framework/Picture.h"
#include "framework/Thread.h"
#include "framework/Window.h"
#include "news/DownloadSession.h"
#include "news/PartCheck.h"
#include "news/PostFileLookup.h"

namespace fw {
class Database;
class ProgressBar;
class StaticText;
class TCPSocket;
class Timer;
}  // namespace fw

class fnkViewer final : public fw::Window, private news::DownloadHost {
 public:
  fnkViewer();
  ~fnkViewer() override;

  // The one viewer: the open window, or a new one opened (not shown).
  static fnkViewer& Get();
  // Registers "fnkViewer.ShowPicture" and "fnkViewer.LeaveRow" for the browser.
  static void RegisterWindowMethods();

  // Events.
  void News_Error();
  void News_DataAvailable();
  void TheTimer_Action();
  void Event_Close() override;
  void Event_Resized() override;
  void Event_Open() override;

  // Methods, in the class's order.
  void LoadFile(const std::string& path);
  // As LoadFile, for a picture whose extension and name the caller kept (a decoding thread).
  void LoadFile(const std::string& path, const std::string& ext, const std::string& name);
  // An empty canvas: the picture asked for will not come, and the one before is not it.
  void ClearPicture();
  // Whether the row is the one selected last: only its picture and its texts are shown.
  bool IsSelected(int64_t filesID) const { return filesID == TheFilesID; }
  // Where a W by H picture is drawn in a CW by CH canvas.
  static fw::Canvas::Placement SizePicture(int W, int H, int CW, int CH);
  void Init(int64_t filesID);
  // The browser selected a row the viewer does not open: the row it had is left behind, and the status
  // line says status.
  void LeaveRow(const std::string& status);
  void LogOn();
  void SetDeadline();
  void ClearNewsBuffer();
  void InitGroup();
  void GroupSelected();
  void GetArticle();
  // One picture asked for, with the values it was asked with: a second picture may be asked for
  // before the first one's article has come.
  struct Picture {
    int64_t filesID = 0;
    std::string filename;
    std::string ext;
    std::string articleID;
    int64_t bytes = 0;
    std::optional<fw::FolderItem> downloads;
    news::ScannedPost post;  // what the scan read of its post
    int64_t partNo = 0;      // the part the article is listed as
    std::string postKey;     // what the suite's records know its post by
  };
  void GotArticle(const Picture& picture, std::string& body);
  void SaveAndDecodeFile(const Picture& picture, std::string& body);
  void Reconnect();

  std::string ErrorType;
  fw::Picture TheImage;
  int64_t TheServerID = 0;
  std::string TheServerName;
  std::string TheServerURL;
  std::string TheServerUsername;
  std::string TheServerPassword;
  int64_t TheGroupID = 0;
  std::string ArticleID;
  std::string TheGroupName;
  std::string TheGroupGroupname;
  fw::Date LastResponse;
  std::string State;
  std::string ArticleBody;
  int64_t TheBytes = 0;
  bool Connected = false;
  std::string TheFilename;
  int64_t CurrentServerID = 0;
  int64_t CurrentGroupID = 0;
  std::string Encoding;
  std::string TheExt;
  int64_t TheFilesID = 0;
  news::ScannedPost ThePost;
  int64_t ThePartNo = 0;
  std::string ThePostKey;
  std::optional<fw::FolderItem> fDownloads;
  int32_t TheServerPort = 0;
  std::unique_ptr<fw::Database> db;

  // Controls.
  fw::Canvas* cPicture = nullptr;
  fw::ProgressBar* Bar = nullptr;
  fw::StaticText* stStatus = nullptr;
  std::unique_ptr<fw::TCPSocket> News;
  std::unique_ptr<fw::Timer> TheTimer;

  // The temporary file of a picture, in the downloads folder: the saved article. It is written under its
  // name and kSaving first, and decoded through its name and kJoined, and its name and kDecoded.
  static std::string TempName(int64_t filesID);
  std::string TempName() const { return TempName(TheFilesID); }
  static constexpr const char* kSaving = ".part";
  static constexpr const char* kJoined = ".joined";
  static constexpr const char* kDecoded = ".out";
  news::DownloadSession& Session() { return *session_; }
  // Called when a decoding thread has ended (shown or not); tests wait on it.
  std::function<void()> PictureDone;

 private:
  void Connect();
  void StopSession(const std::string& status);
  // Off once nothing is asked or waiting.
  void TimerOffWhenIdle();
  // The tick's part in asking again for a refused picture.
  void RetryWhenDue();
  // Whether the request is for the row selected now.
  bool ForSelected(const news::ArticleRequest& request) const;
  // What the suite's record says of this post's file in the downloads folder, looked up here or, where the
  // lookup reads a file again, beside the loop (then none: ShowOrRequest follows with the answer).
  std::optional<news::PostFile> LookUp(const std::string& listName);
  void LookupAnswered();
  // Shows the post's file the record knows as made, or asks the server for the post.
  void ShowOrRequest(const news::PostFile& recorded);

  // The session's calls.
  void SetStatus(const std::string& text) override;
  void ArticleStatus(const news::ArticleRequest& request, const std::string& text) override;
  void WriteDebug(const std::string&, const std::string&) override {}
  void StateChanged(const std::string& state) override { State = state; }
  void LoggedOn(bool again) override;
  void GreetingRefused(const std::string& reply) override;
  void GroupSelected(const std::string& reply, bool again) override;
  void GroupRefused(const std::string& reply) override;
  std::optional<news::ArticleRequest> NextArticle() override;
  void ArticleStarted(const news::ArticleRequest& request) override;
  void ArticleArrived(const news::ArticleRequest& request, std::string& article) override;
  void ArticleFailed(const news::ArticleRequest& request, news::ArticleOutcome outcome, int code) override;
  void Receiving(const news::ArticleRequest& request, int64_t bytes) override;
  void SessionStopped(news::SessionStop why, const std::string& reply) override;

  std::unique_ptr<news::DownloadSession> session_;
  std::unique_ptr<news::PostFileLookup> lookup_;
  std::deque<Picture> waiting_;
  std::map<int64_t, Picture> requested_;
  // The picture the server refused, asked for again once a minute has passed without a word from it. One
  // the server no longer has (423, 430) is not: it is asked for again when the user selects it again.
  std::optional<Picture> retry_;
  int64_t nextTag_ = 0;
};
