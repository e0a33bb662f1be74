// The state of the running job that the Start steps, the job flows, the progress timer
// and the completion handlers share.
#pragma once

#include <QString>
#include <cstdint>

#include "jobs/job_kind.h"

namespace melvaro {

struct TJobState {
  // The job the dialog is set up for (PrepareJob).
  TJobKind Kind = TJobKind::DataDisc;
  // From the job's start to its end: while it runs, the dialog cannot be closed (it
  // minimizes) and its drive is held.
  bool Running = false;
  // The user asked the job to stop.
  bool Aborting = false;
  // The job ended leaving a session open on the disc, which Close Track closes.
  bool UnfinishedSession = false;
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
