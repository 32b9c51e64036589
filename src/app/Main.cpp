#include "app/Main.h"

#include "app/App.h"
#include "app/CodeDatabase.h"
#include "app/CodeGlobals.h"
#include "app/CodeMessageFile.h"
#include "app/CodeSetupWindows.h"
#include "app/MenuMain.h"
#include "framework/Application.h"
#include "framework/Control.h"
#include "framework/GroupBox.h"
#include "framework/MessageBox.h"
#include "framework/PushButton.h"
#include "framework/RecordSet.h"
#include "framework/StaticText.h"
#include "framework/TabPanel.h"

namespace {

// One row of the launcher: a group box with its button on the left and its text beside it.
struct Row {
  fw::GroupBox* box;
  fw::PushButton* button;
  fw::StaticText* text;
};

Row MakeRow(fw::Window* w, fw::TabPanel* tabs, int page, int index, const char* box, const char* button,
            const char* caption, const char* text, const char* textName) {
  const int top = 46 + index * 96;
  Row r;
  r.box = new fw::GroupBox(w, box, 24, top, 464, 84);
  r.box->SetLocks(fw::LockLeft | fw::LockTop | fw::LockRight);
  r.button = new fw::PushButton(w, button, 38, top + 28, 90, 28, caption);
  r.button->SetTextSize(10);
  r.text = new fw::StaticText(w, textName, 142, top + 14, 332, 58, text);
  r.text->SetMultiline(true);
  r.text->SetTextSize(10);
  r.text->SetLocks(fw::LockLeft | fw::LockTop | fw::LockRight);
  tabs->AddToPage(page, r.box);
  tabs->AddToPage(page, r.button);
  tabs->AddToPage(page, r.text);
  return r;
}

}  // namespace

Main::Main() : fw::Window("Main") {
  SetTitle("Drovana Programs");
  SetMenuBar(&MenuMain::Get());
  SetFrame(50, 50, kHeight, kWidth);
  SetMinSize(kMinWidth, kMinHeight);
  SetMaxSize(kMax, kMax);

  TabPanel1 = new fw::TabPanel(this, "TabPanel1", 10, 10, 492, 422);
  TabPanel1->SetTabs({"Programs", "Decoders"});
  TabPanel1->SetLocks(fw::LockLeft | fw::LockTop | fw::LockRight | fw::LockBottom);

  Row r = MakeRow(this, TabPanel1, 0, 0, "GroupBox1", "pbFennick", "Fennick",
                  "Fennick is the easiest way to download pictures, MP3s, and video clips from newsgroups.",
                  "StaticText1");
  GroupBox1 = r.box, pbFennick = r.button, StaticText1 = r.text;
  r = MakeRow(this, TabPanel1, 0, 1, "GroupBox2", "pbOrvex", "Orvex",
              "Orvex simplifies the complex process of downloading RARs from newsgroups so that just about "
              "anybody can do it.",
              "StaticText2");
  GroupBox2 = r.box, pbOrvex = r.button, StaticText2 = r.text;
  r = MakeRow(this, TabPanel1, 0, 2, "GroupBox5", "pbTibbex", "Tibbex",
              "Tibbex takes you step-by-step through the pupular NZB method of high-speed downloading.",
              "StaticText5");
  GroupBox5 = r.box, pbTibbex = r.button, StaticText5 = r.text;
  r = MakeRow(this, TabPanel1, 1, 0, "GroupBox3", "pbPAR", "PAR",
              "You can use this free PAR decoder to unPAR files that you download with other programs.",
              "StaticText3");
  GroupBox3 = r.box, pbPAR = r.button, StaticText3 = r.text;
  r = MakeRow(this, TabPanel1, 1, 1, "GroupBox4", "pbRAR", "RAR",
              "You can use this free RAR decoder to extract files from any RAR archive.", "StaticText4");
  GroupBox4 = r.box, pbRAR = r.button, StaticText4 = r.text;
  TabPanel1->SetValue(0);

  pbFennick->Action = [this] { pbFennick_Action(); };
  pbOrvex->Action = [this] { pbOrvex_Action(); };
  pbTibbex->Action = [this] { pbTibbex_Action(); };
  pbPAR->Action = [this] { pbPAR_Action(); };
  pbRAR->Action = [this] { pbRAR_Action(); };

  FetchMessage = std::make_unique<fw::HTTPSocket>(this);
  FetchMessageAgain = std::make_unique<fw::HTTPSocket>(this);
  FetchMessage->PageReceived = [this](const std::string& u, int s, const fw::HTTPSocket::Headers& h,
                                      const std::string& b) { FetchMessage_PageReceived(u, s, h, b); };
  FetchMessageAgain->PageReceived = [this](const std::string& u, int s, const fw::HTTPSocket::Headers& h,
                                           const std::string& b) {
    FetchMessageAgain_PageReceived(u, s, h, b);
  };

  // Files dropped on the launcher go where documents opened with the application go.
  SetAcceptFileDrops(true);
}

