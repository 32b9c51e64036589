// The real road: PAR2 sets made with par2 over RAR volumes from the RAR writer, repaired by par2 in the
// PAR2 window, handed on to a RAR window and extracted there by our unrar.
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "RepairTestSupport.h"
#include "app/CodeWindowMethods.h"
#include "framework/EditField.h"
#include "framework/ListBox.h"
#include "framework/ProgressBar.h"
#include "framework/PushButton.h"
#include "framework/StaticText.h"
#include "repair/AdviceWindows.h"
#include "repair/Par.h"
#include "repair/Rar.h"
#include "repair/RarNotes.h"
#include "support/Encoders.h"
#include "support/FileModes.h"
#include "support/RarWriter.h"

namespace {

std::string Blob(size_t n, char seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(seed + i * 13 + i / 97);
  return s;
}

class RepairChainTest : public repair_test::RepairTest {
 protected:
  void SetUp() override {
    RepairTest::SetUp();
    InstallUnrar();
    InstallPar2();
    dl = folder->File("dl set");
    ::mkdir(dl.c_str(), 0700);
  }
  std::vector<std::string> MakeSet(int redundancy) {
    auto vols =
        fw_test::WriteRarVolumes(dl, "set", entries, 6000, fw_test::RarVolumeNaming::PartN, "A comment");
    std::string cmd = "cd '" + dl + "' && par2 create -q -q -s1024 -r" + std::to_string(redundancy) +
                      " set.par2 set.part*.rar >/dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    return vols;
  }
  Par* RunPar(const std::string& parFile) {
    Par* p = fw::OpenWindow<Par>();
    p->fInput = fw::FolderItem::FromAbsolutePath(parFile);
    p->FixPath = 2;
    p->StartProcess();
    EXPECT_TRUE(
        fw_test::RunUntil([p] { return p->tPar.GetMode() == fw::Timer::ModeOff && !p->HoldsGate(); }, 60000));
    return p;
  }
  // The RAR window the repair handed on, once its extraction is over.
  Rar* HandedOn() {
    Rar* r = nullptr;
    EXPECT_TRUE(fw_test::RunUntil(
        [&] {
          std::vector<Rar*> rs = Windows<Rar>();
          r = rs.empty() ? nullptr : rs[0];
          return r && r->tRar.GetMode() == fw::Timer::ModeOff && !r->HoldsGate() && !Code::RarJobRunning;
        },
        60000));
    return r;
  }
  bool Extracted() const {
    return ReadIfAny(dl + "/Extracted_Files/big.bin") == entries[0].data &&
           ReadIfAny(dl + "/Extracted_Files/small.txt") == entries[1].data;
  }

  std::string dl;
  const std::vector<fw_test::RarEntry> entries = {{"big.bin", Blob(14000, 5)}, {"small.txt", "the end\n"}};
};

TEST_F(RepairChainTest, RepairedSetsAreExtracted) {
  struct Case {
    const char* what;
    int damage;  // 0 none, 1 flip bytes in volume 2, 2 remove volume 3
    std::string end;
  };
  const Case cases[] = {
      {"all correct", 0, "All files are correct, repair is not required."},
      {"one damaged", 1, "Repair complete."},
      {"one missing", 2, "Repair complete."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> vols = MakeSet(40);
    if (c.damage == 1) {
      std::string b = fw_test::ReadFileBytes(vols[1]);
      for (size_t i = 100; i < 140; ++i) b[i] ^= 0x5a;
      fw_test::WriteFileBytes(vols[1], b);
    } else if (c.damage == 2) {
      ::unlink(vols[2].c_str());
    }
    Par* p = RunPar(dl + "/set.par2");
    EXPECT_EQ(p->stStatus->Text(), c.end);
    bool sawDamage = false;
    for (int r = 0; r < p->List->ListCount(); ++r) sawDamage |= Par::RowColor(p->List->Cell(r, 1)) != 0;
    EXPECT_FALSE(sawDamage) << "every verdict is rewritten after the repair";
    Rar* r = HandedOn();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->stStatus->Text(), "Extraction complete.");
    EXPECT_EQ(r->List->ListCount(), 3);
    EXPECT_TRUE(Extracted());
    for (fw::Window* w : fw::Window::OpenWindows()) w->Close();
    fw_test::RunUntilIdle();
    for (const auto& entry : std::filesystem::directory_iterator(dl)) std::filesystem::remove_all(entry);
  }
}

TEST_F(RepairChainTest, ADownloaderHandsItsSetOnByName) {
  MakeSet(10);
  Par::RegisterWindowMethods();
  ASSERT_TRUE((Code::CallWindowMethod<void(const fw::FolderItem&, const fw::FolderItem&)>(
      "Par.HandOff", *fw::FolderItem::FromAbsolutePath(dl + "/set.par2"),
      *fw::FolderItem::FromAbsolutePath(dl + "/set.part1.rar"))));
  Rar* r = HandedOn();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->stStatus->Text(), "Extraction complete.");
  EXPECT_TRUE(Extracted());
}

