// The completion sounds of the jobs and the Sound page's test sound.
#include "settings/completion_sound.h"

#include <QApplication>
#include <QAudioOutput>
#include <QCheckBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QMediaPlayer>
#include <QRadioButton>
#include <QUrl>

#include "platform/prompter.h"
#include "settings/option_form.h"

namespace melvaro {
namespace {

constexpr const char* kTestSoundProperty = "melvaroTestSound";

// Holds the replacement beep installed by SetBeepFunction; an empty function means
// QApplication::beep.
TBeepFunction& Beep() {
  static TBeepFunction beep;
  return beep;
}

// The audio output is created on first use and parented to the form, so the shared player gets its
// sink only once.
void EnsureOutput(TOptionForm* form) {
  if (form->audioOutput) return;
  form->audioOutput = new QAudioOutput(form);
  form->player->setAudioOutput(form->audioOutput);
}

void StopWhenBusy(QMediaPlayer* player) {
  if (player->playbackState() != QMediaPlayer::StoppedState) player->stop();
}

}  // namespace

// The current beep is moved out before the new one is stored, so the caller gets back the old
// function and can restore it later.
TBeepFunction SetBeepFunction(TBeepFunction beep) {
  TBeepFunction previous = std::move(Beep());
  Beep() = std::move(beep);
  return previous;
}

void DefaultBeep() {
  if (Beep()) {
    Beep()();
  } else {
    QApplication::beep();
  }
}

void PlayCompletionSound(TCompletionEvent event) {
  // Without an options form there are no settings to read, so nothing plays.
  TOptionForm* form = OptionForm();
  if (!form) return;
  QCheckBox* box = nullptr;
  QRadioButton* standard = nullptr;
  QLineEdit* file = nullptr;
  switch (event) {
    case TCompletionEvent::Burning:
      box = form->cbSoundBurning, standard = form->rbBurningDefault, file = form->edSoundBurning;
      break;
    case TCompletionEvent::Erasing:
      box = form->cbSoundErasing, standard = form->rbErasingDefault, file = form->edSoundErasing;
      break;
    case TCompletionEvent::ImageBuild:
      box = form->cbSoundImage, standard = form->rbImageDefault, file = form->edSoundImage;
      break;
  }
  // The Sound page's check box and radio pair are read now, at the end of the job. A custom file
  // plays through the same player as the test sound, after any sound already playing is stopped.
  if (!box->isChecked()) return;
  if (standard->isChecked()) {
    DefaultBeep();
    return;
  }
  QMediaPlayer* player = form->Player();
  StopWhenBusy(player);
  // Setting kTestSoundProperty to false marks this playback as a job's sound rather than the Sound
  // page's test on the shared player.
  player->setProperty(kTestSoundProperty, false);
  EnsureOutput(form);
  player->setSource(QUrl::fromLocalFile(file->text()));
  player->play();
}

void TOptionForm::PlayTestSound() {
  if (player) StopWhenBusy(player);
  const QString file = TestSoundFile();
  // TestSoundFile gives "None" when the chosen event uses its default sound or the combo box has
  // no valid choice; in that case the test plays the desktop beep.
  if (file == QLatin1String("None")) {
    DefaultBeep();
    return;
  }
  // A missing path, or one that is not a regular file, is reported to the user instead of being
  // handed to the player.
  if (!QFileInfo(file).isFile()) {
    ReportUnplayableSound();
    return;
  }
  Player()->setProperty(kTestSoundProperty, true);
  EnsureOutput(this);
  player->setSource(QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()));
  player->play();
}

// Toggles between playing and paused; a stopped player is left stopped.
void TOptionForm::PauseResumeTestSound() {
  if (!player) return;
  if (player->playbackState() == QMediaPlayer::PlayingState) {
    player->pause();
  } else if (player->playbackState() == QMediaPlayer::PausedState) {
    player->play();
  }
}

void TOptionForm::StopTestSound() {
  if (player) StopWhenBusy(player);
}

void TOptionForm::ReportUnplayableSound() {
  Prompter().MessageBox(this,
                        tr("Can not play the sound file. Please make sure the file is correct."),
                        tr("Information"));
}

}  // namespace melvaro
