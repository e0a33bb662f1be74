/*
 * Describes every medium kind in one table (state-file name, label, profile, capacity, recording
 * type) and keeps a disc's sessions, tracks and format state in TMedium. Recorder commands query
 * the derived values: disc and session status, track numbers, where the next write or session may
 * start. Background formatting moves through None, Running, Stopped and Complete, driven by
 * caller-supplied millisecond clocks. Serialize writes the state as text lines that Parse reads
 * back and checks, and the two must agree on every key and field order.
 */
#include "medium.h"

#include <algorithm>
#include <charconv>
#include <sstream>

namespace melvaro::vrec {

namespace {

constexpr uint32_t kCd80Blocks = 359849;              // last possible lead-out start 79:59:74
constexpr uint32_t kDvdBlocks = 2295104;              // single-layer 4.7 GB
constexpr uint32_t kDvdDlBlocks = 4173824;            // DVD+R DL 8.5 GB
constexpr uint32_t kDvdMinusDlBlocks = 4171712;       // DVD-R DL 8.5 GB
constexpr uint32_t kDvdRamBlocks = 2236704;           // 4.7 GB DVD-RAM after defect management
constexpr uint32_t kBdBlocks = kBdLayerBlocks;        // 25 GB, no spare areas
constexpr uint32_t kBdDlBlocks = 2 * kBdLayerBlocks;  // 50 GB

// KindInfo indexes this table by the enum's value, so rows must stay in TMediumKind order. Pressed
// kinds have capacity 0 because Pressed gets its size from the caller. The single- and
// double-layer BD-R and BD-RE rows share a profile, which is why the profile list built from this
// table drops duplicates.
const std::vector<TMediumKindInfo> kKinds = {
    {TMediumKind::CdRom, "cd-rom", "CD-ROM", 0x0008, 0, true, false, TRecording::Pressed},
    {TMediumKind::CdR, "cd-r", "CD-R", 0x0009, kCd80Blocks, true, false, TRecording::Sequential},
    {TMediumKind::CdRw, "cd-rw", "CD-RW", 0x000A, kCd80Blocks, true, true, TRecording::Sequential},
    {TMediumKind::DvdRom, "dvd-rom", "DVD-ROM", 0x0010, 0, false, false, TRecording::Pressed},
    {TMediumKind::DvdR, "dvd-r", "DVD-R", 0x0011, kDvdBlocks, false, false, TRecording::Sequential},
    {TMediumKind::DvdRam, "dvd-ram", "DVD-RAM", 0x0012, kDvdRamBlocks, false, true,
     TRecording::Overwrite},
    {TMediumKind::DvdRwRo, "dvd-rw-ro", "DVD-RW restricted overwrite", 0x0013, kDvdBlocks, false,
     true, TRecording::Overwrite},
    {TMediumKind::DvdRwSeq, "dvd-rw", "DVD-RW sequential", 0x0014, kDvdBlocks, false, true,
     TRecording::Sequential},
    {TMediumKind::DvdPlusRw, "dvd+rw", "DVD+RW", 0x001A, kDvdBlocks, false, true,
     TRecording::Overwrite},
    {TMediumKind::DvdPlusR, "dvd+r", "DVD+R", 0x001B, kDvdBlocks, false, false,
     TRecording::Sequential},
    {TMediumKind::DvdPlusRDl, "dvd+r-dl", "DVD+R DL", 0x002B, kDvdDlBlocks, false, false,
     TRecording::Sequential},
    {TMediumKind::DvdRDl, "dvd-r-dl", "DVD-R DL", 0x0015, kDvdMinusDlBlocks, false, false,
     TRecording::Sequential},
    {TMediumKind::DvdPlusRwDl, "dvd+rw-dl", "DVD+RW DL", 0x002A, kDvdDlBlocks, false, true,
     TRecording::Overwrite},
    {TMediumKind::BdRom, "bd-rom", "BD-ROM", 0x0040, 0, false, false, TRecording::Pressed},
    {TMediumKind::BdR, "bd-r", "BD-R", 0x0041, kBdBlocks, false, false, TRecording::Sequential},
    {TMediumKind::BdRDl, "bd-r-dl", "BD-R DL", 0x0041, kBdDlBlocks, false, false,
     TRecording::Sequential},
    {TMediumKind::BdRe, "bd-re", "BD-RE", 0x0043, kBdBlocks, false, true, TRecording::Overwrite},
    {TMediumKind::BdReDl, "bd-re-dl", "BD-RE DL", 0x0043, kBdDlBlocks, false, true,
     TRecording::Overwrite},
};

// The background format states as the state file names them, in TBackgroundFormat order.
const char* const kFormatStates[] = {"none", "stopped", "running", "complete"};

// Rounds up to the next multiple, e.g. 100 with a unit of 32 gives 128; a value already on a
// multiple is kept.
uint32_t RoundUp(uint32_t value, uint32_t unit) {
  return (value + unit - 1) / unit * unit;
}

}  // namespace

const std::vector<TMediumKindInfo>& AllKinds() {
  return kKinds;
}

const TMediumKindInfo& KindInfo(TMediumKind kind) {
  return kKinds[static_cast<size_t>(kind)];
}

// Exact, case-sensitive match against the state-file names, e.g. "dvd+r-dl"; the display labels
// are not matched.
std::optional<TMediumKind> KindByName(std::string_view name) {
  for (const TMediumKindInfo& info : kKinds)
    if (name == info.name) return info.kind;
  return std::nullopt;
}

// The capacity comes from the table, so a pressed kind made here has zero blocks; sessions start
// empty.
TMedium TMedium::Blank(TMediumKind kind) {
  TMedium m;
  m.kind = kind;
  m.capacity = KindInfo(kind).capacity;
  // A new DVD+RW or BD-RE comes unformatted; DVD-RAM and a DVD-RW in restricted-overwrite
  // mode are formatted by definition.
  m.formatted = !m.IsPlusRw() && !m.IsBdRe();
  return m;
}

// The medium counts as formatted as soon as the format starts; the remaining time is cleared
// because only the Stopped state reads it.
void TMedium::StartBackgroundFormat(int64_t nowMs, uint32_t ms) {
  backgroundFormat = TBackgroundFormat::Running;
  formatted = true;
  formatEndsAt = nowMs + ms;
  formatRemainingMs = 0;
}

void TMedium::StopBackgroundFormat(int64_t nowMs) {
  if (backgroundFormat != TBackgroundFormat::Running) return;
  // Must run before the state changes, because BackgroundFormatRemainingMs only computes from the
  // deadline while the state is still Running.
  formatRemainingMs = BackgroundFormatRemainingMs(nowMs);
  formatEndsAt = 0;
  backgroundFormat = TBackgroundFormat::Stopped;
}

void TMedium::CompleteBackgroundFormat() {
  // An unformatted medium stays None; both Running and Stopped go straight to Complete.
  if (backgroundFormat == TBackgroundFormat::None) return;
  backgroundFormat = TBackgroundFormat::Complete;
  formatEndsAt = 0;
  formatRemainingMs = 0;
}

bool TMedium::SettleBackgroundFormat(int64_t nowMs) {
  // Returns true only on the call that makes the change, e.g. with the end at 5000 ms a call at
  // 5000 completes it and later calls return false.
  if (backgroundFormat != TBackgroundFormat::Running || nowMs < formatEndsAt) return false;
  CompleteBackgroundFormat();
  return true;
}

// A stopped format reports the time it had left when stopped; a running one the time to its
// deadline, e.g. end 9000 and now 6500 give 2500, clamped to the 32-bit range.
uint32_t TMedium::BackgroundFormatRemainingMs(int64_t nowMs) const {
  if (backgroundFormat == TBackgroundFormat::Stopped) return formatRemainingMs;
  if (backgroundFormat != TBackgroundFormat::Running || formatEndsAt <= nowMs) return 0;
  return static_cast<uint32_t>(std::min<int64_t>(formatEndsAt - nowMs, UINT32_MAX));
}

uint32_t TMedium::DefaultLayerZeroCapacity() const {
  // Half the disc rounded down to whole ECC blocks: with a capacity of 1000 and a unit of 16, 500
  // becomes 496.
  return capacity / 2 / kDvdEccBlocks * kDvdEccBlocks;
}

uint32_t TMedium::LayerZeroCapacity() const {
  // Zero means the host never set a layer 0 size, so the default half is reported.
  return layerZeroBlocks ? layerZeroBlocks : DefaultLayerZeroCapacity();
}

// One closed session holding one closed track that records every block, and the disc is marked
// complete, so it takes no writes.
TMedium TMedium::Pressed(TMediumKind kind, uint32_t blocks) {
  TMedium m;
  m.kind = kind;
  m.capacity = blocks;
  m.complete = true;
  TSession session;
  session.closed = true;
  TTrack track;
  track.recorded = blocks;
  track.closed = true;
  session.tracks.push_back(track);
  m.sessions.push_back(session);
  return m;
}

// Overwritable media report 0 until formatted, then 3 for DVD-RAM and 2 otherwise; sequential
// media report 2 when complete, 0 with no tracks and no open session, and 1 in between.
uint8_t TMedium::DiscStatus() const {
  if (IsOverwrite()) {
    if (!formatted) return 0;
    return kind == TMediumKind::DvdRam ? 3 : 2;
  }
  if (complete) return 2;
  return RecordedTracks() == 0 && !HasOpenSession() ? 0 : 1;
}

// Returns 0, 1 or 3 only; an appendable disc with every session closed reports 0 for its empty
// next session.
uint8_t TMedium::LastSessionState() const {
  if (IsOverwrite()) return formatted ? 3 : 0;
  if (complete) return 3;
  if (HasOpenSession()) return 1;
  return 0;
}

int TMedium::ReportedSessions() const {
  if (IsOverwrite()) return 1;
  int count = static_cast<int>(sessions.size());
  // E.g. two closed sessions on a disc that is not complete report 3, the third being the one
  // still to be written.
  if (!complete && !HasOpenSession()) ++count;  // the empty session
  return count;
}

int TMedium::RecordedTracks() const {
  if (IsOverwrite()) return 1;
  int count = 0;
  for (const TSession& s : sessions) count += static_cast<int>(s.tracks.size());
  return count;
}

// With a last session present (complete or open), its first track follows the tracks of all
// earlier sessions: sessions of 3 and 2 tracks give 4. Otherwise the empty session's first track
// follows every recorded track.
int TMedium::FirstTrackOfLastSession() const {
  if (IsOverwrite()) return 1;
  if (complete || HasOpenSession()) {
    int before = 0;
    for (size_t i = 0; i + 1 < sessions.size(); ++i)
      before += static_cast<int>(sessions[i].tracks.size());
    return before + 1;
  }
  return RecordedTracks() + 1;
}

int TMedium::LastTrackOfLastSession() const {
  if (IsOverwrite()) return 1;
  const int recorded = RecordedTracks();
  if (complete) return recorded;
  // An open session shows the invisible track after its tracks, unless its last track
  // still grows (then that track is the one that takes the next block).
  if (HasOpenSession()) {
    const TSession& open = sessions.back();
    const bool growing =
        !open.tracks.empty() && !open.tracks.back().closed && !open.tracks.back().reserved;
    // E.g. an open session whose four tracks are all closed reports 5, the invisible track.
    return growing ? recorded : recorded + 1;
  }
  return recorded + 1;
}

TTrack* TMedium::GrowingTrack() {
  if (!HasOpenSession() || sessions.back().tracks.empty()) return nullptr;
  TTrack& last = sessions.back().tracks.back();
  // A reserved track is never the growing one; writes into it are found through its reserved size
  // instead.
  if (last.closed || last.reserved) return nullptr;
  return &last;
}

uint32_t TMedium::NextSessionStart() const {
  if (sessions.empty()) return 0;
  uint32_t end = 0;
  for (const TTrack& t : sessions.back().tracks) end = std::max(end, t.End());
  // CD sessions are separated by a fixed gap, and the gap after the first session differs from the
  // later ones; other media start the next session on the next recording unit.
  if (Info().cd) return end + (sessions.size() == 1 ? kCdFirstSessionGap : kCdLaterSessionGap);
  return RoundUp(end, RecordingUnit());
}

std::optional<uint32_t> TMedium::InvisibleTrackStart() const {
  if (!IsSequential() || complete) return std::nullopt;
  uint32_t start;
  if (HasOpenSession()) {
    const TSession& open = sessions.back();
    start = 0;
    for (const TTrack& t : open.tracks) start = std::max(start, t.End());
    // A closed BD-R track ends on a cluster boundary: the drive pads its last cluster.
    if (IsBdR()) start = RoundUp(start, kBdClusterBlocks);
    // An open session with no tracks yet starts where a new session would.
    if (open.tracks.empty()) start = NextSessionStart();
  } else {
    start = NextSessionStart();
  }
  // No room left on the disc means there is no invisible track.
  if (start >= capacity) return std::nullopt;
  return start;
}

// Numbers run from 1 across all sessions. The pointer refers into the session vectors and stays
// valid only until those vectors change.
std::optional<TTrackRef> TMedium::Track(int number) const {
  if (number < 1) return std::nullopt;
  int n = 0;
  for (size_t s = 0; s < sessions.size(); ++s)
    for (const TTrack& t : sessions[s].tracks)
      if (++n == number) return TTrackRef{n, static_cast<int>(s) + 1, &t};
  return std::nullopt;
}

std::optional<TTrackRef> TMedium::TrackAt(uint32_t block) const {
  int n = 0;
  for (size_t s = 0; s < sessions.size(); ++s)
    for (const TTrack& t : sessions[s].tracks) {
      ++n;
      // Only the recorded span of a track matches, so unwritten blocks of a reserved track belong
      // to no track; the count still includes tracks passed over.
      if (block >= t.start && block < t.start + t.recorded)
        return TTrackRef{n, static_cast<int>(s) + 1, &t};
    }
  return std::nullopt;
}

uint32_t TMedium::RecordedBlocks() const {
  // Overwritable media keep the highest block written; sequential media use the furthest end of
  // any track's recorded part.
  if (IsOverwrite()) return recordedEnd;
  uint32_t end = 0;
  for (const TSession& s : sessions)
    for (const TTrack& t : s.tracks) end = std::max(end, t.start + t.recorded);
  return end;
}

// The state file: one "key value" per line; "session" opens a session, "track" lines
// belong to the session above them.
std::string TMedium::Serialize() const {
  std::ostringstream out;
  // Parse accepts only this exact header and version.
  out << "melvaro-vrec-medium 1\n";
  out << "kind " << Info().name << "\n";
  out << "capacity " << capacity << "\n";
  out << "formatted " << (formatted ? 1 : 0) << "\n";
  out << "complete " << (complete ? 1 : 0) << "\n";
  out << "recorded-end " << recordedEnd << "\n";
  // Written for DVD+RW only; Parse derives the state for other files and kinds from the formatted
  // flag.
  if (IsPlusRw())
    out << "background-format " << kFormatStates[static_cast<size_t>(backgroundFormat)] << " "
        << formatEndsAt << " " << formatRemainingMs << "\n";
  if (kind == TMediumKind::DvdRwSeq || kind == TMediumKind::DvdRwRo)
    out << "minimally-blanked " << (minimallyBlanked ? 1 : 0) << "\n";
  if (kind == TMediumKind::DvdPlusRDl) out << "layer-zero " << layerZeroBlocks << "\n";
  if (!cdText.empty()) {
    static const char kHex[] = "0123456789abcdef";
    out << "cd-text ";
    // Lower-case hex digits, two per byte; Parse accepts no upper case.
    for (uint8_t b : cdText) out << kHex[b >> 4] << kHex[b & 0x0F];
    out << "\n";
  }
  for (const TSession& s : sessions) {
    out << "session " << (s.closed ? "closed" : "open");
    if (s.atOnce) out << " at-once " << s.firstPause;
    out << "\n";
    // Field order start, recorded, reserved, closed, audio, mode, pre-gap must match the f[]
    // indices in Parse.
    for (const TTrack& t : s.tracks)
      out << "track " << t.start << " " << t.recorded << " " << t.reserved << " "
          << (t.closed ? 1 : 0) << " " << (t.audio ? 1 : 0) << " " << int{t.trackMode} << " "
          << t.pregap << "\n";
  }
  return out.str();
}

namespace {

template <typename T>
bool ParseNumber(std::string_view text, T& value) {
  // The whole word must be a number: signs, spaces or values out of T's range make it fail.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

// Splits on spaces only, so tabs stay inside words and a trailing carriage return stays in the
// last word.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    size_t j = i;
    while (j < line.size() && line[j] != ' ') ++j;
    if (j > i) words.push_back(line.substr(i, j - i));
    i = j;
  }
  return words;
}

}  // namespace

