// The main window's drive, disc and file information commands: the capabilities
// dialog, the disc and sessions window (and from it the session browser), and the file
// information dialog, which lives as long as the window.
#pragma once

namespace melvaro {

class TFileInfoForm;
class TForm1;

// Sets the window's OnDriveInformation, OnDiscInformation and OnFileInformation, and
// creates the file information dialog.
void InstallViewCommands(TForm1& form);
// The file information dialog InstallViewCommands made; null before.
TFileInfoForm* FileInfoForm(TForm1& form);

// In Audio CD mode the drive combo lists the audio writer's drives: the engine's drive
// becomes the first of its drive list whose letter (the character after the entry's
// first ",") is the combo's first character. Without a match the engine keeps its drive.
// In MP3 disc mode the engine's drive is the combo's already.
void SelectEngineDriveOfCombo(TForm1& form);

void ShowDriveInformation(TForm1& form);
void ShowDiscInformation(TForm1& form);
// The selected file of the current list in the file information dialog; nothing
// without a selection.
void ShowFileInformation(TForm1& form);

}  // namespace melvaro
