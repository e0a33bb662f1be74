// The job windows of the program (the job dialog, the erase dialog and the settings they
// read), created after the main window and wired to its commands and the start screen's
// Erase button.
#pragma once

#include <memory>

#include "jobs/job_kind.h"
#include "jobs/job_registry.h"
#include "jobs/job_settings.h"

namespace melvaro {

class TAudioCdBurn;
class TBurningForm;
class TDecodeForm;
class TEraseForm;
class TForm1;
class TStartForm;

struct TJobWindows {
  TJobWindows();
  ~TJobWindows();
  std::unique_ptr<TJobSettings> settings;
  TJobRegistry registry;
  std::unique_ptr<TBurningForm> burning;
  std::unique_ptr<TEraseForm> erase;
  std::unique_ptr<TDecodeForm> decode;
  std::unique_ptr<TAudioCdBurn> audio;  // the job dialog's Audio CD side
};

// Creates the windows for `mainWindow`, makes them the program's (BurningForm(),
// EraseForm()), hands the engine's events to the main thread and sets the commands:
// Burn, Build .ISO, Burn .ISO and Erase of the main window, Erase of the start screen;
// and the start screen asks before it ends the program while a job runs.
// `settings` null: the settings of the program's options dialog (OptionForm()).
std::unique_ptr<TJobWindows> CreateJobWindows(TForm1& mainWindow, TStartForm* startForm,
                                              std::unique_ptr<TJobSettings> settings = nullptr);

// The commands. Burn checks the list of the current mode (and, for an MP3 disc, that it
// fits the disc); each then hides the main window and shows the job dialog set up for
// its job. While the dialog's job runs, the dialog comes back instead, with a word on why.
void BurnCommand(TForm1& mainWindow, TBurningForm& form);
void OpenJob(TForm1& mainWindow, TBurningForm& form, TJobKind kind);
// Refused, with a word on why, while a job runs on the engine's disc burner.
void OpenErase(TEraseForm& form, TJobRegistry& registry);

}  // namespace melvaro
