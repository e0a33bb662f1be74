/*
 * Creates the options dialog, registers it as the program's dialog before initialising it with the
 * start form's folder and windows, then, when a main window exists, makes its Options command show
 * the dialog.
 */
#include "settings/option_setup.h"

#include "main/main_window.h"
#include "main/start_form.h"
#include "settings/option_form.h"

namespace melvaro {

std::unique_ptr<TOptionForm> CreateOptionForm(TStartForm& startForm,
                                              TBurningWindow* burningWindow) {
  auto form = std::make_unique<TOptionForm>();
  SetOptionForm(form.get());
  // The cast yields null when the burning window is not the main window; then no burner is set and
  // the Options command is left unwired.
  auto* mainWindow = dynamic_cast<TForm1*>(burningWindow);
  TOptionTargets targets;
  targets.programFolder = startForm.ProgramFolder();
  targets.startForm = &startForm;
  targets.mainWindow = mainWindow;
  if (mainWindow) targets.burner = &mainWindow->Burner();
  form->Initialise(targets);
  if (mainWindow) {
    TOptionForm* dialog = form.get();
    mainWindow->OnOptions = [dialog] { dialog->ShowOptions(); };
  }
  return form;
}

}  // namespace melvaro
