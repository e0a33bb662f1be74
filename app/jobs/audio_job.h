// The Audio CD side of the job dialog. The Audio CD writer's module implements it and
// hands it to the dialog (TBurningForm::SetAudioJob); the dialog calls it for a
// "Burn CD" job and for Abort and Done and Eject in Audio CD mode.
#pragma once

namespace melvaro {

class TAudioCdJob {
 public:
  virtual ~TAudioCdJob() = default;
  // Set-up of a "Burn CD" job after the common steps: the audio writer selects the
  // drive of the main drive list (SelectedAudioDrive), then FillAudioSpeedList.
  virtual void PrepareAudioJob() = 0;
  // Fills the dialog's speed list from the audio writer.
  virtual void FillAudioSpeedList() = 0;
  // The Start step of an Audio CD job.
  virtual void StartBurnAudioCd() = 0;
  // Abort of an Audio CD job: a decode stops, the writer cancels; the job ends either way.
  virtual void AbortAudioCd() = 0;
  // Whether the writer is writing the disc (rather than decoding or done).
  virtual bool WritingAudioCd() const = 0;
  // Returns when the writer has ended.
  virtual void WaitForAudioCd() = 0;
  // Done and Eject in Audio CD mode when Eject0 is not checked: the writer ejects.
  virtual void EjectAudioCd() = 0;
};

}  // namespace melvaro
