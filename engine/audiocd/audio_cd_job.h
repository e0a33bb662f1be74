// The state of one burn, shared by the track-at-once and the session-at-once ways of
// writing: the drive, the options and the queue as they were when it started, and the
// steps both take (claiming the drive, reporting failures, retrying busy commands).
#pragma once

#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "audiocd/audio_cd_errors.h"
#include "audiocd/audio_cd_writer.h"
#include "drive/busy_retry.h"
#include "drive/medium_kinds.h"

namespace melvaro::audiocd {

inline constexpr uint32_t kWriteSectors = 26;    // per WRITE (10): 61 152 bytes
inline constexpr uint32_t kCacheSectors = 1200;  // read ahead of the drive: about 2.8 MB
inline constexpr uint32_t kCacheStep = 150;      // sectors read between caching reports
inline constexpr int kStatusEvery = 8;           // writes between status reports

struct TAudioCdWriter::TJob {
  TAudioCdWriter& w;
  TSCSIDevice& d;
  bool failed = false;
  bool trackOpen = false;  // sectors of the current track were sent
  // The track-at-once track being written: its first sector and the sectors sent to it.
  uint32_t openStart = 0;
  uint32_t openWritten = 0;
  bool blank = false;  // the disc holds no session yet

  int DeviceError() const {
    return DeviceErrorFor(d.LastSense().data(), d.LastSense().size(), d.LastErrorText());
  }
  void WriteError(int writeError, int deviceError) {
    failed = true;
    // The drive's own words go into the job's record beside the error's number.
    if (writeError == weDevice)
      d.DoDebugMessage("<<< AUDIO CD WRITER ERROR [" + d.LastErrorText() + "]", 0);
    w.Raise([&] {
      if (w.OnWriteError) w.OnWriteError(&w, writeError, deviceError);
    });
  }
  void FileError(int fileError, const std::string& path) {
    w.Raise([&] {
      if (w.OnTrackFileError) w.OnTrackFileError(&w, fileError, path);
    });
    WriteError(weFile, 0);
  }
  // Sends a command again while the drive reports itself busy.
  bool Send(const std::function<bool()>& command, bool stopOnCancel = true) {
    return RetryWhileBusy(d, cdb::kAudioBusy, command, [&] { return stopOnCancel && w.cancel_; }) ==
           TRetryResult::Done;
  }
  // Waits until the drive is ready, while it reports itself becoming ready or busy.
  bool Ready() {
    return RetryWhileBusy(d, cdb::kBecomingReady, [&] { return d.TestUnitReady(5000); }) ==
           TRetryResult::Done;
  }
  bool DriveFailed() {
    if (!w.cancel_) WriteError(weDevice, DeviceError());
    return false;
  }

  // Takes the drive and checks that it holds a CD-R or CD-RW that takes a session.
  bool Claim() {
    if (!d.ClaimDrive()) {
      WriteError(weDevice, d.DriveInUse() ? deNotReady : DeviceError());
      return false;
    }
    if (!Ready()) return DriveFailed();
    const uint8_t kind = d.MediumKind();
    if (kind != kKindCdR && kind != kKindCdRw) {
      WriteError(weDevice, kind == 0 ? deNoDisc : deDiscFormatIncompatible);
      return false;
    }
    TDisc disc;
    d.GetDiscInfo(disc);
    if (disc.DiscState == 2) {
      WriteError(weDevice, deDiscModeIncompatible);
      return false;
    }
    blank = disc.DiscState == 0;
    return true;
  }

  // Track-at-once: room for `total` sectors, the write parameters, power calibration.
  bool Prepare(uint32_t total) {
    if (!w.TestWrite && d.FreeBlocks() < total) {
      WriteError(weDevice, dePastEnd);
      return false;
    }
    const bool bufe = w.burnProof_ && (d.DeviceCapabilities() & TSCSIDevice::capUnderrunProtection);
    if (!SetAudioWriteParameters(d, w.TestWrite, bufe, w.CloseDisc ? 0 : 3)) return DriveFailed();
    if (!w.TestWrite) d.SendOPCInformation();  // a drive without OPC calibrates itself
    return true;
  }