// What the RAR window extracts is the user's, and so is the extraction folder it makes: both follow the
// umask, as tar makes them.
TEST_F(RepairChainTest, ExtractedFilesFollowTheUmask) {
  Par::RegisterWindowMethods();
  for (const mode_t mask : fw_test::kUmasks) {
    SCOPED_TRACE("umask " + fw_test::Octal(mask));
    fw_test::UmaskScope umask(mask);
    MakeSet(10);
    ASSERT_TRUE((Code::CallWindowMethod<void(const fw::FolderItem&, const fw::FolderItem&)>(
        "Par.HandOff", *fw::FolderItem::FromAbsolutePath(dl + "/set.par2"),
        *fw::FolderItem::FromAbsolutePath(dl + "/set.part1.rar"))));
    Rar* r = HandedOn();
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(Extracted());
    EXPECT_EQ(fw_test::ModeOf(dl + "/Extracted_Files"), fw_test::UserFolderMode(mask));
    for (const fw_test::RarEntry& e : entries)
      EXPECT_EQ(fw_test::ModeOf(dl + "/Extracted_Files/" + e.name), fw_test::UserFileMode(mask)) << e.name;
    for (fw::Window* w : fw::Window::OpenWindows()) w->Close();
    fw_test::RunUntilIdle();
    for (const auto& entry : std::filesystem::directory_iterator(dl)) std::filesystem::remove_all(entry);
  }
}

TEST_F(RepairChainTest, SetsThatCannotBeRepairedAreNotExtracted) {
  std::vector<std::string> vols = MakeSet(5);
  ::unlink(vols[1].c_str());
  Par* p = RunPar(dl + "/set.par2");
  EXPECT_EQ(p->stStatus->Text().rfind("You need", 0), 0u) << p->stStatus->Text();
  EXPECT_TRUE(Windows<Rar>().empty());

  fw_test::WriteFileBytes(dl + "/junk.par2", "PAR2 but not really");
  p = RunPar(dl + "/junk.par2");
  EXPECT_EQ(p->stStatus->Text(), "Process incomplete.");
  EXPECT_TRUE(Windows<Rar>().empty());
}

// A set whose repair takes par2 minutes (tiny blocks, hundreds of them missing) but its making only a
// second, so that the window can be closed in the middle of the repair: one volume with a zeroed stretch
// and one emptied to 0 bytes.
TEST_F(RepairChainTest, ClosingWhileRepairingAsksAndAStoppedRepairPutsTheSetBack) {
  const std::string a = dl + "/a.bin", b = dl + "/b.bin";
  fw_test::WriteFileBytes(a, fw_test::RandomBytes(1000000, 1));
  fw_test::WriteFileBytes(b, fw_test::RandomBytes(3200, 2));
  ASSERT_EQ(
      std::system(("cd '" + dl + "' && par2 create -q -q -t1 -s64 -c300 -n1 set.par2 a.bin b.bin >/dev/null")
                      .c_str()),
      0);
  std::string damaged = fw_test::ReadFileBytes(a);
  std::fill(damaged.begin() + 6400, damaged.begin() + 6400 + 240 * 64, '\0');
  fw_test::WriteFileBytes(a, damaged);
  fw_test::WriteFileBytes(b, "");
  const auto listing = [this] {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dl)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::vector<std::string> before = listing();

  Par* p = fw::OpenWindow<Par>();
  p->fInput = fw::FolderItem::FromAbsolutePath(dl + "/set.par2");
  p->FixPath = 2;
  p->StartProcess();
  // par2 has set the damaged files aside as ".1" and begun writing their repaired copies.
  ASSERT_TRUE(fw_test::RunUntil([&] { return ReadIfAny(a + ".1").size() == damaged.size(); }, 30000));
  ASSERT_TRUE(p->sh.IsRunning()) << "the repair ended before the test could stop it";
  // The emptied file is listed as damaged, in red, like a damaged or missing one.
  int emptyRow = -1;
  ASSERT_TRUE(fw_test::RunUntil(
      [&] {
        for (int r = 0; r < p->List->ListCount(); ++r)
          if (p->List->Cell(r, 0) == "b.bin") emptyRow = r;
        return emptyRow >= 0;
      },
      10000));
  EXPECT_EQ(Par::RowColor(p->List->Cell(emptyRow, 1)), 0xff0000u) << p->List->Cell(emptyRow, 1);

  boxes->SetAnswer(fw::MsgButton::Cancel);
  p->HandleCloseRequest();
  ASSERT_EQ(boxes->Shown().size(), 1u);
  EXPECT_TRUE(boxes->Shown()[0].okCancel);
  EXPECT_EQ(boxes->Shown()[0].title, "PAR");
  EXPECT_EQ(boxes->Shown()[0].text,
            "par2 is still working on this set. Stop it and close the window? Files it was repairing are put "
            "back as they were.");
  EXPECT_FALSE(p->IsClosed()) << "Cancel keeps the window and its repair";
  EXPECT_TRUE(p->sh.IsRunning());

  boxes->SetAnswer(fw::MsgButton::OK);
  p->HandleCloseRequest();
  ASSERT_EQ(boxes->Shown().size(), 2u);
  EXPECT_EQ(boxes->Shown()[1].text, boxes->Shown()[0].text);
  EXPECT_EQ(boxes->Shown()[1].title, "PAR");
  EXPECT_TRUE(p->IsClosed());
  EXPECT_FALSE(Code::ParJobRunning);
  EXPECT_EQ(listing(), before) << "no half-written file, no \".1\" left";
  EXPECT_TRUE(ReadIfAny(a) == damaged) << "the damaged volume is back as it was";
  EXPECT_EQ(ReadIfAny(b), "");

  // par2 itself finds the set repairable again (exit status 1: repair possible).
  const int verify = std::system(("cd '" + dl + "' && par2 verify -q -q set.par2 >/dev/null 2>&1").c_str());
  EXPECT_TRUE(WIFEXITED(verify) && WEXITSTATUS(verify) == 1) << verify;
}

