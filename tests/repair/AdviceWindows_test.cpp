// The advice windows and the archive comments window.
#include "repair/AdviceWindows.h"

#include <string>
#include <vector>

#include "RepairTestSupport.h"
#include "framework/Application.h"
#include "framework/CheckBox.h"
#include "framework/ContextualMenu.h"
#include "framework/EditField.h"
#include "framework/ListBox.h"
#include "framework/OpenDialog.h"
#include "framework/PushButton.h"
#include "framework/StaticText.h"
#include "repair/Par.h"
#include "repair/Rar.h"
#include "repair/RarNotes.h"
#include "support/GuiDriver.h"

namespace {

// Fixture for the advice windows; TearDown resets the contextual-menu and open-dialog responders
// so a scripted answer from one test cannot leak into the next.
class AdviceTest : public repair_test::RepairTest {
 protected:
  void TearDown() override {
    fw::ContextualMenu::SetResponder({});
    fw::SetOpenDialogResponder({});
    RepairTest::TearDown();
  }
};

// Closing with boxShow unchecked stores "y" in Future2, and closing with it checked stores "n"; a
// reopened window starts with the box unchecked even after "y" was stored.
TEST_F(AdviceTest, AfterRARRemembersDontShowOnlyWhenChecked) {
  AfterRAR& a = fw::Single<AfterRAR>::Get();
  EXPECT_EQ(a.Title(), "After RAR");
  EXPECT_EQ(a.boxShow->Left(), 117);
  EXPECT_EQ(a.StaticText1->Text().size(), 670u);
  a.pbGo->Push();
  a.pbGo->Push();
  // Each push of pbGo opens the guide page once, so two pushes record two identical URLs in
  // opened.
  EXPECT_EQ(opened, (std::vector<std::string>(2, Code::MakerHost + "/faq/guide.html?source=Drovana")));
  a.Close();
  // The setting is read only after pending events have run, because the close is processed by the
  // event loop.
  ASSERT_TRUE(fw_test::RunUntilIdle());
  EXPECT_EQ(Setting("Future2"), "y");
  AfterRAR& b = fw::Single<AfterRAR>::Get();
  EXPECT_FALSE(b.boxShow->Value());
  b.boxShow->SetValue(true);
  b.Close();
  ASSERT_TRUE(fw_test::RunUntilIdle());
  EXPECT_EQ(Setting("Future2"), "n");
}

TEST_F(AdviceTest, StartFailureWindowsPointToTheirInstructions) {
  RarFailed& r = fw::Single<RarFailed>::Get();
  ParFailed& p = fw::Single<ParFailed>::Get();
  EXPECT_EQ(r.Title(), "RAR Options");
  EXPECT_EQ(p.Title(), "PAR Options");
  r.pbGo->Push();
  p.pbGo->Push();
  // The opened list follows push order: the RAR window's page first, then the PAR window's.
  EXPECT_EQ(opened, (std::vector<std::string>{Code::MakerHost + "/faq/winrar.html?Source=Drovana",
                                              Code::MakerHost + "/faq/quickpar.html?Source=Drovana"}));
}

TEST_F(AdviceTest, CommentWindowEditMenu) {
  RarNotes* n = fw::OpenWindow<RarNotes>();
  n->efComment->SetText("keep this");
  // Start 5 with length 4 selects "this" in "keep this", so Clear leaves "keep ".
  n->efComment->SetSelStart(5);
  n->efComment->SetSelLength(4);
  fw::SetClipboardText("clip");
  std::vector<std::string> rowsShown;
  // The responder records the rows that were offered and returns the label to pick, acting as the
  // user choosing Clear.
  fw::ContextualMenu::SetResponder([&](const std::vector<std::string>& rows) {
    rowsShown = rows;
    return std::string("Clear");
  });
  fw_test::ClickAt(n->efComment, 5, 5, fw_test::Button::Right);
  EXPECT_EQ(rowsShown, (std::vector<std::string>{"Cut", "Copy", "Paste", "Clear", "Cancel"}));
  EXPECT_EQ(n->efComment->Text(), "keep ");
  EXPECT_EQ(fw::ClipboardText(), "clip") << "Clear leaves the clipboard alone";
}

TEST_F(AdviceTest, ChosenAndDroppedFilesStartAJobAndForgetTheFirstVolume) {
  InstallPar2();
  fw_test::WriteFileBytes(folder->File("a.par2"), "x");
  Par* p = fw::OpenWindow<Par>();
  p->fRAR = fw::FolderItem::FromAbsolutePath(folder->File("old.rar"));
  // An empty path from the dialog counts as a cancel, so the earlier fRAR stays set.
  fw::SetOpenDialogResponder([] { return std::string(); });
  p->pbSelectFile->Push();
  EXPECT_TRUE(p->fRAR.has_value()) << "cancelling changes nothing";
  // Choosing a real file clears fRAR, sets FixPath to 1 and leaves the window holding the gate.
  fw::SetOpenDialogResponder([this] { return folder->File("a.par2"); });
  p->pbSelectFile->Push();
  EXPECT_FALSE(p->fRAR.has_value());
  EXPECT_EQ(p->FixPath, 1);
  EXPECT_EQ(p->stStatus->Text(), "File selected: a.par2");
  EXPECT_TRUE(p->HoldsGate());

  Rar* r = fw::OpenWindow<Rar>();
  fw_test::WriteFileBytes(folder->File("b.rar"), "x");
  // DropFiles reports whether the drop was accepted; a dropped file goes through the same
  // selection path as a chosen one.
  EXPECT_TRUE(fw_test::DropFiles(r->pbSelectFile, {folder->File("b.rar")}));
  EXPECT_EQ(r->fInput->Name(), "b.rar");
  EXPECT_EQ(r->stStatus->Text(), "File selected: b.rar")
      << "the drop started a job (that found no unrar here)";
}

TEST_F(AdviceTest, ThePar2WindowKeepsItsFrameAndColumns) {
  // The stored frame is not used as given: the window opens at 70, 10 with size 140 by 300, while
  // the stored column widths are kept.
  SetSetting("ParTop=0, ParLeft=-1, ParHeight=100, ParWidth=250, ParCols='200,100'");
  Par* p = fw::OpenWindow<Par>();
  EXPECT_EQ(p->Top(), 70);
  EXPECT_EQ(p->Left(), 10);
  EXPECT_EQ(p->Height(), 140);
  EXPECT_EQ(p->Width(), 300);
  EXPECT_EQ(p->List->ColumnWidths(), "200,100");
  EXPECT_FALSE(p->stTime->Visible());
  p->Close();
  ASSERT_TRUE(fw_test::RunUntilIdle());
  // The expression joins the five stored values with commas, showing that closing writes back the
  // frame the window actually used.
  EXPECT_EQ(Setting("ParTop || ',' || ParLeft || ',' || ParHeight || ',' || ParWidth || ',' || ParCols"),
            "70,10,140,300,200,100");
}

}  // namespace
