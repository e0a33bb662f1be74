// The music of a session written at once as one stream of CD audio sectors, from track
// 1's index 1 to the lead-out, laid out as PlanSessionAtOnce lays it out: with a pause
// of 0 the files' samples follow each other without a gap; with a pause each file is
// completed to a whole sector and followed by the pause's silence. The stream's last
// sector is completed with silence.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audiocd/wav_source.h"

namespace melvaro::audiocd {

class TSessionStream {
 public:
  // `frames[i]` is the number of sample frames file `paths[i]` gives as CD audio.
  TSessionStream(std::vector<std::string> paths, std::vector<uint64_t> frames,
                 uint32_t pauseSectors);
  ~TSessionStream();

  // Fills `out` with the next `sectors` sectors; the count given back is smaller at the
  // end of the stream. -1 when a file cannot be opened or read: FailedPath() and
  // `error` say which and why, and FailedOnOpen() whether opening it failed.
  int Read(uint8_t* out, uint32_t sectors, std::string& error);
  const std::string& FailedPath() const { return failedPath_; }
  bool FailedOnOpen() const { return failedOnOpen_; }

 private:
  // Appends the next piece of music or silence to pending_; false at the end or on a
  // failure (failed_ set).
  bool Refill(std::string& error);

  std::vector<std::string> paths_;
  std::vector<uint64_t> frames_;
  uint32_t pauseSectors_;
  size_t file_ = 0;                         // the file being read
  std::unique_ptr<TCdAudioReader> reader_;  // open on file_
  uint64_t bytesLeft_ = 0;                  // of file_'s music still to read
  uint64_t streamBytes_ = 0;                // bytes handed to pending_ so far
  std::vector<uint8_t> pending_;
  size_t pendingAt_ = 0;
  bool ended_ = false;
  bool failed_ = false;
  bool failedOnOpen_ = false;
  std::string failedPath_;
};

}  // namespace melvaro::audiocd
