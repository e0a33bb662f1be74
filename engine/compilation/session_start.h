// Where a recorded session begins, found with whatever the drive answers. Recorders
// answer READ DISC INFORMATION and READ TRACK INFORMATION; many read-only and emulated
// drives answer neither, or not every READ TOC format, and a pressed disc must still be
// read. Drives also disagree: some give a track's start from its pre-gap (-150 for the
// first track), so the answers are checked against the file system they should point at.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace melvaro {

class TSCSIDevice;

struct TSessionStart {
  uint8_t session = 0;  // the session found: the last one for 255 or a number past the count
  uint32_t block = 0;   // its first block
};

// One answer for a session's first block and the command that gave it.
struct TStartAnswer {
  uint32_t block = 0;
  std::string source;  // "READ TRACK INFORMATION", "READ TOC FORMAT 1", ...
};

// The session count comes from READ DISC INFORMATION, else from READ TOC format 1, else
// a disc the drive reports ready counts as one session. The answers for the start, in
// the order they are trusted: READ TRACK INFORMATION for the session's first track (else
// for the track numbered as the session, right where each session holds one track),
// READ TOC format 1 for the last session, READ TOC format 0 for the session's first
// track, block 0 for the first session. Addresses are signed (MMC-5): one before block 0
// stands for block 0. Every answer taken in place of READ DISC INFORMATION goes to
// `report` as an informational line. Returns 0 when the disc has no recorded session
// (or session 0 was asked for), 1 when answers were found (`answers` not empty), -1
// when the session exists but no answer gives its start.
int FindSessionStartAnswers(TSCSIDevice& drive, uint8_t wanted, uint8_t& session,
                            std::vector<TStartAnswer>& answers,
                            const std::function<void(const std::string&)>& report);

// Whether an ISO 9660 volume descriptor set begins 16 blocks after `start`.
bool HoldsVolume(TSCSIDevice& drive, uint32_t start);

// The start of a session: of the answers, the first where a volume descriptor set is
// found (an answer passed over is reported), else the first; reported as "SESSION %d
// STARTS AT BLOCK %d FROM %s". Results as FindSessionStartAnswers.
int FindSessionStart(TSCSIDevice& drive, uint8_t wanted, TSessionStart& start,
                     const std::function<void(const std::string&)>& report);

}  // namespace melvaro