  // Writes track `index` at the drive's next writable address.
  bool WriteTrack(size_t index) {
    const TAudioTrack& track = w.tracks_[index];
    const auto number = static_cast<int16_t>(index + 1);
    TCdAudioReader reader;
    std::string reason;
    if (!reader.Open(track.path, reason)) {
      FileError(feOpen, track.path);
      return false;
    }
    // A track shorter than four seconds, which drives refuse to close, is completed
    // with silence (Red Book).
    const uint32_t music = reader.Sectors();
    const uint32_t sectors = std::max(music, kMinTrackSectors);
    if (sectors > music)
      w.Raise([&] {
        if (w.OnTrackPadded) w.OnTrackPadded(&w, number, static_cast<int32_t>(sectors - music));
      });
    std::vector<uint8_t> cache;
    try {
      cache.resize(size_t{std::min(kCacheSectors, std::max(music, 1u))} * kCdSectorBytes);
    } catch (const std::bad_alloc&) {
      WriteError(weReadBuffer, 0);
      return false;
    }
    const uint32_t cacheSectors = static_cast<uint32_t>(cache.size() / kCdSectorBytes);
    // The cache is a ring: `head` the next sector to write, `filled` sectors ahead of it.
    uint32_t head = 0, filled = 0, queued = 0;
    auto refill = [&](bool report) {
      while (filled < cacheSectors && queued < sectors) {
        const uint32_t tail = (head + filled) % cacheSectors;
        uint32_t room = std::min({cacheSectors - filled, cacheSectors - tail, kCacheStep});
        if (queued >= music) {
          // The silence after a short track's music.
          room = std::min(room, sectors - queued);
          std::memset(&cache[size_t{tail} * kCdSectorBytes], 0, size_t{room} * kCdSectorBytes);
          filled += room;
          queued += room;
          continue;
        }
        const int got = reader.Read(&cache[size_t{tail} * kCdSectorBytes], room, reason);
        if (got <= 0) {
          FileError(feRead, track.path);
          return false;
        }
        filled += static_cast<uint32_t>(got);
        queued += static_cast<uint32_t>(got);
        if (report)
          w.Raise([&] {
            if (w.OnCachingTrackStatus) w.OnCachingTrackStatus(&w, static_cast<int32_t>(filled));
          });
        if (w.cancel_) return false;
      }
      return true;
    };
    w.Raise([&] {
      if (w.OnCachingTrack) w.OnCachingTrack(&w, number, static_cast<int32_t>(cacheSectors));
    });
    if (!refill(true)) return false;

    if (!Send([&] { return d.ReadTrackInformation(0xFF); })) return DriveFailed();
    const auto& info = d.TrackInfo();
    uint32_t next = 0;
    std::memcpy(&next, &info[12], 4);
    if (!(info[7] & 0x01)) {
      WriteError(weDevice, deDiscModeIncompatible);
      return false;
    }
    w.Raise([&] {
      if (w.OnTrackWriteStart) w.OnTrackWriteStart(&w, number, static_cast<int32_t>(sectors));
    });

    uint32_t written = 0;
    int writes = 0;
    while (written < sectors) {
      if (w.cancel_) return false;
      const uint32_t count = std::min({kWriteSectors, filled, cacheSectors - head});
      const uint8_t* data = &cache[size_t{head} * kCdSectorBytes];
      if (!Send([&] {
            return d.WriteSectors(next + written, static_cast<uint16_t>(count), 0x50,
                                  count * kCdSectorBytes, data);
          }))
        return DriveFailed();
      trackOpen = true;
      written += count;
      openStart = next;
      openWritten = written;
      head = (head + count) % cacheSectors;
      filled -= count;
      if (!refill(false)) return false;
      if (++writes % kStatusEvery == 0 || written == sectors) {
        uint32_t length = 0, free = 0;
        int16_t used = 0;
        if (d.ReadBufferCapacity(length, free) && length)
          used = static_cast<int16_t>((uint64_t{length - std::min(free, length)} * 100) / length);
        const auto cached = static_cast<int16_t>(uint64_t{filled} * 100 / cacheSectors);
        w.Raise([&] {
          if (w.OnTrackWriteStatus)
            w.OnTrackWriteStatus(&w, number, static_cast<int32_t>(written), used);
          if (w.OnReadBufferStatus) w.OnReadBufferStatus(&w, cached);
        });
      }
    }
    w.Raise([&] {
      if (w.OnClosingTrack) w.OnClosingTrack(&w, number);
    });
    // Track-at-once: the flush closes the track (its run-out written); no CLOSE TRACK,
    // which drives need not take and some refuse.
    if (!Send([&] { return d.SynchronizeCache(600000, false); })) return DriveFailed();
    trackOpen = false;
    return true;
  }

  bool Finish() {
    if (w.TestWrite || !w.CloseSession) return true;
    w.Raise([&] {
      if (w.OnClosingSession) w.OnClosingSession(&w);
    });
    if (w.CloseDisc)
      w.Raise([&] {
        if (w.OnClosingDisc) w.OnClosingDisc(&w);
      });
    if (!d.SetMultisessionField(w.CloseDisc ? 0 : 3)) return DriveFailed();
    // Sent with the immediate bit and waited for: fixation takes a while.
    if (!Send([&] { return d.CloseTrackSession(true, 2, 0, 0, 0); }, false) ||
        !d.WaitForOperation(3600000, 1000))
      return DriveFailed();
    return true;
  }

  // After a failure or a cancel: what was sent is flushed, which closes a cancelled
  // track so that the disc keeps the music written so far. A track-at-once track stopped
  // before four seconds is first completed with silence: drives refuse to close a
  // shorter one, and its session could then never be closed.
  void Abandon() {
    if (trackOpen && openWritten > 0 && openWritten < kMinTrackSectors && !w.TestWrite) {
      const std::vector<uint8_t> zeros(size_t{kWriteSectors} * kCdSectorBytes, 0);
      while (openWritten < kMinTrackSectors) {
        const uint32_t count = std::min(kWriteSectors, kMinTrackSectors - openWritten);
        if (!Send(
                [&] {
                  return d.WriteSectors(openStart + openWritten, static_cast<uint16_t>(count), 0x50,
                                        count * kCdSectorBytes, zeros.data());
                },
                false))
          break;
        openWritten += count;
      }
    }
    if (trackOpen || failed) d.SynchronizeCache(600000, false);
    trackOpen = false;
  }
};

}  // namespace melvaro::audiocd
