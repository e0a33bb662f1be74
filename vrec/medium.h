// The recorded state of one virtual disc: what kind of medium it is, how much of it is
// formatted, and its sessions and tracks. No I/O here; the user data lives in the
// medium's data files (medium_data.h) and the state is stored as text
// (Serialize/Parse).
//
// Sequential media (CD-R/RW, DVD-R, DVD-RW sequential, DVD+R, DVD+R DL) hold a list of
// sessions, each a list of tracks, numbered from 1 across the disc. While the disc is
// not complete, an "invisible" track (MMC-5 6.27) starts at the next writable block:
// inside the open session after its last track, or where the next session would start.
// Overwritable media (formatted DVD+RW, DVD-RAM, DVD-RW restricted overwrite) have one
// session with one track covering the formatted capacity (`capacity`: a DVD-RW may be
// formatted in part). Pressed discs (CD-ROM, DVD-ROM) have one closed session with one
// data track.
//
// Blu-ray (MMC-6): a BD-R is sequential (SRM without pseudo-overwrite), recorded in
// clusters of 32 blocks; a BD-RE is overwritable and comes unformatted. Both hold
// 12 219 392 blocks a layer without spare areas; formatting with spare areas makes the
// user area (`capacity`) smaller.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace melvaro::vrec {

enum class TMediumKind : uint8_t {
  CdRom,
  CdR,
  CdRw,
  DvdRom,
  DvdR,
  DvdRam,
  DvdRwRo,
  DvdRwSeq,
  DvdPlusRw,
  DvdPlusR,
  DvdPlusRDl,
  DvdRDl,
  DvdPlusRwDl,
  BdRom,
  BdR,
  BdRDl,
  BdRe,
  BdReDl,
};

enum class TRecording : uint8_t { Pressed, Sequential, Overwrite };

struct TMediumKindInfo {
  TMediumKind kind;
  const char* name;     // the admin tool's name, "cd-r"
  const char* display;  // "CD-R"
  uint16_t profile;     // MMC-5 current profile
  uint32_t capacity;    // user data blocks of a blank disc
  bool cd;
  bool erasable;
  TRecording recording;
};

const TMediumKindInfo& KindInfo(TMediumKind kind);
std::optional<TMediumKind> KindByName(std::string_view name);
// Every kind, in the order of the enumeration.
const std::vector<TMediumKindInfo>& AllKinds();

// Blocks between the end of a closed CD session and the first block of the next one:
// lead-out, lead-in and pre-gap (Red/Orange Book multisession).
inline constexpr uint32_t kCdFirstSessionGap = 11400;
inline constexpr uint32_t kCdLaterSessionGap = 6900;
// The first lead-in block of a blank CD, as the ATIP gives it (97:26:66).
inline constexpr int32_t kCdLeadInStart = (97 * 60 + 26) * 75 + 66 - 450000 - 150;
// DVD sessions start on an ECC block boundary.
inline constexpr uint32_t kDvdEccBlocks = 16;
// BD data are recorded in clusters of 32 blocks (64 KiB).
inline constexpr uint32_t kBdClusterBlocks = 32;
// A BD layer's user area without spare areas, and with the default spare areas.
inline constexpr uint32_t kBdLayerBlocks = 12219392;
inline constexpr uint32_t kBdLayerBlocksDefaultSpares = 11826176;

struct TTrack {
  uint32_t start = 0;
  uint32_t recorded = 0;  // blocks written from start
  uint32_t reserved = 0;  // fixed size from RESERVE TRACK, 0 for a variable track
  bool closed = false;
  bool audio = false;
  uint8_t trackMode = 4;  // write-parameters track mode of the track's first write
  // Audio track-at-once: the pause (silence) the drive recorded before the track's
  // index 1, counted in `recorded`. The TOC and the track information give index 1.
  uint32_t pregap = 0;

  uint32_t Size() const { return reserved ? reserved : recorded; }
  uint32_t End() const { return start + Size(); }
  uint32_t NextWritable() const { return start + recorded; }
  bool Full() const { return reserved && recorded >= reserved; }
  uint32_t IndexOne() const { return start + pregap; }
};

struct TSession {
  std::vector<TTrack> tracks;
  bool closed = false;
  // Written at once from a cue sheet: track 1's index 0 lies `firstPause` blocks before
  // its start, in the area before block 0.
  bool atOnce = false;
  uint32_t firstPause = 0;
};

// The format state of a DVD+RW as READ DISC INFORMATION byte 7 bits 1-0 report it
// (MMC-5 4.5.3): formatting runs in the background while the disc is in use.
enum class TBackgroundFormat : uint8_t { None = 0, Stopped = 1, Running = 2, Complete = 3 };

// A track located on the disc: its number from 1, its session number from 1.
struct TTrackRef {
  int number = 0;
  int session = 0;
  const TTrack* track = nullptr;
};

class TMedium {
 public:
  // A new disc of the kind, as it comes out of the box (a DVD+RW unformatted).
  static TMedium Blank(TMediumKind kind);
  // A pressed disc holding `blocks` blocks of data.
  static TMedium Pressed(TMediumKind kind, uint32_t blocks);

