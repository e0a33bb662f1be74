// The options dialog's five pages, the tips window, and the start screen and main window
// under each shipped skin.
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTabWidget>
#include <QTimer>

#include "common/program_files.h"
#include "main/explorer_panel.h"
#include "main/main_window.h"
#include "main/start_form.h"
#include "settings/option_form.h"
#include "settings/skins.h"
#include "settings/tip_form.h"
#include "shots.h"

namespace melvaro::shots {
namespace {

// Unloads the skin when the shot is done, so the next shot starts unskinned.
class TSkinGuard final : public QObject {
 public:
  // Runs when `keep` is cleared after the picture, so the loaded skin never carries over to the
  // next shot.
  ~TSkinGuard() override { UnloadSkin(); }
};

// The guard goes into `keep` before the skin is loaded. The shipped skins are copied into the
// program folder first, since SkinFilePath looks there. The result of LoadSkinFile is not checked.
void Skinned(std::vector<std::unique_ptr<QObject>>& keep, const QString& skin) {
  keep.push_back(std::make_unique<TSkinGuard>());
  InstallShippedSkins(ProgramFolderPath());
  LoadSkinFile(SkinFilePath(ProgramFolderPath(), skin));
}

// Each options shot builds a fresh dialog whose only target is a start screen that the shot itself
// owns.
QWidget* OptionsPage(std::vector<std::unique_ptr<QObject>>& keep, int page) {
  auto start = std::make_unique<TStartForm>();
  auto form = std::make_unique<TOptionForm>();
  keep.push_back(std::make_unique<TSkinGuard>());
  TOptionTargets targets;
  targets.startForm = start.get();
  // Initialise has to run before ShowOptions so that the dialog has its targets when it fills its
  // pages.
  form->Initialise(targets);
  form->ShowOptions();
  // The page index follows the tab order: 0 general through 4 interface, as the five shots below
  // pass it.
  form->pcOptions->setCurrentIndex(page);
  QWidget* widget = form.get();
  // The form is stored before the start screen it points at, the same order NewMainWindow uses.
  keep.push_back(std::move(form));
  keep.push_back(std::move(start));
  return widget;
}

MELVARO_SHOT("options_general", [](auto& keep) { return OptionsPage(keep, 0); });
MELVARO_SHOT("options_burn_mp3", [](auto& keep) { return OptionsPage(keep, 1); });
MELVARO_SHOT("options_burn_audio_cd", [](auto& keep) { return OptionsPage(keep, 2); });
MELVARO_SHOT("options_sound", [](auto& keep) { return OptionsPage(keep, 3); });
MELVARO_SHOT("options_interface", [](auto& keep) { return OptionsPage(keep, 4); });

MELVARO_SHOT("tips", [](auto& keep) -> QWidget* {
  Skinned(keep, DefaultSkinName());
  InstallShippedTips(ProgramFolderPath());
  auto tips = std::make_unique<TTipForm>(ProgramFolderPath());
  // The picker ignores its argument and always answers 3, so every run shows the same tip.
  tips->ShowTip(ChooseTip(TipsFilePath(ProgramFolderPath()), [](int) { return 3; }));
  tips->show();
  QWidget* widget = tips.get();
  keep.push_back(std::move(tips));
  return widget;
});

// Shows the start screen on page 1 under the given skin.
QWidget* StartSkinned(std::vector<std::unique_ptr<QObject>>& keep, const QString& skin) {
  Skinned(keep, skin);
  auto form = std::make_unique<TStartForm>();
  form->show();
  form->ShowPage(1);
  QWidget* widget = form.get();
  keep.push_back(std::move(form));
  return widget;
}

// Creates three sparse MP3 files in ProgramFolderPath/Skinned, two of them in Album, and lists
// Album and the loose file as the disc's rows.
QWidget* MainSkinned(std::vector<std::unique_ptr<QObject>>& keep, const QString& skin) {
  Skinned(keep, skin);
  // The files first: the window's folder tree reads the folders once.
  const QString folder = ProgramFolderPath() + QStringLiteral("/Skinned");
  QDir().mkpath(folder + QStringLiteral("/Album"));
  // std::pair deduces const char* and int here; the sizes, 4 MiB to 7 MiB, fit in an int.
  for (const auto& [name, size] :
       {std::pair{"Album/01 Harbour Lights.mp3", 5123456},
        std::pair{"Album/02 Tidewater.mp3", 7340032}, std::pair{"03 Winter Radio.mp3", 4194304}}) {
    QFile file(folder + QLatin1Char('/') + QString::fromLatin1(name));
    if (file.open(QIODevice::WriteOnly)) file.resize(size);
  }
  TForm1* form = NewMainWindow(keep);
  form->PrepareTask(TTask::Mp3Disc, QStringLiteral("Melvaro V2.7 - Burn MP3 disc"));
  form->AddDiscRows(
      {folder + QStringLiteral("/Album"), folder + QStringLiteral("/03 Winter Radio.mp3")});
  form->UpdateCapacityBar();
  WaitForFolder(form->Explorer(), folder);
  return form;
}

// The skin names must match shipped skin files, since SkinFilePath builds the path from them.
MELVARO_SHOT("skin_devoir_start", [](auto& keep) { return StartSkinned(keep, "devoir"); });
MELVARO_SHOT("skin_devoir_main", [](auto& keep) { return MainSkinned(keep, "devoir"); });
MELVARO_SHOT("skin_nocturne_start", [](auto& keep) { return StartSkinned(keep, "nocturne"); });
MELVARO_SHOT("skin_nocturne_main", [](auto& keep) { return MainSkinned(keep, "nocturne"); });

}  // namespace
}  // namespace melvaro::shots
