// The main window's status bar explains CD/DVD drive nodes this user cannot use: a drive
// missing from the selector is named there with the reason, also when the window falls
// back to the virtual recorder or finds no drive transport at all.
#include "main/drive_notes.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QStatusBar>

#include "main_window_fixture.h"

namespace melvaro {
namespace {

using test::MainWindowTest;
using test::TFakeKernel;

const QString kDenied =
    "/dev/sr0: permission denied, the drive is not listed (owner root, group cdrom, mode "
    "0660); this user is not in group cdrom: add the user to it and log in again";
const QString kBusy = "/dev/sr1: cannot be opened (Device or resource busy)";

void DenyTwoNodes(TFakeKernel& kernel) {
  kernel.nodes[0].openable = false;  // EACCES, owner root:cdrom 0660, user not a member
  kernel.nodes[1].openable = false;
  kernel.nodes[1].openError = EBUSY;
}

class DeniedNodes : public MainWindowTest {
  void SetUpKernel(TFakeKernel& kernel) const override { DenyTwoNodes(kernel); }
};

TEST_F(DeniedNodes, AreNamedInTheStatusBarBesideTheVirtualDrives) {
  TDriveNotes* notes = Window().DriveNotes();
  ASSERT_NE(notes, nullptr);
  EXPECT_EQ(notes->Notes(), (QStringList{kDenied, kBusy}));
  EXPECT_TRUE(Window().statusBar()->isVisibleTo(&Window()));
  EXPECT_TRUE(notes->isVisibleTo(&Window()));
  EXPECT_EQ(notes->text(), kDenied + " (1 more: point here to read them)");
  EXPECT_EQ(notes->toolTip(), kDenied + "\n" + kBusy);
  EXPECT_EQ(notes->accessibleName(), notes->text());
  EXPECT_TRUE(prompter.prompts.empty()) << "the plug-in's drives are there: nothing to ask";

  // The notes stay while a task uses the drives that could be reached.
  Window().PrepareTask(TTask::Mp3Disc, "Melvaro V2.7 - Burn MP3 disc");
  EXPECT_GT(Window().DriveCombo()->count(), 0);
  EXPECT_EQ(notes->Notes(), (QStringList{kDenied, kBusy}));
  EXPECT_TRUE(Window().statusBar()->isVisible());
}

class DeniedNodeWithoutPlugin : public MainWindowTest {
  bool WithPlugin() const override { return false; }
  void SetUpKernel(TFakeKernel& kernel) const override { kernel.nodes[0].openable = false; }
};

TEST_F(DeniedNodeWithoutPlugin, ExplainsWhyNoDriveTransportStarted) {
  ASSERT_EQ(prompter.prompts.size(), 1u);
  EXPECT_TRUE(prompter.prompts[0].text.startsWith("Error initializing ASPI Layer"));
  EXPECT_EQ(Window().DriveNotes()->Notes(), QStringList{kDenied});
  EXPECT_EQ(Window().DriveNotes()->text(), kDenied) << "one note: nothing more to point at";
  EXPECT_EQ(Window().DriveNotes()->toolTip(), kDenied);
  EXPECT_TRUE(Window().statusBar()->isVisibleTo(&Window()));
}

TEST_F(MainWindowTest, NoStatusBarWhenEveryNodeCanBeUsed) {
  EXPECT_TRUE(Window().DriveNotes()->Notes().isEmpty());
  EXPECT_FALSE(Window().statusBar()->isVisibleTo(&Window()));
  EXPECT_FALSE(Window().DriveNotes()->isVisibleTo(&Window()));
}

TEST(DriveNotes, ANoteLessHidesTheLine) {
  TDriveNotes notes;
  notes.SetNotes({"a", "b", "c"});
  EXPECT_EQ(notes.text(), "a (2 more: point here to read them)");
  EXPECT_FALSE(notes.isHidden());
  notes.SetNotes({});
  EXPECT_TRUE(notes.isHidden());
  EXPECT_TRUE(notes.text().isEmpty());
  EXPECT_TRUE(notes.toolTip().isEmpty());
}

}  // namespace
}  // namespace melvaro