  TMediumKind kind = TMediumKind::CdR;
  uint32_t capacity = 0;     // user data blocks
  bool formatted = true;     // overwritable media only
  bool complete = false;     // finalized: no further session
  uint32_t recordedEnd = 0;  // overwritable media: one past the highest written block
  std::vector<TSession> sessions;
  // DVD+RW: the background format; while it runs, the wall-clock time it ends at (ms
  // since the epoch), while it is stopped, the time it still needs (ms).
  TBackgroundFormat backgroundFormat = TBackgroundFormat::None;
  int64_t formatEndsAt = 0;
  uint32_t formatRemainingMs = 0;
  // DVD-RW after a minimal blank: disc-at-once recording only, until a full blank or a
  // format.
  bool minimallyBlanked = false;
  // DVD+R DL: the layer 0 data zone capacity the host set; 0 when it set none.
  uint32_t layerZeroBlocks = 0;
  // CD: the CD-Text packs recorded in the lead-in (18 bytes each), once.
  std::vector<uint8_t> cdText;

  const TMediumKindInfo& Info() const { return KindInfo(kind); }
  bool IsSequential() const { return Info().recording == TRecording::Sequential; }
  bool IsOverwrite() const { return Info().recording == TRecording::Overwrite; }
  bool IsPressed() const { return Info().recording == TRecording::Pressed; }
  bool IsBd() const {
    return kind == TMediumKind::BdRom || kind == TMediumKind::BdR || kind == TMediumKind::BdRDl ||
           kind == TMediumKind::BdRe || kind == TMediumKind::BdReDl;
  }
  bool IsBdRe() const { return kind == TMediumKind::BdRe || kind == TMediumKind::BdReDl; }
  bool IsBdR() const { return kind == TMediumKind::BdR || kind == TMediumKind::BdRDl; }
  // The unit sessions and tracks start on: a CD block, a DVD ECC block, a BD cluster.
  uint32_t RecordingUnit() const {
    return Info().cd ? 1 : IsBd() ? kBdClusterBlocks : kDvdEccBlocks;
  }
  bool IsPlusRw() const {
    return kind == TMediumKind::DvdPlusRw || kind == TMediumKind::DvdPlusRwDl;
  }
  // DVD-R, DVD-R DL and sequential DVD-RW: incremental and disc-at-once recording.
  bool IsDvdMinusSequential() const {
    return kind == TMediumKind::DvdR || kind == TMediumKind::DvdRDl ||
           kind == TMediumKind::DvdRwSeq;
  }
  // Test writes: only CD-R/RW and sequential DVD-R/RW are simulated by real drives.
  bool Simulates() const { return Info().cd || IsDvdMinusSequential(); }
  // Whether writes may go to the disc now: a DVD+RW takes them while its background
  // format runs or when it is complete, not before it was started or while stopped.
  bool TakesWrites() const {
    return IsPlusRw() ? backgroundFormat == TBackgroundFormat::Running ||
                            backgroundFormat == TBackgroundFormat::Complete
                      : formatted;
  }
  // Nothing was recorded or reserved on the disc yet.
  bool Untouched() const { return sessions.empty() && recordedEnd == 0; }

  // DVD+RW background format: starts (or resumes) it to end `ms` from `nowMs`; stops it,
  // keeping the time it still needs; completes it; completes it when its time has come
  // (true when the state changed).
  void StartBackgroundFormat(int64_t nowMs, uint32_t ms);
  void StopBackgroundFormat(int64_t nowMs);
  void CompleteBackgroundFormat();
  bool SettleBackgroundFormat(int64_t nowMs);
  // The time a running or stopped background format still needs.
  uint32_t BackgroundFormatRemainingMs(int64_t nowMs) const;

  // DVD+R DL: the layer 0 data zone capacity, the host's or half the disc rounded down
  // to whole ECC blocks.
  uint32_t LayerZeroCapacity() const;
  uint32_t DefaultLayerZeroCapacity() const;

  // READ DISC INFORMATION byte 2 fields (MMC-5 6.22.3.1).
  uint8_t DiscStatus() const;        // 0 empty, 1 incomplete, 2 complete, 3 other
  uint8_t LastSessionState() const;  // 0 empty, 1 incomplete, 3 complete
  // Sessions as READ DISC INFORMATION counts them: the empty session that a next
  // recording would open counts too.
  int ReportedSessions() const;
  int RecordedTracks() const;
  // The track numbers of the first and last track of the last reported session.
  int FirstTrackOfLastSession() const;
  int LastTrackOfLastSession() const;

  bool HasOpenSession() const { return !sessions.empty() && !sessions.back().closed; }
  // The last track when it is open and of variable size: writes continue it.
  TTrack* GrowingTrack();
  // Start of the invisible track, or nullopt when the disc takes no further track.
  std::optional<uint32_t> InvisibleTrackStart() const;
  uint32_t NextSessionStart() const;
  // Track by number from 1; the invisible track is not included.
  std::optional<TTrackRef> Track(int number) const;
  // The recorded track holding a block.
  std::optional<TTrackRef> TrackAt(uint32_t block) const;
  // One past the last recorded block of the disc (0 on a blank disc).
  uint32_t RecordedBlocks() const;

  std::string Serialize() const;
  // Parses Serialize's text; nullopt with `error` set when the text is damaged.
  static std::optional<TMedium> Parse(std::string_view text, std::string* error);
};

}  // namespace melvaro::vrec
