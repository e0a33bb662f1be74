/*
 * Wires the main window's information commands to their dialogs. A TViewCommands child object,
 * found again by its object name, owns the one file information dialog for the window's life, so
 * installing twice makes no second dialog. The drive and disc commands first point the burner
 * engine at the combo's drive, then run their dialog modally.
 */
#include "main/view_commands.h"

#include <QComboBox>
#include <QObject>
#include <memory>

#include "burner/disc_burner.h"
#include "main/burning_list.h"
#include "main/main_window.h"
#include "views/device_caps_form.h"
#include "views/file_info_form.h"
#include "views/sessions_form.h"

namespace melvaro {

namespace {

// Owns the window's file information dialog, a window of its own (a child of the main
// window would be disabled with it).
class TViewCommands final : public QObject {
 public:
  explicit TViewCommands(TForm1& form)
      : QObject(&form), fileInfo(std::make_unique<TFileInfoForm>()) {
    // Commands finds this object by this name; renaming it breaks FileInfoForm and the guard
    // against a second install.
    setObjectName(QStringLiteral("ViewCommands"));
  }
  std::unique_ptr<TFileInfoForm> fileInfo;
};

TViewCommands* Commands(TForm1& form) {
  // Only direct children are searched, so a same-named object deeper in the window is not taken.
  return form.findChild<TViewCommands*>(QStringLiteral("ViewCommands"), Qt::FindDirectChildrenOnly);
}

}  // namespace

void InstallViewCommands(TForm1& form) {
  // Handlers are set on each call, the dialog created only once.
  if (!Commands(form)) new TViewCommands(form);
  form.OnDriveInformation = [&form] { ShowDriveInformation(form); };
  form.OnDiscInformation = [&form] { ShowDiscInformation(form); };
  form.OnFileInformation = [&form] { ShowFileInformation(form); };
}

TFileInfoForm* FileInfoForm(TForm1& form) {
  TViewCommands* commands = Commands(form);
  return commands ? commands->fileInfo.get() : nullptr;
}

void SelectEngineDriveOfCombo(TForm1& form) {
  if (form.Mode() != TForm1::AudioCd) return;
  const QString text = form.DriveCombo()->currentText();
  if (text.isEmpty()) return;
  // Only the combo text's first character is compared: "E: drive" matches an entry "0,E..." and no
  // other.
  const char letter = text.at(0).toLatin1();
  for (const std::string& entry : form.Burner().DeviceList()) {
    const size_t comma = entry.find(',');
    // The comma + 1 test keeps an entry ending in its comma from being read past its end.
    if (comma != std::string::npos && comma + 1 < entry.size() && entry[comma + 1] == letter) {
      form.Burner().SelectDevice(entry);
      return;
    }
  }
}

void ShowDriveInformation(TForm1& form) {
  SelectEngineDriveOfCombo(form);
  TForm2 dialog(&form);
  dialog.Fill(form.Burner());
  dialog.exec();
}

void ShowDiscInformation(TForm1& form) {
  SelectEngineDriveOfCombo(form);
  TfrmSessions window(form.Burner(), &form);
  window.Fill();
  window.exec();
}

void ShowFileInformation(TForm1& form) {
  TFileInfoForm* dialog = FileInfoForm(form);
  const QString file = form.SelectedFile();
  // Without the dialog (before InstallViewCommands) or a selected file nothing is shown.
  if (!dialog || file.isEmpty()) return;
  // The WAV layout's time is the Audio CD list's: its selected row's time cell.
  QString time;
  const TBurningList* tracks = form.TrackBox();
  const QList<int> rows = tracks->SelectedRows();
  // The fourth cell (index 3) of the first selected row; a missing cell gives an empty string
  // through value.
  if (!rows.isEmpty()) time = tracks->Cells(rows.first()).value(3);
  if (time.isEmpty()) time = QStringLiteral("???");
  dialog->ShowFile(file, time, &form);
}

}  // namespace melvaro