TEST_F(RepairChainTest, TheRarWindowExtractsOldStyleVolumesOpenedAsADocument) {
  const auto vols = fw_test::WriteRarVolumes(dl, "set", entries, 5000, fw_test::RarVolumeNaming::OldStyle,
                                             "Line one\nLine two");
  Rar& r = fw::Single<Rar>::Get();
  r.OpenDocumentEvent(*fw::FolderItem::FromAbsolutePath(vols[0]));
  Rar* done = HandedOn();
  ASSERT_EQ(done, &r);
  EXPECT_EQ(r.stStatus->Text(), "Extraction complete.");
  std::vector<std::string> listed;
  for (int i = 0; i < r.List->ListCount(); ++i) listed.push_back(r.List->Cell(i, 0));
  ASSERT_EQ(vols.size(), 3u);
  EXPECT_EQ(listed, (std::vector<std::string>{"set.rar", "set.r00", "set.r01"}));
  EXPECT_EQ(r.List2->ListCount(), 2);
  EXPECT_TRUE(Extracted());
  EXPECT_EQ(opened, (std::vector<std::string>{"file://" + folder->Path() + "/dl%20set/Extracted_Files"}));
  ASSERT_EQ(Windows<RarNotes>().size(), 1u);
  EXPECT_EQ(Windows<RarNotes>()[0]->efComment->Text(), "Line one\nLine two\n");
  EXPECT_EQ(Windows<AfterRAR>().size(), 1u);
}

// A folder no file manager opens is reported in a box that waits for the user: the window shows the job
// ended before it, its bar full and a new file to be chosen.
TEST_F(RepairChainTest, TheBoxForAFolderThatDoesNotOpenComesOnceTheJobHasEnded) {
  const auto vols =
      fw_test::WriteRarVolumes(dl, "set", entries, 5000, fw_test::RarVolumeNaming::PartN, "A comment");
  fw::Desktop::SetLauncher([](const std::string&) { return false; });
  Rar& r = fw::Single<Rar>::Get();
  struct Seen {
    std::string status;
    int64_t bar = 0;
    bool canChoose = false;
  };
  std::vector<Seen> seen;
  boxes->OnShow([&](const fw::MessageBoxRequest&) {
    seen.push_back({r.stStatus->Text(), r.Bar->Value(), r.pbSelectFile->Enabled()});
  });
  r.OpenDocumentEvent(*fw::FolderItem::FromAbsolutePath(vols[0]));
  ASSERT_EQ(HandedOn(), &r);
  const std::string box =
      "No file manager could be started. Open this folder yourself: " + dl + "/Extracted_Files";
  ASSERT_EQ(boxes->Texts(), std::vector<std::string>{box});
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].status, "Extraction complete.");
  EXPECT_EQ(seen[0].bar, 100);
  EXPECT_TRUE(seen[0].canChoose) << "\"Select RAR File\" is enabled";
}

}  // namespace
