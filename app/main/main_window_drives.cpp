// TForm1: preparing a task, the drive selector, eject and the preview player.
#include <QAudioOutput>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QMediaPlayer>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QToolBar>
#include <QUrl>

#include "burner/disc_burner.h"
#include "drive/medium_kinds.h"
#include "jobs/cd_writer_xp.h"
#include "main/audio_track_files.h"
#include "main/burning_list.h"
#include "main/explorer_panel.h"
#include "main/main_window.h"
#include "main/screen_fit.h"
#include "platform/prompter.h"

namespace melvaro {

namespace {

// A drive counts as burnable when its capabilities hold any one of these bits, since every test
// below masks with them and checks for non-zero.
constexpr uint32_t kBurnableMedia =
    TSCSIDevice::capWriteCDR | TSCSIDevice::capWriteDVDR | TSCSIDevice::capWriteDVDRAM;

}  // namespace

// The Image task runs in MP3 disc mode (tag_ is Mp3Disc), so every later mode check treats it as a
// data disc built in clbox; only the task_, the tool bars, the explorer mask and the drive choice
// differ. Audio CD and MP3 disc ask NewTask's save question after the window is shown, while the
// Image task asks it before the tool bars are placed.
void TForm1::PrepareTask(TTask task, const QString& caption) {
  task_ = task;
  switch (task) {
    case TTask::AudioCd:
      tag_ = AudioCd;
      setWindowTitle(caption);
      PlaceToolBars({QStringLiteral("FileBar"), QStringLiteral("DriveBar"),
                     QStringLiteral("BurnBar"), QStringLiteral("HelpBar")});
      ShowList(AudioCd);
      // The explorer lists only files matching the mask, so a drop from it brings only those files
      // to the list.
      explorer_->SetMask(AudioTrackMask());
      FillAudioDrives();
      ShowPlaced();
      // NewTask's result is not used: when the user cancels its question, the rows of the previous
      // task stay in the lists.
      NewTask();
      break;
    case TTask::Mp3Disc:
      tag_ = Mp3Disc;
      setWindowTitle(caption);
      PlaceToolBars({QStringLiteral("FileBar"), QStringLiteral("DriveBar"),
                     QStringLiteral("BurnBar"), QStringLiteral("HelpBar")});
      ShowList(Mp3Disc);
      explorer_->SetMask(QStringLiteral("*.mp3"));
      FillEngineDrives(false);
      ShowPlaced();
      NewTask();
      break;
    case TTask::Image:
      tag_ = Mp3Disc;
      setWindowTitle(caption);
      burnBar_->hide();
      imageBar_->show();
      NewTask();
      PlaceToolBars({QStringLiteral("FileBar"), QStringLiteral("DriveBar"),
                     QStringLiteral("ImageBar"), QStringLiteral("HelpBar")});
      ShowList(Mp3Disc);
      explorer_->SetMask(QStringLiteral("*.*"));
      // With true the loop in FillEngineDrives walks every drive and leaves the last one selected.
      FillEngineDrives(true);
      ShowPlaced();
      break;
  }
  setAccessibleName(windowTitle());
}

void TForm1::ShowPlaced() {
  // Placed on its screen the first time, with the drives' names in place, and again when
  // another task's names need more room than the window has.
  if (!placed_ || (!isVisible() && width() < PreferredWidth())) PlaceOnScreen(kAssumedFrame);
  placed_ = true;
  // The drive box is fitted on every show, because the names just filled may be wider or narrower
  // than the previous task's.
  FitDriveBox();
  show();
}

void TForm1::FillAudioDrives() {
  // The blocker lasts for the whole method, so neither the items added nor setCurrentIndex(0)
  // reach DriveChanged; that is why the tool tip and Burn are set here by hand.
  const QSignalBlocker quiet(cbDrives_);
  cbDrives_->clear();
  for (int16_t i = 0; i < writer_->DriveCount(); ++i)
    cbDrives_->addItem(writer_->DriveLetterAt(i) + QLatin1Char(':') + writer_->DriveNameAt(i) +
                       QLatin1Char(' ') + writer_->DriveDetailAt(i));
  if (cbDrives_->count() == 0) {
    cbDrives_->setToolTip(QString());
    actBurn_->setEnabled(false);
    Prompter().MessageBox(this, QStringLiteral("There are no compatible CDR drives reported."),
                          tr("Information"));
    return;
  }
  cbDrives_->setCurrentIndex(0);
  cbDrives_->setToolTip(cbDrives_->currentText());
  actBurn_->setEnabled(true);
}

// Each item is selected in turn through SelectDriveItem, so the engine selects and probes every
// drive it passes. For example, with three drives of which only the second burns and `last` false:
// items 0 and 1 are selected, item 1 passes the mask, is selected once more and the loop returns,
// and item 2 is never probed. When no drive burns, or `last` is true, the loop ends on the last
// item, which stays selected.
void TForm1::FillEngineDrives(bool last) {
  const std::vector<std::string>& list = burner_->DeviceList();
  if (list.empty()) {
    // No drive: the combo keeps what it showed (the engine's list is empty).
    const QSignalBlocker quiet(cbDrives_);
    cbDrives_->clear();
    cbDrives_->setToolTip(QString());
    actBurn_->setEnabled(false);
    return;
  }
  {
    const QSignalBlocker quiet(cbDrives_);
    cbDrives_->clear();
    for (const std::string& entry : list) cbDrives_->addItem(QString::fromStdString(entry));
  }
  for (int i = 0; i < cbDrives_->count(); ++i) {
    SelectDriveItem(i);
    if (!last && (burner_->DeviceCapabilities() & kBurnableMedia)) {
      SelectDriveItem(i);
      return;
    }
  }
}

// The index is set with the combo's signals blocked, so its own change signal does not fire;
// DriveChanged then runs exactly once, directly.
void TForm1::SelectDriveItem(int index) {
  {
    const QSignalBlocker quiet(cbDrives_);
    cbDrives_->setCurrentIndex(index);
  }
  DriveChanged();
}

void TForm1::DriveChanged() {
  cbDrives_->setToolTip(cbDrives_->currentText());
  // The Audio CD mode stops here: its drives are reached through the audio writer, which Eject
  // selects by index when needed.
  if (tag_ != Mp3Disc) return;
  burner_->SelectDevice(cbDrives_->currentText().toStdString());
  const bool burnable = burner_->DeviceCapabilities() & kBurnableMedia;
  actBurn_->setEnabled(burnable);
  // This must be set before UpdateCapacityBar, because the size ruler's scale is chosen from it.
  bluRayMedium_ = burnable && BdKind(burner_->MediumKind());
  UpdateCapacityBar();
  // A drive that another program holds answers nothing: Burn is greyed, and the status
  // bar says why, naming the program where the system tells.
  if (!burnable && burner_->DriveState() == TSCSIDevice::TDriveState::InUse) {
    QString why = tr("The drive is in use by another program");
    if (!burner_->DriveHolder().empty())
      why += QStringLiteral(": ") + QString::fromStdString(burner_->DriveHolder());
    statusBar()->showMessage(why);
  } else {
    statusBar()->clearMessage();
  }
  // Without a drive the letter is '\0'; it fails the A to Z test below, as does any other
  // character, and the label then reads "Drive:".
  const char letter = burner_->HaId() == kNoDrive ? '\0' : burner_->DriveLetter();
  lDrive_->setText(letter >= 'A' && letter <= 'Z' ? tr("Drive %1:").arg(QLatin1Char(letter))
                                                  : tr("Drive:"));
  lDrive_->setAccessibleName(lDrive_->text());
}

void TForm1::Eject() {
  // A toggle, as desktop users expect: an open tray closes, a closed one opens.
  if (tag_ == AudioCd) {
    // The audio writer keeps its own drive selection, so the combo's index is passed to it before
    // the tray state is read.
    writer_->SelectDrive(static_cast<int16_t>(cbDrives_->currentIndex()));
    if (writer_->Device().DriveState() == TSCSIDevice::TDriveState::TrayOpen) {
      writer_->Device().CloseTray();
    } else {
      writer_->EjectDisc();
    }
  } else if (tag_ == Mp3Disc) {
    if (burner_->DriveState() == TSCSIDevice::TDriveState::TrayOpen) {
      burner_->CloseTray();
    } else {
      burner_->EjectDisc();
    }
  }
}

// The first selected row's path cell: column 1 in the Audio CD list, where column 0 holds the
// track caption, and column 0 in the disc list. A missing cell gives an empty string.
QString TForm1::SelectedFile() const {
  const TBurningList* list = CurrentList();
  if (!list) return QString();
  const QList<int> rows = list->SelectedRows();
  if (rows.isEmpty()) return QString();
  return list->Cells(rows.first()).value(tag_ == AudioCd ? 1 : 0);
}

void TForm1::Play() {
  StopPlaying();
  const QString file = SelectedFile();
  if (file.isEmpty()) return;
  // A folder row of the MP3 disc list ends in "/" and is not a file, so it gets the error message
  // rather than a preview.
  if (!QFileInfo(file).isFile()) {
    Inform(QStringLiteral("An Error occur when trying to open the file."));
    return;
  }
  // The player and its output are created on the first preview and parented to the window, so the
  // error handler is connected only once.
  if (!player_) {
    player_ = new QMediaPlayer(this);
    audioOutput_ = new QAudioOutput(this);
    player_->setAudioOutput(audioOutput_);
    connect(player_, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error) {
      if (error == QMediaPlayer::NoError) return;
      StopPlaying();
      Inform(QStringLiteral("An Error occur when trying to open the file."));
    });
  }
  player_->setSource(QUrl::fromLocalFile(file));
  player_->play();
}

void TForm1::StopPlaying() {
  // Nothing is done without a player or when it is already stopped; clearing the source unloads
  // the media.
  if (!player_ || player_->playbackState() == QMediaPlayer::StoppedState) return;
  player_->stop();
  player_->setSource(QUrl());
}

bool TForm1::Playing() const {
  // A paused preview counts as not playing.
  return player_ && player_->playbackState() == QMediaPlayer::PlayingState;
}

}  // namespace melvaro
