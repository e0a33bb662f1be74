/*
 * Builds the job dialogs for the main window and links them together. The burning form is built
 * first because the erase and decode forms are built on it, and the audio CD burner is attached to
 * it as its audio job. CreateJobWindows publishes the forms through the program-wide setters and
 * puts callbacks on the main window and the start screen, which route through BurnCommand, OpenJob
 * and OpenErase. TJobWindows owns every form, the settings and the registry, and on destruction
 * withdraws what it published before freeing anything.
 */
#include "main/job_windows.h"

#include "burner/disc_burner.h"
#include "common/burning_rows.h"
#include "jobs/audio_cd_job.h"
#include "jobs/burning_form.h"
#include "jobs/decode_form.h"
#include "jobs/erase_form.h"
#include "jobs/option_job_settings.h"
#include "main/burning_list.h"
#include "main/main_window.h"
#include "main/start_form.h"
#include "platform/prompter.h"
#include "platform/qt_dispatcher.h"
#include "views/show_disc_layout.h"

namespace melvaro {

TJobWindows::TJobWindows() = default;

TJobWindows::~TJobWindows() {
  // Each program-wide pointer is cleared only while it still points at this object's form, so a
  // form published by someone else is left in place.
  if (BurningForm() == burning.get()) SetBurningForm(nullptr);
  if (EraseForm() == erase.get()) SetEraseForm(nullptr);
  if (DecodeForm() == decode.get()) SetDecodeForm(nullptr);
  // The audio job is detached from the burning form before the audio burner it points at is freed.
  if (burning) burning->SetAudioJob(nullptr);
  // Decode and erase were built on the burning form, so they are freed before it, and the burning
  // form goes last.
  audio.reset();
  decode.reset();
  erase.reset();
  burning.reset();
}

std::unique_ptr<TJobWindows> CreateJobWindows(TForm1& mainWindow, TStartForm* startForm,
                                              std::unique_ptr<TJobSettings> settings) {
  auto windows = std::make_unique<TJobWindows>();
  // A null `settings` falls back to a TOptionJobSettings.
  windows->settings = settings ? std::move(settings) : std::make_unique<TOptionJobSettings>();
  mainWindow.Burner().Dispatcher = &MainThreadDispatcher();
  // The forms keep references to the settings and the registry owned by this same TJobWindows,
  // which frees the forms explicitly before those members.
  windows->burning =
      std::make_unique<TBurningForm>(mainWindow, *windows->settings, windows->registry);
  windows->erase =
      std::make_unique<TEraseForm>(mainWindow, *windows->burning, *windows->settings, startForm);
  SetBurningForm(windows->burning.get());
  SetEraseForm(windows->erase.get());
  windows->decode = std::make_unique<TDecodeForm>(windows->burning.get());
  SetDecodeForm(windows->decode.get());
  windows->audio = std::make_unique<TAudioCdBurn>(mainWindow, mainWindow.AudioWriter());
  windows->burning->SetAudioJob(windows->audio.get());

  // These raw pointers are captured by the callbacks below. The main window and the start screen
  // keep those callbacks, so the callbacks are only valid while the returned TJobWindows lives.
  TBurningForm* form = windows->burning.get();
  TEraseForm* erase = windows->erase.get();
  TForm1* main = &mainWindow;
  TJobRegistry* registry = &windows->registry;
  // "Show files before burning": the layout window, where files can still be taken off.
  form->ShowLayoutBeforeBurn = [main](QWidget* parent) {
    return ShowDiscLayout(main->Burner(), parent);
  };
  // Burn goes through BurnCommand's list and space checks, while the two image commands open the
  // dialog directly with their own job kind.
  mainWindow.OnBurnDisc = [main, form] { BurnCommand(*main, *form); };
  mainWindow.OnBuildImage = [main, form] { OpenJob(*main, *form, TJobKind::BuildImage); };
  mainWindow.OnBurnImage = [main, form] { OpenJob(*main, *form, TJobKind::BurnImage); };
  mainWindow.OnEraseDisc = [erase, registry] { OpenErase(*erase, *registry); };
  if (startForm) {
    startForm->OnErase = [erase, registry] { OpenErase(*erase, *registry); };
    // Closing the start screen is left to the registry, which decides whether to ask the user
    // first.
    startForm->CanClose = [startForm, registry] { return registry->ConfirmQuit(startForm); };
  }
  return windows;
}

void OpenJob(TForm1& mainWindow, TBurningForm& form, TJobKind kind) {
  // While a job still runs, the dialog is not prepared for `kind`. The user is instead told which
  // job is running and on which drive, and the dialog is brought back to the front.
  if (form.Job().Running) {
    Prompter().MessageBox(&mainWindow, TJobRegistry::StillRunning(form.Job().Kind, form.JobDrive()),
                          QStringLiteral("Information"), QMessageBox::Ok, QMessageBox::Warning);
    form.showNormal();
    form.raise();
    return;
  }
  // The main window is hidden before the dialog is prepared for the new job kind and shown.
  mainWindow.hide();
  form.PrepareJob(kind);
  form.show();
  form.raise();
  form.ReturnToMainWindow = true;
}

void BurnCommand(TForm1& mainWindow, TBurningForm& form) {
  // A running job reopens its own dialog whatever mode the main window is in.
  if (form.Job().Running) return OpenJob(mainWindow, form, form.Job().Kind);
  // In Audio CD mode the only check is a non-empty track list; there is no space check.
  if (mainWindow.Mode() == TForm1::AudioCd) {
    if (mainWindow.TrackBox()->rowCount() == 0) {
      Prompter().MessageBox(&mainWindow,
                            QStringLiteral("Please add MP3 or WAV files to the Burning List."),
                            QStringLiteral("Informaiton"), QMessageBox::Ok, QMessageBox::Warning);
      return;
    }
    OpenJob(mainWindow, form, TJobKind::AudioCd);
    return;
  }
  if (mainWindow.Clbox()->rowCount() == 0) {
    Prompter().MessageBox(&mainWindow, QStringLiteral("Please add MP3 files to the Burning List."),
                          QStringLiteral("Informaiton"), QMessageBox::Ok, QMessageBox::Warning);
    return;
  }
  // Free MiB against the list's size in whole MiB; the laid-out image is checked again
  // against the free blocks before anything is written.
  const double freeMegabytes = mainWindow.Burner().FreeBlocks() / 512.0;
  const int64_t sizeMegabytes = RoundHalfEven(mainWindow.TotalSize(), 1048576);
  // Worked example: 359,424 free blocks give 702.0 MiB, and a list of 734,003,200 bytes is 700
  // MiB, so the disc passes. Equal values also pass, because the test is >=.
  if (freeMegabytes >= static_cast<double>(sizeMegabytes)) {
    OpenJob(mainWindow, form, TJobKind::DataDisc);
  } else {
    Prompter().MessageBox(
        &mainWindow,
        QStringLiteral("The space of the disc in not enough, please insert another disc."),
        QStringLiteral("Information"));
  }
}

void OpenErase(TEraseForm& form, TJobRegistry& registry) {
  // The registry is asked about an erase with an empty drive. Any non-empty refusal text stops the
  // dialog from opening and is shown, parented to the erase form's parent widget.
  if (const QString refusal = registry.Refusal(TJobKind::Erase, QString()); !refusal.isEmpty()) {
    Prompter().MessageBox(form.parentWidget(), refusal, QStringLiteral("Information"),
                          QMessageBox::Ok, QMessageBox::Warning);
    return;
  }
  form.show();
  form.raise();
}

}  // namespace melvaro
