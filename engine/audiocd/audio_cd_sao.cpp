// Session-at-once writing of TAudioCdWriter: the drive's abilities and the disc decide
// whether it can be done; then write parameters with write type 2, the cue sheet, the
// lead-in's CD-Text, the pause before track 1 and the music as one stream, and the
// flush after which the drive writes the lead-in and lead-out.
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "audiocd/audio_cd_job.h"
#include "audiocd/cue_sheet.h"
#include "audiocd/session_stream.h"
#include "platform/byte_order.h"
#include "platform/text_encoding.h"

namespace melvaro::audiocd {

namespace {

constexpr uint32_t kLeadInBlockBytes = 96;    // R-W sub-channel of one lead-in sector
constexpr uint32_t kLeadInWriteBlocks = 300;  // lead-in sectors per WRITE (10)
constexpr uint32_t kStreamReadSectors = 150;  // read from the files at a time

// CD Mastering feature (MMC-5 5.3.23), byte 4: SAO (bit 5), R-W sub-code (bit 0).
constexpr uint16_t kFeatureCdMastering = 0x002E;
constexpr uint8_t kMasteringSao = 0x20;
constexpr uint8_t kMasteringRw = 0x01;

// Four 18-byte packs spread over the 6-bit symbols of 96 bytes of R-W sub-channel: each
// 3 bytes of pack become 4 symbols (MMC-5 4.2.5.6, "Sub-channel R-W").
void PacksToSubChannel(const uint8_t* packs72, uint8_t* out96) {
  for (int i = 0, o = 0; i < 72; i += 3, o += 4) {
    const uint8_t a = packs72[i], b = packs72[i + 1], c = packs72[i + 2];
    out96[o] = static_cast<uint8_t>(a >> 2);
    out96[o + 1] = static_cast<uint8_t>(((a & 0x03) << 4) | (b >> 4));
    out96[o + 2] = static_cast<uint8_t>(((b & 0x0F) << 2) | (c >> 6));
    out96[o + 3] = static_cast<uint8_t>(c & 0x3F);
  }
}

// The lead-in's first block from READ DISC INFORMATION (bytes 17 to 19, MSF) of a blank
// CD; absolute times from 90 minutes on are the negative addresses before block 0.
bool LeadInStart(TSCSIDevice& d, int32_t& block) {
  std::array<uint8_t, 34> info{};
  if (!d.ReadDiscInformation(info.data(), static_cast<uint8_t>(info.size()))) return false;
  int32_t frames = info[17] * 4500 + info[18] * 75 + info[19] - 150;
  if (info[17] >= 90) frames -= 450000;
  if (frames >= -150 || frames < -60000) return false;
  block = frames;
  return true;
}

}  // namespace

struct TAudioCdWriter::TSaoJob {
  TAudioCdWriter& w;
  TJob& job;
  TSCSIDevice& d;
  TSessionLayout layout;

  // Why the drive or disc needs track-at-once; empty when a session can be written.
  std::string TrackAtOnceReason() {
    if (!job.blank) return "the disc already holds a session";
    std::array<uint8_t, 16> answer{};
    const bool got = d.GetConfiguration(2, static_cast<uint8_t>(kFeatureCdMastering),
                                        static_cast<uint8_t>(answer.size()), answer.data());
    const bool present = got && GetBe16(&answer[8]) == kFeatureCdMastering && (answer[10] & 0x01);
    if (!present || !(answer[12] & kMasteringSao))
      return "the drive does not write a session at once";
    if (!w.cdTextPacks_.empty() && !(answer[12] & kMasteringRw))
      return "the drive does not write CD-Text";
    return {};
  }

  bool Write(int32_t block, uint32_t count, uint32_t bytes, const uint8_t* data) {
    if (!job.Send([&] {
          return d.WriteSectors(static_cast<uint32_t>(block), static_cast<uint16_t>(count), 0x50,
                                bytes, data);
        }))
      return job.DriveFailed();
    job.trackOpen = true;  // a flush ends what was sent
    return true;
  }

  // The CD-Text packs, repeated, in every lead-in sector from its start to block -151.
  bool WriteLeadIn() {
    const std::vector<uint8_t>& packs = w.cdTextPacks_;
    if (packs.empty()) return true;
    int32_t start = 0;
    if (!LeadInStart(d, start)) return job.DriveFailed();
    const size_t packCount = packs.size() / kCdTextPackBytes;
    size_t next = 0;  // the pack the next sector begins with
    std::vector<uint8_t> chunk;
    for (int32_t block = start; block < -150;) {
      const uint32_t count = std::min<uint32_t>(kLeadInWriteBlocks, -150 - block);
      chunk.assign(size_t{count} * kLeadInBlockBytes, 0);
      for (uint32_t i = 0; i < count; ++i) {
        uint8_t four[4 * kCdTextPackBytes];
        for (int k = 0; k < 4; ++k) {
          std::memcpy(four + k * kCdTextPackBytes, &packs[next * kCdTextPackBytes],
                      kCdTextPackBytes);
          next = (next + 1) % packCount;
        }
        PacksToSubChannel(four, &chunk[size_t{i} * kLeadInBlockBytes]);
      }
      if (w.cancel_) return false;
      if (!Write(block, count, count * kLeadInBlockBytes, chunk.data())) return false;
      block += static_cast<int32_t>(count);
    }
    return true;
  }

