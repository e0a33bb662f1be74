// The job windows of the program (the job dialog, the erase dialog and the settings they
// read), created after the main window and wired to its commands and the start screen's
// Erase button.
#pragma once

#include <memory>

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
  std::unique_ptr<TBurningForm> burning;
  std::unique_ptr<TEraseForm> erase;
  std::unique_ptr<TDecodeForm> decode;
  std::unique_ptr<TAudioCdBurn> audio;  // the job dialog's Audio CD side
};

// Creates the windows for `mainWindow`, makes them the program's (BurningForm(),
// EraseForm()), hands the engine's events to the main thread and sets the commands:
// Burn, Build .ISO, Burn .ISO and Erase of the main window, Erase of the start screen.
// `settings` null: the settings of the program's options dialog (OptionForm()).
std::unique_ptr<TJobWindows> CreateJobWindows(TForm1& mainWindow, TStartForm* startForm,
                                              std::unique_ptr<TJobSettings> settings = nullptr);

// The commands. Burn checks the list of the current mode (and, for an MP3 disc, that it
// fits the disc); each then hides the main window and shows the job dialog set up for
// its job.
void BurnCommand(TForm1& mainWindow, TBurningForm& form);
void OpenJob(TForm1& mainWindow, TBurningForm& form, const char* kind);
void OpenErase(TEraseForm& form);

}  // namespace melvaro
