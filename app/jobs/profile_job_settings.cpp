/*
 * Builds the in-memory job settings either at their defaults or from an options profile file. One
 * table pairs each boolean setting with its profile section, key and default, and both the
 * constructor and FromFile walk it, so the two cannot disagree on defaults. FromFile also reads
 * the boot image, the audio pause, the session to import and the three completion-sound choices;
 * PlayCompletionSound only checks whether a sound is wanted and then beeps.
 */
#include "jobs/profile_job_settings.h"

#include <QApplication>

#include "settings/profile.h"

namespace melvaro {

namespace {

// One boolean setting's place in the profile, with the value it takes when the key is absent.
struct TKey {
  TJobSetting setting;
  const char* section;
  const char* key;
  bool fallback;
};

// Value reads values_ with map::at, so a TJobSetting left out of this table throws
// std::out_of_range when read from these settings.
constexpr TKey kKeys[] = {
    {TJobSetting::AutoEjectNoDisc, "General", "Auto Eject_No Disc", false},
    {TJobSetting::AutoEjectDone, "General", "Auto Eject_Burn Erase Done", true},
    {TJobSetting::ExitProgram, "General", "Exit Program", false},
    {TJobSetting::CloseComputer, "General", "Close Computer", false},
    {TJobSetting::CloseDisc, "Burn MP3", "CloseDisc", true},
    {TJobSetting::TestWrite, "Burn MP3", "TestWrite", false},
    {TJobSetting::Bootable, "Burn MP3", "Bootable", false},
    {TJobSetting::ShowFiles, "Burn MP3", "ShowFiles", false},
    {TJobSetting::ArchiveFiles, "Burn MP3", "ArchiveFiles", false},
    {TJobSetting::QuickSaveIso, "Burn MP3", "QuickSaveISO", false},
    {TJobSetting::Verify, "Burn MP3", "Verify", true},
    {TJobSetting::IsoChecksum, "Burn MP3", "ISOChecksum", true},
    {TJobSetting::AudioTestWrite, "Burn Audio CD", "Test Write", false},
    {TJobSetting::AudioBurnProof, "Burn Audio CD", "Burn-Proof", true},
    {TJobSetting::AudioJoliet, "Burn Audio CD", "Joliet", true},
    {TJobSetting::AudioDiscAtOnce, "Burn Audio CD", "Disc-at-once", false},
    {TJobSetting::AudioCdText, "Burn Audio CD", "CD-Text", true},
};

}  // namespace

TProfileJobSettings::TProfileJobSettings() {
  for (const TKey& key : kKeys) values_[key.setting] = key.fallback;
}

TProfileJobSettings TProfileJobSettings::FromFile(const QString& optionFile) {
  TProfileJobSettings settings;
  const TProfile profile = TProfile::Load(optionFile);
  for (const TKey& key : kKeys) {
    settings.values_[key.setting] = profile.ReadBool(QString::fromLatin1(key.section),
                                                     QString::fromLatin1(key.key), key.fallback);
  }
  const QString mp3 = QStringLiteral("Burn MP3");
  settings.bootImage_ = profile.ReadString(mp3, QStringLiteral("BootImage"));
  const qint64 pause =
      profile.ReadInteger(QStringLiteral("Burn Audio CD"), QStringLiteral("Pause"), 2);
  // A pause outside 0..10 seconds falls back to 2: a stored 15 gives 2, a stored 10 stays 10.
  settings.pauseSeconds_ = pause >= 0 && pause <= 10 ? static_cast<int>(pause) : 2;
  // The session stays 0 unless ImportSession is true; SessionNo keeps only its low byte, so 257
  // gives 1.
  if (profile.ReadBool(mp3, QStringLiteral("ImportSession"), false)) {
    settings.session_ =
        static_cast<uint8_t>(profile.ReadInteger(mp3, QStringLiteral("SessionNo"), 0) & 0xFF);
  }
  const QString sound = QStringLiteral("Sound");
  // Three parallel key lists indexed 0 burning, 1 erasing, 2 ISO build, the same index
  // PlayCompletionSound computes.
  const char* const play[3] = {"Burning Done", "Erasing Done", "Build ISO Done"};
  const char* const byDefault[3] = {"DB", "DE", "DI"};
  const char* const file[3] = {"Sound_B", "Sound_E", "Sound_I"};
  for (int i = 0; i < 3; ++i) {
    settings.playSound_[i] = profile.ReadBool(sound, QString::fromLatin1(play[i]), true);
    settings.defaultSound_[i] = profile.ReadBool(sound, QString::fromLatin1(byDefault[i]), true);
    settings.sounds_[i] = profile.ReadString(sound, QString::fromLatin1(file[i]));
  }
  return settings;
}

void TProfileJobSettings::PlayCompletionSound(TCompletionSound sound) {
  // Every value other than BurningDone and ErasingDone maps to index 2.
  const int i = sound == TCompletionSound::BurningDone   ? 0
                : sound == TCompletionSound::ErasingDone ? 1
                                                         : 2;
  if (!playSound_[i]) return;
  // Without the options dialog's player every completion sound is the default beep.
  QApplication::beep();
}

}  // namespace melvaro
