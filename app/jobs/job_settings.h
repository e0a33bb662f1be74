// What the burn and erase jobs read and write of the user's settings. The options
// dialog is the live store of the settings; the jobs reach it only through this
// interface, so they can be driven by tests with settings of their own.
#pragma once

#include <QString>
#include <cstdint>

namespace melvaro {

// The boolean settings the jobs use (Option.ini section and key in brackets).
enum class TJobSetting {
  AutoEjectNoDisc,  // [General] Auto Eject_No Disc
  AutoEjectDone,    // [General] Auto Eject_Burn Erase Done
  ExitProgram,      // [General] Exit Program
  CloseComputer,    // [General] Close Computer
  CloseDisc,        // [Burn MP3] CloseDisc
  TestWrite,        // [Burn MP3] TestWrite
  Bootable,         // [Burn MP3] Bootable
  ShowFiles,        // [Burn MP3] ShowFiles (the show-files flag and its box)
  ArchiveFiles,     // [Burn MP3] ArchiveFiles
  QuickSaveIso,     // [Burn MP3] QuickSaveISO
  Verify,           // [Burn MP3] Verify: a burn's data read back and compared
  IsoChecksum,      // [Burn MP3] ISOChecksum: a built image's .sha256 file beside it
  AudioTestWrite,   // [Burn Audio CD] Test Write
  AudioBurnProof,   // [Burn Audio CD] Burn-Proof
  AudioJoliet,      // [Burn Audio CD] Joliet
  AudioDiscAtOnce,  // [Burn Audio CD] Disc-at-once: one session at once, gapless with pause 0
  AudioCdText,      // [Burn Audio CD] CD-Text: the list's titles and performers written
};

// The three completion sounds.
enum class TCompletionSound { BurningDone, ErasingDone, BuildIsoDone };

class TJobSettings {
 public:
  virtual ~TJobSettings() = default;
  // The setting's current value.
  virtual bool Value(TJobSetting setting) const = 0;
  // Sets the setting's control in the options dialog (and the flag it feeds).
  virtual void SetValue(TJobSetting setting, bool value) = 0;
  // The pause before each Audio CD track after the first written at once, in seconds
  // (0 to 10; [Burn Audio CD] Pause).
  virtual int AudioPauseSeconds() const = 0;
  // The boot image the options dialog shows ([Burn MP3] BootImage).
  virtual QString BootImage() const = 0;
  // The session to import before the list is added (0: none, 255: the last one).
  virtual uint8_t SessionToImport() const = 0;
  // Plays the sound when its setting is on: the default beep or the custom file.
  // Failures are ignored.
  virtual void PlayCompletionSound(TCompletionSound sound) = 0;
  // Shows the options dialog (the job dialog's Advance button).
  virtual void ShowOptions() = 0;
};

}  // namespace melvaro
