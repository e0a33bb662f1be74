#include "main/option_setup.h"

#include <QCheckBox>

#include "burner/disc_burner.h"
#include "jobs/burning_form.h"
#include "main/main_window.h"
#include "main/start_form.h"
#include "settings/option_form.h"
#include "settings/tip_form.h"
#include "settings/update_check.h"

namespace melvaro {

std::unique_ptr<TOptionForm> CreateOptionForm(TStartForm& startForm,
                                              TBurningWindow* burningWindow) {
  auto form = std::make_unique<TOptionForm>();
  SetOptionForm(form.get());
  auto* mainWindow = dynamic_cast<TForm1*>(burningWindow);
  TOptionTargets targets;
  targets.programFolder = startForm.ProgramFolder();
  targets.startForm = &startForm;
  if (mainWindow)
    targets.setWorkFolder = [mainWindow](const QString& folder) {
      mainWindow->SetWorkFolder(folder);
    };
  if (mainWindow) targets.burner = &mainWindow->Burner();
  // At creation the job dialog's five data-disc boxes take the settings just read, so
  // that they hold the settings even before the job dialog is first shown. Their change
  // handlers run and hand the same values back.
  targets.copyToJobDialog = [](const TOptionForm& options) {
    if (TBurningForm* job = BurningForm()) {
      const auto& ui = job->Ui();
      ui.cCloseDisc->setChecked(options.cbCloseDisc->isChecked());
      ui.cTestWrite->setChecked(options.cbTestWrite->isChecked());
      ui.cEject->setChecked(options.cbAutoEjectDone->isChecked());
      ui.cBootable->setChecked(options.cbBootable->isChecked());
      ui.cShowFiles->setChecked(options.cbShowFiles->isChecked());
      ui.cVerify->setChecked(options.cbVerify->isChecked());
      ui.cChecksum->setChecked(options.cbIsoChecksum->isChecked());
    }
  };
  // Before the dialog is shown: "Close Disc (Finalize)" from the engine, and four boxes
  // from their twins on the burn job dialog.
  targets.syncBeforeShow = [mainWindow](TOptionForm& options) {
    if (mainWindow) options.cbCloseDisc->setChecked(mainWindow->Burner().FinalizeDisc);
    if (const TBurningForm* job = BurningForm()) {
      options.cbTestWrite->setChecked(job->Ui().cTestWrite->isChecked());
      options.cbAutoEjectDone->setChecked(job->Ui().cEject->isChecked());
      options.cbBootable->setChecked(job->Ui().cBootable->isChecked());
      options.cbShowFiles->setChecked(job->Ui().cShowFiles->isChecked());
      options.cbVerify->setChecked(job->Ui().cVerify->isChecked());
      options.cbIsoChecksum->setChecked(job->Ui().cChecksum->isChecked());
    }
  };
  form->Initialise(targets);
  TOptionForm* dialog = form.get();
  TStartForm* start = &startForm;
  auto* startClient = new TUpdateClient(dialog);
  startClient->setObjectName(QStringLiteral("StartUpdateClient"));
  startForm.AutoCheckEnabled = [dialog] { return dialog->cbDetectNewVersion->isChecked(); };
  startForm.OnUpdateCheck = [startClient, start] {
    startClient->Check(start->Version(),
                       QStringLiteral("Detect latest version failed,please check your network."),
                       start);
  };
  if (mainWindow) {
    mainWindow->OnOptions = [dialog] { dialog->ShowOptions(); };
    auto* mainClient = new TUpdateClient(dialog);
    mainClient->setObjectName(QStringLiteral("MainUpdateClient"));
    mainWindow->OnUpdateCheck = [mainClient, start](const QString& failureText) {
      // The check's messages belong to the start screen.
      mainClient->Check(start->Version(), failureText, start);
    };
  }
  return form;
}

std::unique_ptr<TTipForm> CreateTipForm(const TOptionForm& options) {
  InstallShippedTips(options.ProgramFolder());
  if (!options.cbDisplayTips->isChecked()) return nullptr;
  return std::make_unique<TTipForm>(options.ProgramFolder());
}

}  // namespace melvaro