void Main::Event_DropFiles(const std::vector<std::string>& paths) {
  App* app = App::Instance();
  if (!app) return;
  for (const auto& p : paths) app->Event_OpenDocument(p);
}

void Main::Event_Open() {
  db.SetDatabaseFile(Code::GlobalDBPath());
  if (!db.Connect()) {
    opening_ = false;
    return;
  }
  if (auto rs = db.Select("Select * from Settings_Main"); rs && !rs->Eof()) {
    const int top = static_cast<int>(rs->Field("Top").IntegerValue());
    const int left = static_cast<int>(rs->Field("Left").IntegerValue());
    const int height = static_cast<int>(rs->Field("Height").IntegerValue());
    const int width = static_cast<int>(rs->Field("Width").IntegerValue());
    // Each value on its own, in this order; no screen test, as before.
    SetTop(top < 1 ? 70 : top);
    SetLeft(left < 0 ? 10 : left);
    knownHeight_ = height < kMinHeight ? kMinHeight : height;
    knownWidth_ = width < kMinWidth ? kMinWidth : width;
    SetHeight(knownHeight_);
    SetWidth(knownWidth_);
  }
  opening_ = false;
  if (!Code::GotMessage) {
    Code::GotMessage = true;
    FetchMessage->Get(Code::MessageFileURL);
  }
}

void Main::Event_Resized() {
  // The frame restored at opening is the stored one already, also when showing the window reports it
  // once more.
  if (opening_ || (Width() == knownWidth_ && Height() == knownHeight_)) return;
  knownWidth_ = Width();
  knownHeight_ = Height();
  SaveSize();
}

void Main::Event_Close() { SaveSize(); }

void Main::SaveSize() {
  if (Top() < 1) return;
  Code::SaveToDB({{"Update Settings_Main Set Top=?, Left=?, Height=?, Width=?",
                   {int64_t{Top()}, int64_t{Left()}, int64_t{Height()}, int64_t{Width()}}}},
                 Code::kNoCallBack);
}

void Main::OpenTool(const std::string& tool) {
  // Without the connection of the opening there is nothing to decide on.
  if (!db.IsConnected()) return;
  bool anyServer = false;
  if (auto rs = db.Select("Select * from Servers")) anyServer = !rs->Eof();
  if (!anyServer) {
    Code::FirstRunPath = tool;
    Code::ShowSharedWindow("Servers");
    fw::DoEvents();
    fw::MsgBox(kNeedServer);
    return;
  }
  Code::ShowSharedWindow(tool);
}

void Main::pbFennick_Action() { OpenTool("Fennick"); }
void Main::pbOrvex_Action() { OpenTool("Orvex"); }
void Main::pbTibbex_Action() { OpenTool("Tibbex"); }
void Main::pbPAR_Action() { Code::ShowSharedWindow("Par"); }
void Main::pbRAR_Action() { Code::ShowSharedWindow("Rar"); }

bool Main::ReadMessage(const std::string& body, std::string& url, std::string& text) {
  const Code::MessageFile m = Code::ParseMessageFile(body);
  url = m.url;
  text = m.text;
  if (!db.IsConnected()) return false;
  int64_t last = 0;
  if (auto rs = db.Select("Select * from Settings"); rs && !rs->Eof())
    last = rs->Field("LastMessageID").IntegerValue();
  if (last >= m.id) return false;
  Code::SaveToDB({{"Update Settings Set LastMessageID=?", {int64_t{m.id}}}}, Code::kNoCallBack);
  return true;
}

void Main::FetchMessage_PageReceived(const std::string& url, int status,
                                     const fw::HTTPSocket::Headers& headers, const std::string& body) {
  (void)url;
  (void)headers;
  // No answer at all is no message (the body of a failed request is empty).
  if (status == 0) return;
  std::string link, text;
  if (ReadMessage(body, link, text) && !Code::FirstRun) Code::ShowMessage(link, text);
}

void Main::FetchMessageAgain_PageReceived(const std::string& url, int status,
                                          const fw::HTTPSocket::Headers& headers, const std::string& body) {
  (void)url;
  (void)headers;
  if (status == 0) return;
  std::string link, text;
  ReadMessage(body, link, text);
  Code::ShowMessage(link, text);
}
