// Job settings kept in memory, read from Option.ini at creation: what the jobs use
// while the program has no options dialog to read them from, and in tests.
#pragma once

#include <QString>
#include <map>

#include "jobs/job_settings.h"

namespace melvaro {

class TProfileJobSettings : public TJobSettings {
 public:
  // Every setting at its default.
  TProfileJobSettings();
  // The settings of an Option.ini (missing keys: their defaults).
  static TProfileJobSettings FromFile(const QString& optionFile);

  bool Value(TJobSetting setting) const override { return values_.at(setting); }
  void SetValue(TJobSetting setting, bool value) override { values_[setting] = value; }
  int AudioPauseSeconds() const override { return pauseSeconds_; }
  void SetAudioPauseSeconds(int seconds) { pauseSeconds_ = seconds; }
  QString BootImage() const override { return bootImage_; }
  uint8_t SessionToImport() const override { return session_; }
  void PlayCompletionSound(TCompletionSound sound) override;
  void ShowOptions() override {}

  void SetBootImage(const QString& path) { bootImage_ = path; }
  void SetSessionToImport(uint8_t session) { session_ = session; }

 private:
  std::map<TJobSetting, bool> values_;
  QString bootImage_;
  int pauseSeconds_ = 2;
  uint8_t session_ = 0;
  QString sounds_[3];  // custom sound files
  bool playSound_[3] = {true, true, true};
  bool defaultSound_[3] = {true, true, true};
};

}  // namespace melvaro