  bool WriteMusic() {
    std::vector<std::string> paths;
    std::vector<uint64_t> frames;
    for (const TAudioTrack& t : w.tracks_) {
      paths.push_back(t.path);
      frames.push_back(t.format.CdFrames());
    }
    TSessionStream stream(paths, frames, w.PauseSectors);
    std::vector<uint8_t> buffer;
    try {
      buffer.resize(size_t{std::max(kStreamReadSectors, kFirstTrackPause)} * kCdSectorBytes);
    } catch (const std::bad_alloc&) {
      job.WriteError(weReadBuffer, 0);
      return false;
    }
    // The pause before track 1: silence from block -150.
    w.Raise([&] {
      if (w.OnTrackWriteStart) w.OnTrackWriteStart(&w, 1, static_cast<int32_t>(layout.Length(0)));
    });
    for (uint32_t at = 0; at < kFirstTrackPause; at += kWriteSectors) {
      const uint32_t count = std::min(kWriteSectors, kFirstTrackPause - at);
      if (w.cancel_) return false;
      if (!Write(static_cast<int32_t>(at) - 150, count, count * kCdSectorBytes, buffer.data()))
        return false;
    }

    size_t track = 0;  // index of the track being written
    const auto total = static_cast<uint32_t>(layout.leadOut);
    uint32_t written = 0;
    int writes = 0;
    std::string reason;
    while (written < total) {
      const uint32_t want = std::min(kStreamReadSectors, total - written);
      const int got = stream.Read(buffer.data(), want, reason);
      if (got < 0 || (got == 0 && written < total)) {
        job.FileError(stream.FailedOnOpen() ? feOpen : feRead,
                      stream.FailedPath().empty() ? w.tracks_.back().path : stream.FailedPath());
        return false;
      }
      for (uint32_t done = 0; done < static_cast<uint32_t>(got);) {
        if (w.cancel_) return false;
        const uint32_t count = std::min(kWriteSectors, static_cast<uint32_t>(got) - done);
        if (!Write(static_cast<int32_t>(written), count, count * kCdSectorBytes,
                   &buffer[size_t{done} * kCdSectorBytes]))
          return false;
        done += count;
        written += count;
        // Crossing into the next tracks' pauses.
        while (track + 1 < layout.tracks.size() &&
               written > static_cast<uint32_t>(layout.tracks[track + 1].index0)) {
          const auto closed = static_cast<int16_t>(track + 1);
          ++track;
          const auto number = static_cast<int16_t>(track + 1);
          const auto length = static_cast<int32_t>(layout.Length(track));
          w.Raise([&] {
            if (w.OnClosingTrack) w.OnClosingTrack(&w, closed);
            if (w.OnTrackWriteStart) w.OnTrackWriteStart(&w, number, length);
          });
        }
        if (++writes % kStatusEvery == 0 || written == total) {
          const int32_t index1 = layout.tracks[track].index1;
          const auto inTrack =
              static_cast<int32_t>(std::max<int64_t>(0, int64_t{written} - index1));
          uint32_t length = 0, free = 0;
          int16_t used = 0;
          if (d.ReadBufferCapacity(length, free) && length)
            used = static_cast<int16_t>((uint64_t{length - std::min(free, length)} * 100) / length);
          const auto number = static_cast<int16_t>(track + 1);
          w.Raise([&] {
            if (w.OnTrackWriteStatus) w.OnTrackWriteStatus(&w, number, inTrack, used);
          });
        }
      }
    }
    const auto last = static_cast<int16_t>(layout.tracks.size());
    w.Raise([&] {
      if (w.OnClosingTrack) w.OnClosingTrack(&w, last);
    });
    return true;
  }

  bool Run() {
    if (!w.TestWrite && d.FreeBlocks() < static_cast<uint32_t>(layout.leadOut)) {
      job.WriteError(weDevice, dePastEnd);
      return false;
    }
    const bool bufe = w.burnProof_ && (d.DeviceCapabilities() & TSCSIDevice::capUnderrunProtection);
    if (!SetSessionAtOnceParameters(d, w.TestWrite, bufe, w.CloseDisc ? 0 : 3))
      return job.DriveFailed();
    if (!w.TestWrite) d.SendOPCInformation();
    const std::vector<uint8_t> sheet = BuildCueSheet(layout, !w.cdTextPacks_.empty());
    if (!d.SendCueSheet(sheet.data(), static_cast<uint32_t>(sheet.size())))
      return job.DriveFailed();
    if (!WriteLeadIn() || !WriteMusic()) return false;
    // The flush ends the session: the drive writes the lead-in and the lead-out.
    w.Raise([&] {
      if (w.OnClosingSession) w.OnClosingSession(&w);
      if (w.CloseDisc && w.OnClosingDisc) w.OnClosingDisc(&w);
    });
    if (!job.Send([&] { return d.SynchronizeCache(3600000, false); }, false))
      return job.DriveFailed();
    job.trackOpen = false;
    return true;
  }
};

bool TAudioCdWriter::RunSessionAtOnce(TJob& job, bool& fallBack) {
  TSaoJob sao{*this, job, device_, SessionLayout()};
  const std::string reason = sao.TrackAtOnceReason();
  if (!reason.empty()) {
    fallBack = true;
    const std::string note = "writing track-at-once: " + reason;
    device_.DoDebugMessage(">>> AUDIO CD WRITER: " + UpperAscii(note), 1);
    Raise([&] {
      if (OnWriteModeNote) OnWriteModeNote(this, note);
    });
    return true;
  }
  fallBack = false;
  return sao.Run();
}

}  // namespace melvaro::audiocd
