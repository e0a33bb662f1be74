// The state of the running job that the Start steps, the job flows, the progress timer
// and the completion handlers share.
#pragma once

#include <QString>
#include <cstdint>

namespace melvaro {

struct TJobState {
  // "Burn" (MP3 disc or Audio CD), "Build ISO" or "Burn ISO"; set by a Start step.
  QString JobTag;
  // The .ISO file of a Burn .ISO job.
  QString SourceImagePath;
  // Progress-timer ticks since the job's start (one per second), and the estimate of
  // the seconds left.
  int ElapsedSeconds = 0;
  int RemainingSeconds = 0;
  // Audio CD progress, written by the Audio CD job and read by the progress timer.
  int SelectedAudioDrive = -1;
  int AudioTrackCount = 0;
  int64_t TrackBlocksToWrite = 0;
  int64_t TrackBlocksWritten = 0;
  int CurrentTrack = 0;
  int64_t TotalAudioSeconds = 0;
};

}  // namespace melvaro
