#include "main/bootstrap.h"

#include <QApplication>
#include <QIcon>
#include <cstdio>
#include <string>

#include "common/identity.h"
#include "main/artwork.h"
#include "main/burning_window.h"
#include "main/job_windows.h"
#include "main/main_window.h"
#include "main/option_setup.h"
#include "main/start_form.h"
#include "platform/display_hold.h"
#include "platform/qt_dispatcher.h"
#include "settings/option_form.h"
#include "settings/tip_form.h"

namespace melvaro {

TProgram::TProgram() = default;
TProgram::~TProgram() = default;

std::unique_ptr<TProgram> CreateProgram() {
  MainThreadDispatcher();
  auto program = std::make_unique<TProgram>();
  program->startForm = std::make_unique<TStartForm>();
  program->burningWindow = CreateBurningWindow(*program->startForm);
  program->startForm->SetBurningWindow(program->burningWindow.get());
  // The job windows read their settings from the options dialog made next.
  if (auto* mainWindow = dynamic_cast<TForm1*>(program->burningWindow.get()))
    program->jobWindows = CreateJobWindows(*mainWindow, program->startForm.get());
  program->optionForm = CreateOptionForm(*program->startForm, program->burningWindow.get());
  program->tipForm = CreateTipForm(*program->optionForm);
  return program;
}

namespace {

// How long a display that does not answer at start is tried.
constexpr int kDisplayWaitMs = 10000;

QIcon ProgramIcon() {
  QIcon icon;
  for (int side : {16, 24, 32, 48, 64, 128, 256}) {
    icon.addPixmap(RenderedIcon(QStringLiteral(":/icons/melvaro.svg"), QSize(side, side), 1.0));
  }
  return icon;
}

}  // namespace

int RunMelvaro(int argc, char** argv) {
  // The X display is reached first: one that does not answer for a moment (a server
  // resetting itself) is waited for, one that never answers is told, not aborted on.
  std::unique_ptr<TDisplayHold> display;
  if (UsesXDisplay()) {
    std::string name;
    display = HoldDisplay(kDisplayWaitMs, &name);
    if (!display) {
      std::fprintf(stderr, "melvaro: the X display %s does not answer.\n", name.c_str());
      return 1;
    }
  }
  QApplication application(argc, argv);
  display.reset();
  QApplication::setApplicationName(identity::ProductName());
  QApplication::setDesktopFileName(QStringLiteral("melvaro"));
  QApplication::setWindowIcon(ProgramIcon());
  // The start screen ends the program, even while other windows (the About box) are up.
  QApplication::setQuitOnLastWindowClosed(false);

  auto program = CreateProgram();
  QObject::connect(program->startForm.get(), &TStartForm::Closed, &application,
                   &QCoreApplication::quit);
  program->startForm->show();
  if (program->tipForm) program->tipForm->show();
  const int code = QApplication::exec();
  program.reset();
  return code;
}

}  // namespace melvaro
