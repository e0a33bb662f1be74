// The erase dialog on the virtual recorder: quick and full erase of a CD-RW and a DVD-RW
// written before, the question, a disc that is not erasable, no disc, the progress from
// the timer, and the closing rules.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "job_fixture.h"

namespace melvaro {
namespace {

using test::JobTest;

class EraseTest : public JobTest {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    if (IsSkipped()) return;
    Window().PrepareTask(TTask::Mp3Disc, QStringLiteral("Melvaro"));
  }
  // A medium with one closed session of a small file on it.
  void Written(vrec::TMediumKind medium, int drive) {
    // Burns through the burner directly, not through the dialog, so each erase test starts from a
    // disc that already holds data.
    Load(medium, drive);
    SelectDrive(drive);
    QFile file(Folder() + QStringLiteral("/data.mp3"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(100000, 'm'));
    file.close();
    Burner().Compilation().ClearCompilation(600000, 20000);
    // The assertion expects InsertFile to report one file inserted under the root.
    ASSERT_EQ(Burner().Compilation().InsertFile("\\", file.fileName().toStdString(), false), 1);
    Burner().FinalizeDisc = false;
    Burner().LayoutImage(false);
    // Starts as "none" so that the later check for an empty string proves the write callback ran
    // and reported no error.
    std::string error = "none";
    Burner().OnWriteDone = [&](TDiscBurner*, const std::string& e) { error = e; };
    ASSERT_TRUE(Burner().BurnCompilation());
    Burner().WaitForJob();
    // Reset because the callback captures the local `error` by reference, and that local goes out
    // of scope when this method returns.
    Burner().OnWriteDone = nullptr;
    ASSERT_EQ(error, "");
    // A nonzero status is what these tests read as "not blank"; the erase cases later expect it
    // back at zero.
    ASSERT_NE(Burner().DiscStatus(), 0) << "the disc holds a session";
  }
  // Opening through the action disables the main window and the start screen until the dialog
  // closes. The drive index chosen here is the same number passed to Load. Methods 0, 1 and 2 are
  // the quick erase, the full erase and the BD-RE format, as the tests below use them.
  void OpenErase(int drive, int method) {
    Window().findChild<QAction*>(QStringLiteral("actErase"))->trigger();
    ASSERT_TRUE(Erase().isVisible());
    EXPECT_FALSE(Window().isEnabled());
    EXPECT_FALSE(start_->isEnabled());
    Erase().Ui().cmbDrive->setCurrentIndex(drive);
    Erase().Ui().cmbMethod->setCurrentIndex(method);
  }
  // An enabled Cancel button is the sign that no erase is running, so it serves as the stop
  // condition of every wait below.
  bool Closable() { return Erase().Ui().btnCancel->isEnabled(); }
};

struct TEraseCase {
  vrec::TMediumKind medium;
  int drive;
  int method;
  // Becomes the suffix of each generated test name.
  const char* name;
};

class EraseMedia : public EraseTest, public testing::WithParamInterface<TEraseCase> {};

TEST_P(EraseMedia, ErasesAWrittenDisc) {
  const TEraseCase& c = GetParam();
  Written(c.medium, c.drive);
  settings->SetValue(TJobSetting::AutoEjectDone, false);
  OpenErase(c.drive, c.method);
  const auto& ui = Erase().Ui();
  EXPECT_EQ(ui.cmbSpeed->itemText(0), QStringLiteral("Max"));
  EXPECT_EQ(ui.quickText->isHidden(), c.method != 0);
  EXPECT_EQ(ui.fullText->isHidden(), c.method == 0);
  // The answer is queued before the click because the question is asked inside the click handler.
  prompter.Answer(QMessageBox::Yes);
  ui.btnErase->click();
  EXPECT_TRUE(ui.btnErase->isHidden());
  EXPECT_FALSE(ui.cmbDrive->isEnabled());
  EXPECT_TRUE(ticker->Active());
  // The fake timer does not run by itself, so each turn ticks it once; the progress labels and the
  // end of the erase are only seen through these ticks.
  ASSERT_TRUE(RunUntil([&] {
    ticker->Tick();
    return Closable();
  }));
  // At least the question and the closing message; other prompts may come between them.
  ASSERT_GE(prompter.prompts.size(), 2u);
  EXPECT_EQ(prompter.prompts[0].text, QStringLiteral("All Data on the CD will be lost"));
  EXPECT_EQ(prompter.prompts[0].caption,
            c.method == 0
                ? QStringLiteral("Want to Quick Erase the Disc ?")
                : QStringLiteral("Want to Complete Erase the Disc ? (may take 10-70 mins)"));
  EXPECT_EQ(prompter.prompts.back().text, QStringLiteral("Erase process done."));
  EXPECT_EQ(ui.btnCancel->text(), QStringLiteral("&Finish"));
  EXPECT_EQ(ui.labProgress->text(), QStringLiteral("100%"));
  EXPECT_EQ(ui.pbprogress->value(), 100);
  EXPECT_FALSE(ui.LabElapse->text().isEmpty()) << "the time the erase took stays shown";
  EXPECT_EQ(ui.LabRemain->text(), QStringLiteral("0:0:0"));
  EXPECT_TRUE(ui.btnAbort->isHidden());
  EXPECT_FALSE(ticker->Active());
  EXPECT_EQ(settings->sounds, std::vector<TCompletionSound>{TCompletionSound::ErasingDone});
  EXPECT_EQ(Burner().DiscStatus(), 0) << "blank again";
  // Closing resets the bar and gives the windows back.
  ui.btnCancel->click();
  EXPECT_FALSE(Erase().isVisible());
  // The bar is only reset on closing, after the finished state showed 100.
  EXPECT_EQ(ui.pbprogress->value(), 0);
  EXPECT_TRUE(ui.labProgress->text().isEmpty());
  EXPECT_TRUE(Window().isEnabled());
  EXPECT_TRUE(start_->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(
    Media, EraseMedia,
    testing::Values(TEraseCase{vrec::TMediumKind::CdRw, 1, 0, "QuickCdRw"},
                    TEraseCase{vrec::TMediumKind::CdRw, 1, 1, "FullCdRw"},
                    TEraseCase{vrec::TMediumKind::DvdRwSeq, 0, 0, "QuickDvdRw"},
                    TEraseCase{vrec::TMediumKind::DvdRwSeq, 0, 1, "FullDvdRw"}),
    [](const auto& info) { return std::string(info.param.name); });

// A BD-RE is formatted from the dialog: the quick erase with the drive's default spare
// areas, the third method without any (the whole surface for data). Other discs are not
// formatted that way.
TEST_F(EraseTest, ABluRayReIsFormattedWithOrWithoutSpareAreas) {
  constexpr int kBdDrive = 2;
  settings->SetValue(TJobSetting::AutoEjectDone, false);
  struct TCase {
    int method;
    const char* caption;
    TSCSIDevice::TSpareAreas spares;
    uint32_t blocks;
  };
  const TCase cases[] = {
      {0, "Want to Quick Erase the Disc ?", TSCSIDevice::TSpareAreas::Present, 11826176},
      {2, "Want to Format the BD-RE without spare areas ?", TSCSIDevice::TSpareAreas::None,
       12219392},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.method);
    // Reloaded on each pass so both formats start from the same disc. The expected block counts
    // are what the virtual drive reports for each spare-area choice.
    Load(vrec::TMediumKind::BdRe, kBdDrive);
    prompter.prompts.clear();
    OpenErase(kBdDrive, c.method);
    const auto& ui = Erase().Ui();
    EXPECT_EQ(ui.bdText->isHidden(), c.method != 2);
    prompter.Answer(QMessageBox::Yes);
    ui.btnErase->click();
    ASSERT_TRUE(RunUntil([&] {
      ticker->Tick();
      return Closable();
    }));
    ASSERT_GE(prompter.prompts.size(), 2u);
    EXPECT_EQ(prompter.prompts[0].caption, QString::fromLatin1(c.caption));
    EXPECT_EQ(prompter.prompts.back().text, QStringLiteral("Erase process done."));
    uint32_t blocks = 0;
    EXPECT_EQ(Burner().SpareAreas(blocks), c.spares);
    EXPECT_EQ(blocks, c.blocks);
    ui.btnCancel->click();
  }

  // The format method on a DVD-RW is refused with the same message as a disc that cannot be
  // erased, and no question is asked first.
  Load(vrec::TMediumKind::DvdRwSeq, kDvdDrive);
  prompter.prompts.clear();
  OpenErase(kDvdDrive, 2);
  Erase().Ui().btnErase->click();
  ASSERT_EQ(prompter.prompts.size(), 1u);
  EXPECT_EQ(prompter.prompts[0].text, QStringLiteral("Disc is not Erasable"));
  EXPECT_FALSE(Burner().Erasing());
}

TEST_F(EraseTest, EjectsAfterTheEraseWhenSet) {
  Written(vrec::TMediumKind::CdRw, kCdDrive);
  settings->SetValue(TJobSetting::AutoEjectDone, true);
  OpenErase(kCdDrive, 0);
  prompter.Answer(QMessageBox::Yes);
  Erase().Ui().btnErase->click();
  // No ticks are needed because only the end matters here. The tray state is then read back from
  // the virtual drive's stored files through a fresh store.
  ASSERT_TRUE(RunUntil([&] { return Closable(); }));
  vrec::TDriveStore store(VrecFolder().toStdString(), kCdDrive);
  std::string error;
  ASSERT_TRUE(store.Refresh(&error)) << error;
  EXPECT_TRUE(store.TrayOpen());
}

TEST_F(EraseTest, DecliningLeavesAbortAsTheWayBack) {
  Written(vrec::TMediumKind::CdRw, kCdDrive);
  OpenErase(kCdDrive, 1);
  const auto& ui = Erase().Ui();
  // After No the erase never starts, yet Cancel stays disabled, so close() is ignored until Abort
  // enables it again.
  prompter.Answer(QMessageBox::No);
  ui.btnErase->click();
  EXPECT_FALSE(Burner().Erasing());
  EXPECT_FALSE(ticker->Active());
  EXPECT_FALSE(Closable());
  Erase().close();
  EXPECT_TRUE(Erase().isVisible()) << "Cancel is disabled: the dialog stays";
  ui.btnAbort->click();
  EXPECT_TRUE(Closable());
  Erase().close();
  EXPECT_FALSE(Erase().isVisible());
  EXPECT_NE(Burner().DiscStatus(), 0) << "nothing was erased";
}

TEST_F(EraseTest, ADiscThatIsNotErasableIsRefused) {
  Load(vrec::TMediumKind::CdR, kCdDrive);
  OpenErase(kCdDrive, 0);
  Erase().Ui().btnErase->click();
  ASSERT_EQ(prompter.prompts.size(), 1u);
  EXPECT_EQ(prompter.prompts[0].text, QStringLiteral("Disc is not Erasable"));
  EXPECT_FALSE(Burner().Erasing());
}

TEST_F(EraseTest, NoDiscLeavesTheDialogReady) {
  OpenErase(kCdDrive, 0);
  Erase().Ui().btnErase->click();
  ASSERT_EQ(prompter.prompts.size(), 1u);
  EXPECT_EQ(
      prompter.prompts[0].text,
      QStringLiteral("Drive W: is not ready. Please insert a rewritable disc into it first."));
  EXPECT_EQ(prompter.prompts[0].caption, QStringLiteral("Informaiton"));
  EXPECT_FALSE(Erase().Ui().btnErase->isHidden());
  EXPECT_TRUE(Closable());
}

TEST_F(EraseTest, TheStartScreensEraseOpensTheDialog) {
  start_->OpenErase();
  EXPECT_TRUE(Erase().isVisible());
  EXPECT_FALSE(start_->isEnabled());
}

TEST_F(EraseTest, ProgressShowsThePercentageAndTheTimes) {
  // The arguments are percent, elapsed seconds and remaining seconds. Times show as hours, minutes
  // and seconds without zero padding, so 20 s reads 0:0:20.
  Erase().ShowProgress(40, 20, 30);
  EXPECT_EQ(Erase().Ui().labProgress->text(), QStringLiteral("40%"));
  EXPECT_EQ(Erase().Ui().pbprogress->value(), 40);
  EXPECT_EQ(Erase().Ui().LabElapse->text(), QStringLiteral("0:0:20"));
  EXPECT_EQ(Erase().Ui().LabRemain->text(), QStringLiteral("0:0:30"));
  // At 100 % nothing remains, whatever the estimate said.
  Erase().ShowProgress(100, 50, 92);
  EXPECT_EQ(Erase().Ui().LabRemain->text(), QStringLiteral("0:0:0"));
}

}  // namespace
}  // namespace melvaro
