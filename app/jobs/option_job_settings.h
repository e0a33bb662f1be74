// The job settings read from the program's options dialog (OptionForm()) at the moment
// a job needs them, and written into its controls; the defaults while there is none.
#pragma once

#include "jobs/profile_job_settings.h"

namespace melvaro {

class TOptionJobSettings final : public TJobSettings {
 public:
  bool Value(TJobSetting setting) const override;
  void SetValue(TJobSetting setting, bool value) override;
  int AudioPauseSeconds() const override;
  QString BootImage() const override;
  uint8_t SessionToImport() const override;
  void PlayCompletionSound(TCompletionSound sound) override;
  void ShowOptions() override;

 private:
  TProfileJobSettings fallback_;
};

}  // namespace melvaro
