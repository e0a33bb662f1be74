/*
 * The writer's front end: it keeps the queue of WAVE tracks while no job runs, checks the options
 * before any command reaches the drive, and runs one burn on the worker thread. Run claims the
 * drive through TJob, tries session-at-once when asked, and runs track-at-once when that is asked
 * or the session path falls back. On failure or cancel it abandons what was sent before releasing
 * the drive. writing_ and cancel_ are shared with the worker thread, so StartWriting joins the
 * previous worker before resetting them.
 */
#include "audiocd/audio_cd_writer.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "audiocd/audio_cd_errors.h"
#include "audiocd/audio_cd_job.h"
#include "drive/busy_retry.h"
#include "drive/medium_kinds.h"
#include "platform/byte_order.h"
#include "platform/thread_priority.h"

namespace melvaro::audiocd {

namespace {

constexpr int kMaxTracks = 99;

}  // namespace

namespace {

// Reads the drive's write parameters page (0x05) with MODE SENSE and sends it back with MODE
// SELECT, so the page's other fields keep the drive's values. False when the sense fails or the
// answer holds no page 5 with 16 bytes.
bool SendAudioParameters(TSCSIDevice& d, uint8_t writeType, bool testWrite, bool burnProof,
                         uint8_t multisession) {
  std::array<uint8_t, 256> answer{};
  if (!d.ModeSense(0x05, answer.data(), false, 255, answer.size() - 1)) return false;
  // Bytes 6 and 7 give the block descriptor length: with 8 of them the page starts at byte 16.
  const size_t offset = 8 + GetBe16(&answer[6]);  // past the header and block descriptors
  // Sixteen bytes are needed because the page is written up to p[15].
  if (offset + 16 > answer.size() || (answer[offset] & 0x3F) != 0x05) return false;
  // The drive's own page at its own length, PS cleared (reserved in MODE SELECT data).
  const size_t pageBytes = std::min<size_t>(answer[offset + 1] + 2u, answer.size() - offset);
  // The 8 header bytes are sent zeroed.
  std::vector<uint8_t> list(8 + pageBytes, 0);
  uint8_t* p = &list[8];
  std::memcpy(p, &answer[offset], pageBytes);
  p[0] &= 0x3F;
  // Byte 2: BUFE (bit 6), test write (bit 4), write type (1 track-at-once, 2 session).
  p[2] = static_cast<uint8_t>((burnProof ? 0x40 : 0) | (testWrite ? 0x10 : 0) | writeType);
  // Byte 3: multisession (bits 7-6), track mode 0 = two-channel audio.
  p[3] = static_cast<uint8_t>((multisession & 0x03) << 6);
  p[4] = 0x00;                   // data block type: raw 2 352 bytes
  p[5] = 0;                      // link size
  p[7] = 0;                      // host application code
  p[8] = 0x00;                   // session format: CD-DA
  PutBe32(&p[10], 0);            // packet size
  PutBe16(&p[14], kTrackPause);  // audio pause length
  return d.ModeSelect(list.data(), static_cast<uint8_t>(list.size()));
}

}  // namespace

bool SetAudioWriteParameters(TSCSIDevice& d, bool testWrite, bool burnProof, uint8_t multisession) {
  return SendAudioParameters(d, 0x01, testWrite, burnProof, multisession);
}

bool SetSessionAtOnceParameters(TSCSIDevice& d, bool testWrite, bool burnProof,
                                uint8_t multisession) {
  return SendAudioParameters(d, 0x02, testWrite, burnProof, multisession);
}

TAudioCdWriter::TAudioCdWriter(TSCSIDevice& device) : device_(device) {}

// cancel_ is set first so that Join waits for the current command, not the rest of the burn.
TAudioCdWriter::~TAudioCdWriter() {
  cancel_ = true;
  Join();
}

void TAudioCdWriter::ClearTracks() {
  // Ignored while writing, with no error recorded.
  if (!writing_) tracks_.clear();
}

bool TAudioCdWriter::AddAudioTrack(const std::string& path, int index) {
  lastTrackError_.clear();
  if (writing_) {
    lastTrackError_ = "a disc is being written";
    return false;
  }
  // With 3 tracks, index 3 appends; index 4 is refused and reported as track 5.
  if (index < 0 || index > TrackCount()) {
    lastTrackError_ = "track " + std::to_string(index + 1) + " would leave a gap in the list";
    return false;
  }
  if (TrackCount() >= kMaxTracks) {
    lastTrackError_ = "an audio CD takes at most 99 tracks";
    return false;
  }
  TAudioTrack track;
  track.path = path;
  // On failure ReadWavFormat's reason stays in lastTrackError_ and the queue is unchanged.
  if (!ReadWavFormat(path, track.format, lastTrackError_)) return false;
  tracks_.insert(tracks_.begin() + index, std::move(track));
  return true;
}

TSessionLayout TAudioCdWriter::SessionLayout() const {
  std::vector<uint64_t> frames;
  for (const TAudioTrack& t : tracks_) frames.push_back(t.format.CdFrames());
  return PlanSessionAtOnce(frames, PauseSectors);
}

uint32_t TAudioCdWriter::TotalSectors() const {
  // Track-at-once pads each track to 300 sectors and adds 150 between tracks: tracks of 200 and
  // 1000 sectors give 300 + 1000 + 150 = 1450.
  if (SessionAtOnce && !tracks_.empty()) return SessionLayout().ProgramSectors();
  uint64_t total = 0;
  for (const TAudioTrack& t : tracks_) total += std::max(t.Sectors(), kMinTrackSectors);
  if (!tracks_.empty()) total += uint64_t{kTrackPause} * (tracks_.size() - 1);
  return static_cast<uint32_t>(std::min<uint64_t>(total, UINT32_MAX));
}

bool TAudioCdWriter::BurnProofSupported() {
  if (device_.HaId() == kNoDrive) return false;
  device_.ReadCapabilities();
  return device_.DeviceCapabilities() & TSCSIDevice::capUnderrunProtection;
}

bool TAudioCdWriter::StartWriting() {
  lastStartError_.clear();
  if (writing_) return false;
  if (tracks_.empty()) {
    lastStartError_ = "there are no tracks to write";
    return false;
  }
  if (device_.HaId() == kNoDrive) {
    lastStartError_ = "no drive is chosen";
    return false;
  }
  // Cleared on each start so that packs from an earlier job neither demand CD-Text from the drive
  // nor reach the lead-in.
  cdTextPacks_.clear();
  if (SessionAtOnce) {
    if (PauseSectors > kMaxPauseSectors) {
      lastStartError_ = "the pause between tracks is at most 10 seconds";
      return false;
    }
    lastStartError_ = ShortTrackProblem(SessionLayout());
    if (!lastStartError_.empty()) return false;
    if (!EncodeCdText(CdText, TrackCount(), cdTextPacks_, lastStartError_)) return false;
  }
  // The previous worker may still be raising its last event after writing_ went false.
  Join();
  cancel_ = false;
  writing_ = true;
  worker_.Start(Dispatcher, [this](std::stop_token) { Run(); });
  return true;
}

void TAudioCdWriter::Join() {
  worker_.Wait();
}

void TAudioCdWriter::Wait() {
  Join();
}

void TAudioCdWriter::Raise(const std::function<void()>& fn) {
  worker_.Raise(fn);
}

void TAudioCdWriter::Run() {
  SetThreadNice(-5);  // best effort: the drive must not run dry
  TJob job{*this, device_};
  Raise([&] {
    if (OnPreparingToWrite) OnPreparingToWrite(this);
  });
  // A cancel before the job starts skips claiming the drive.
  bool ok = !cancel_ && job.Claim();
  bool trackAtOnce = !SessionAtOnce;
  // RunSessionAtOnce sets trackAtOnce, with ok true, only when it falls back with nothing written.
  if (ok && SessionAtOnce) ok = RunSessionAtOnce(job, trackAtOnce);
  if (ok && trackAtOnce) {
    // Short tracks are completed with silence here, as the track-at-once way does.
    uint64_t total = 0;
    for (const TAudioTrack& t : tracks_) total += std::max(t.Sectors(), kMinTrackSectors);
    total += uint64_t{kTrackPause} * (tracks_.size() - 1);
    ok = job.Prepare(static_cast<uint32_t>(std::min<uint64_t>(total, UINT32_MAX)));
    // A cancel between tracks leaves ok false, so Finish is skipped and Abandon runs.
    for (size_t i = 0; ok && i < tracks_.size(); ++i) ok = job.WriteTrack(i) && !cancel_;
    if (ok) ok = job.Finish();
  }
  if (!ok && device_.DriveClaimed()) job.Abandon();
  device_.ReleaseDrive();
  // Cleared before the last event, so its handler already sees the job ended.
  writing_ = false;
  Raise([&] {
    // A failure and a cancel both end with OnWritingCancelled.
    TNotify& end = ok ? OnWritingComplete : OnWritingCancelled;
    if (end) end(this);
  });
}

}  // namespace melvaro::audiocd