// On failure the message goes to error when it is given, and no medium is returned. Blank lines
// are skipped; a repeated key overwrites the earlier value, and a later cd-text line replaces the
// earlier one.
std::optional<TMedium> TMedium::Parse(std::string_view text, std::string* error) {
  auto fail = [&](const std::string& what) -> std::optional<TMedium> {
    if (error) *error = what;
    return std::nullopt;
  };
  TMedium m;
  bool sawHeader = false, sawKind = false, sawBackgroundFormat = false;
  size_t lineNo = 0;
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    // A last line without a newline is still read.
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    ++lineNo;
    const auto w = Words(line);
    if (w.empty()) continue;
    const std::string where = "line " + std::to_string(lineNo);
    if (!sawHeader) {
      if (w.size() != 2 || w[0] != "melvaro-vrec-medium" || w[1] != "1")
        return fail("not a virtual medium state file");
      sawHeader = true;
      continue;
    }
    uint32_t v = 0;
    if (w[0] == "kind" && w.size() == 2) {
      auto kind = KindByName(w[1]);
      if (!kind) return fail(where + ": unknown medium kind");
      m.kind = *kind;
      sawKind = true;
    } else if ((w[0] == "capacity" || w[0] == "formatted" || w[0] == "complete" ||
                w[0] == "recorded-end" || w[0] == "minimally-blanked" || w[0] == "layer-zero") &&
               w.size() == 2 && ParseNumber(w[1], v)) {
      if (w[0] == "capacity") m.capacity = v;
      if (w[0] == "formatted") m.formatted = v != 0;
      if (w[0] == "complete") m.complete = v != 0;
      if (w[0] == "recorded-end") m.recordedEnd = v;
      if (w[0] == "minimally-blanked") m.minimallyBlanked = v != 0;
      if (w[0] == "layer-zero") m.layerZeroBlocks = v;
    } else if (w[0] == "background-format" && w.size() == 4) {
      size_t state = 0;
      while (state < 4 && w[1] != kFormatStates[state]) ++state;
      if (state == 4 || !ParseNumber(w[2], m.formatEndsAt) ||
          !ParseNumber(w[3], m.formatRemainingMs))
        return fail(where + ": bad background format");
      m.backgroundFormat = static_cast<TBackgroundFormat>(state);
      sawBackgroundFormat = true;
    } else if (w[0] == "session" && (w.size() == 2 || (w.size() == 4 && w[2] == "at-once")) &&
               (w[1] == "open" || w[1] == "closed")) {
      TSession s;
      s.closed = w[1] == "closed";
      if (w.size() == 4) {
        s.atOnce = true;
        // The pause may be at most 750.
        if (!ParseNumber(w[3], s.firstPause) || s.firstPause > 750)
          return fail(where + ": bad pause before the session's first track");
      }
      m.sessions.push_back(s);
    } else if (w[0] == "cd-text" && w.size() == 2) {
      const std::string_view hex = w[1];
      // 36 hex digits make one 18-byte pack; this also keeps the length even, so the pair loop
      // never reads past the word.
      if (hex.size() % 36 != 0) return fail(where + ": CD-Text of partial packs");
      auto digit = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
      };
      m.cdText.clear();
      for (size_t i = 0; i < hex.size(); i += 2) {
        const int hi = digit(hex[i]), lo = digit(hex[i + 1]);
        if (hi < 0 || lo < 0) return fail(where + ": bad CD-Text");
        m.cdText.push_back(static_cast<uint8_t>(hi << 4 | lo));
      }
    } else if (w[0] == "track" && (w.size() == 7 || w.size() == 8) && !m.sessions.empty()) {
      // The eighth field (the pre-gap) is missing in files of earlier versions.
      uint32_t f[7] = {};
      for (size_t i = 0; i + 1 < w.size(); ++i)
        if (!ParseNumber(w[i + 1], f[i])) return fail(where + ": bad track");
      TTrack t;
      t.start = f[0];
      t.recorded = f[1];
      t.reserved = f[2];
      t.closed = f[3] != 0;
      t.audio = f[4] != 0;
      t.trackMode = static_cast<uint8_t>(f[5] & 0x0F);
      t.pregap = f[6];
      if (t.pregap > t.recorded) return fail(where + ": pre-gap past the recorded blocks");
      // Checked against the capacity read so far, so the capacity line must come before the track
      // lines, as Serialize writes it.
      if (uint64_t{t.start} + t.Size() > m.capacity) return fail(where + ": track past capacity");
      m.sessions.back().tracks.push_back(t);
    } else {
      return fail(where + ": not understood");
    }
  }
  if (!sawHeader || !sawKind) return fail("incomplete state file");
  // These checks run once the whole file is read, so line order does not matter for them.
  if (m.recordedEnd > m.capacity) return fail("recorded end past capacity");
  if (m.layerZeroBlocks > m.capacity) return fail("layer 0 past capacity");
  // Files of earlier versions know a DVD+RW only as formatted or not.
  if (m.IsPlusRw() && !sawBackgroundFormat)
    m.backgroundFormat = m.formatted ? TBackgroundFormat::Complete : TBackgroundFormat::None;
  // For DVD+RW the formatted flag is derived from the background state and overrides any formatted
  // line.
  if (m.IsPlusRw()) m.formatted = m.backgroundFormat != TBackgroundFormat::None;
  return m;
}

}  // namespace melvaro::vrec
