#pragma once
// The launcher window, the suite's home window (one instance): opens the tools, keeps its frame in
// Settings_Main and fetches the maker's message once per run.
#include <memory>
#include <string>
#include <vector>

#include "framework/Database.h"
#include "framework/HTTPSocket.h"
#include "framework/Window.h"

namespace fw {
class GroupBox;
class PushButton;
class StaticText;
class TabPanel;
}  // namespace fw

class Main final : public fw::Window {
 public:
  // Designed, minimum and maximum size.
  static constexpr int kWidth = 512;
  static constexpr int kHeight = 442;
  static constexpr int kMinWidth = 212;
  static constexpr int kMinHeight = 442;
  static constexpr int kMax = 32000;

  static constexpr const char* kNeedServer =
      "You must enter your news-server information to use this program. Please click OK, then click the "
      "Make New Server button, and fill in your info.";

  Main();

  fw::Database db;

  fw::TabPanel* TabPanel1;
  fw::GroupBox* GroupBox1;
  fw::PushButton* pbFennick;
  fw::StaticText* StaticText1;
  fw::GroupBox* GroupBox2;
  fw::PushButton* pbOrvex;
  fw::StaticText* StaticText2;
  fw::GroupBox* GroupBox5;
  fw::PushButton* pbTibbex;
  fw::StaticText* StaticText5;
  fw::GroupBox* GroupBox3;
  fw::PushButton* pbPAR;
  fw::StaticText* StaticText3;
  fw::GroupBox* GroupBox4;
  fw::PushButton* pbRAR;
  fw::StaticText* StaticText4;
  std::unique_ptr<fw::HTTPSocket> FetchMessage;
  std::unique_ptr<fw::HTTPSocket> FetchMessageAgain;

  void pbFennick_Action();
  void pbOrvex_Action();
  void pbPAR_Action();
  void pbRAR_Action();
  void FetchMessage_PageReceived(const std::string& url, int status, const fw::HTTPSocket::Headers& headers,
                                 const std::string& body);
  void FetchMessageAgain_PageReceived(const std::string& url, int status,
                                      const fw::HTTPSocket::Headers& headers, const std::string& body);
  void pbTibbex_Action();
  void Event_Resized() override;
  void Event_Close() override;
  void Event_Open() override;
  void SaveSize();

  void Event_DropFiles(const std::vector<std::string>& paths) override;

 private:
  // The tool buttons: no news server yet leads to the server setup instead of the tool.
  void OpenTool(const std::string& tool);
  // Reads a message file, stores a greater id and says whether it was greater.
  bool ReadMessage(const std::string& body, std::string& url, std::string& text);

  // Until the opening is over, size changes are the layout's and the restore's, not the user's.
  bool opening_ = true;
  int knownWidth_ = -1;
  int knownHeight_ = -1;
};
