#include "app/MenuMain.h"

namespace {

struct ItemDef {
  const char* name;
  const char* caption;
  const char* shortcut;
};

void Build(fw::MenuBar& bar, const char* menu, const char* caption, std::initializer_list<ItemDef> items) {
  bar.AddMenu(menu, caption);
  for (const ItemDef& d : items) bar.AddItem(menu, d.name, d.caption, d.shortcut);
}

}  // namespace

fw::MenuBar& MenuMain::Get() {
  static fw::MenuBar* bar = [] {
    // Lives for the whole run: windows keep pointers to it until the last one closes.
    auto* b = new fw::MenuBar();
    Untitled1(*b);
    Untitled2(*b);
    Untitled3(*b);
    Untitled4(*b);
    Untitled5(*b);
    Untitled6(*b);
    Untitled7(*b);
    b->SetQuitItem("mExit");
    // No handler of the suite: the items act on the focused text field.
    b->SetEditItems({"EditUndo", "EditCut", "EditCopy", "EditPaste", "EditClear"});
    return b;
  }();
  return *bar;
}

void MenuMain::Untitled1(fw::MenuBar& bar) {
  Build(bar, "FileMenu", "&File",
        {{"mMain", "Open Programs Window", ""},
         {"UntitledMenu12", "-", ""},
         {"mCompactDataba", "Compact Database", ""},
         {"UntitledMenu11", "-", ""},
         {"mExit", "Exit", ""}});
}

void MenuMain::Untitled2(fw::MenuBar& bar) {
  Build(bar, "EditMenu", "&Edit",
        {{"EditUndo", "&Undo", "Cmd+Z"},
         {"UntitledMenu9", "-", ""},
         {"EditCut", "Cu&t", "Cmd+X"},
         {"EditCopy", "&Copy", "Cmd+C"},
         {"EditPaste", "&Paste", "Cmd+V"},
         {"EditClear", "Clear", ""}});
}

void MenuMain::Untitled3(fw::MenuBar& bar) {
  Build(bar, "mSetup", "Setup",
        {{"mSetupServers", "Servers", ""},
         {"mSetupGroups", "Groups", ""},
         {"mSetupFileTypes", "File Types", ""},
         {"UntitledSeparator", "-", ""},
         {"mDebugMode", "Debug Mode", ""}});
}

void MenuMain::Untitled4(fw::MenuBar& bar) {
  Build(bar, "mFennick", "Fennick",
        {{"mOpenFennick", "Fennick", ""},
         {"mFNKSettings", "Settings", ""},
         {"mViewer", "Picture Viewer On", ""},
         {"UntitledMenu7", "-", ""},
         {"mFNKReady", "Change File Status to Ready", ""},
         {"mFNKDownloaded", "Change File Status to Downloaded", ""},
         {"UntitledMenu6", "-", ""},
         {"mFNKClear", "Clear All Files in This Group", ""},
         {"mFNKReset", "Reset This Group", ""},
         {"UntitledMenu5", "-", ""},
         {"mFNKPartsFolder", "Open Parts Folder", ""},
         {"mFNKDownloads", "Open Downloads Folder", ""},
         {"UntitledMenu4", "-", ""},
         {"mFNKRefresh", "Reload Files", ""},
         {"mFNKAccept", "Accept Updates From Orvex", ""}});
}

void MenuMain::Untitled5(fw::MenuBar& bar) {
  Build(bar, "mOrvex", "Orvex",
        {{"mOpenOrvex", "Orvex", ""},
         {"mRARSettings", "Settings", ""},
         {"UntitledMenu3", "-", ""},
         {"mRARReady", "Change File Status to Ready", ""},
         {"mRARDownloaded", "Change File Status to Downloaded", ""},
         {"UntitledMenu2", "-", ""},
         {"mRARClear", "Clear All Files in This Group", ""},
         {"mRARReset", "Reset This Group", ""},
         {"UntitledMenu1", "-", ""},
         {"mRARPartsFolder", "Open Parts Folder", ""},
         {"mRARDownloadsFolder", "Open Downloads Folder", ""},
         {"UntitledMenu0", "-", ""},
         {"mRARRefresh", "Reload Files", ""},
         {"mRARAccept", "Accept Updates From Fennick", ""}});
}

void MenuMain::Untitled6(fw::MenuBar& bar) {
  Build(bar, "mTrovix", "Trovix", {{"mTrovixRAR", "RAR Decoder", ""}, {"mTrovixPAR", "PAR Decoder", ""}});
}

void MenuMain::Untitled7(fw::MenuBar& bar) {
  Build(bar, "mHelp", "Help",
        {{"mHelpPage", "Go to Help Page", ""},
         {"mGetMessage", "Get Message From Halvorth", ""},
         {"UntitledSeparator0", "-", ""},
         {"mProgramFolder", "Open Program Folder", ""},
         {"mAppDataFolder", "Open App Data Folder", ""},
         {"UntitledSeparator1", "-", ""},
         {"mAbout", "About", ""}});
}

fw::MenuBar::MenuItem* mViewer() { return MenuMain::Get().Item("mViewer"); }
fw::MenuBar::MenuItem* mDebugMode() { return MenuMain::Get().Item("mDebugMode"); }
fw::MenuBar::MenuItem* mExit() { return MenuMain::Get().Item("mExit"); }
