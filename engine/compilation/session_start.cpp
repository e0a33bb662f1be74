// FindSessionStart: the session count and the first block of a session, from the
// drive's answers, checked against the file system they point at.
#include "compilation/session_start.h"

#include <array>
#include <cstring>

#include "drive/messages.h"
#include "drive/scsi_device.h"
#include "platform/byte_order.h"

namespace melvaro {

namespace {

// READ TOC format 1: the first and last complete session, and the first track of the last.
struct TSessionToc {
  bool answered = false;
  uint8_t lastSession = 0;
  uint8_t firstTrackOfLast = 0;
  int32_t start = 0;
};

TSessionToc ReadSessionToc(TSCSIDevice& d) {
  TSessionToc toc;
  std::array<uint8_t, 12> answer{};
  if (!d.ReadTOC(1, answer.data(), 0, false, 0, static_cast<int>(answer.size()))) return toc;
  toc.answered = true;
  toc.lastSession = answer[3];
  toc.firstTrackOfLast = answer[6];
  toc.start = static_cast<int32_t>(GetBe32(&answer[8]));
  return toc;
}

// The start field of the track information last read, signed (MMC-5 6.27.3).
int32_t TrackStart(TSCSIDevice& d) {
  int32_t block;
  std::memcpy(&block, &d.TrackInfo()[8], 4);
  return block;
}

}  // namespace

bool HoldsVolume(TSCSIDevice& d, uint32_t start) {
  for (uint32_t block = start + 16; block <= start + 36; ++block) {
    uint8_t descriptor[2048] = {};
    if (!d.ReadSectors(block, 1, 2048, descriptor)) return false;
    if (std::memcmp(descriptor + 1, "CD001", 5) != 0) return false;
    if (descriptor[0] == 1) return true;
    if (descriptor[0] == 255) return false;
  }
  return false;
}

int FindSessionStartAnswers(TSCSIDevice& d, uint8_t wanted, uint8_t& session,
                            std::vector<TStartAnswer>& answers,
                            const std::function<void(const std::string&)>& report) {
  answers.clear();
  auto say = [&](const std::string& text) {
    if (report) report(">>> " + text);
  };
  int count = d.SessionCount();
  // A disc information answer of an empty disc has a length; a refused command none.
  const bool discInformation = d.DiscInformation()[0] != 0 || d.DiscInformation()[1] != 0;
  TSessionToc toc;
  bool tocAsked = false;
  if (count == 0 && !discInformation) {
    toc = ReadSessionToc(d);
    tocAsked = true;
    if (toc.answered && toc.lastSession > 0) {
      count = toc.lastSession;
      say(msg::FormatText(msg::kSessionCountFrom, {std::to_string(count), "READ TOC FORMAT 1"}));
    } else if (!toc.answered && d.TestUnitReady(5000)) {
      count = 1;
      say(msg::FormatText(msg::kSessionCountFrom, {"1", "TEST UNIT READY"}));
    }
  }
  if (count == 0) return 0;
  session = wanted;
  if (session == 255 || session > count) session = static_cast<uint8_t>(count);
  if (session == 0) return 0;

  auto add = [&](int32_t block, const char* source) {
    if (block < 0) {
      say(msg::Format(msg::kNegativeAddress, "TRACK START FROM " + std::string(source), block));
      block = 0;
    }
    answers.push_back({static_cast<uint32_t>(block), source});
  };
  // Asked by its session number, the drive names the session's first track, wherever
  // the earlier sessions' tracks put it; the answer must be for that session.
  int firstTrack = session;
  if (d.ReadSessionTrackInformation(session) && d.TrackInfo()[3] == session) {
    firstTrack = d.TrackInfo()[2] | d.TrackInfo()[32] << 8;
    add(TrackStart(d), "READ TRACK INFORMATION");
  } else if (d.ReadTrackInformation(session)) {
    // Drives that refuse that form: the session's number taken as a track number, right
    // where every session holds one track.
    add(TrackStart(d), "READ TRACK INFORMATION");
  }
  if (!tocAsked) toc = ReadSessionToc(d);
  if (toc.answered && toc.lastSession == session && toc.firstTrackOfLast != 0) {
    firstTrack = toc.firstTrackOfLast;
    add(toc.start, "READ TOC FORMAT 1");
  }
  if (firstTrack > 0 && firstTrack < 0xAA) {
    std::array<uint8_t, 12> tracks{};
    if (d.ReadTOC(0, tracks.data(), 0, false, static_cast<uint8_t>(firstTrack),
                  static_cast<int>(tracks.size())) &&
        tracks[6] == firstTrack)
      add(static_cast<int32_t>(GetBe32(&tracks[8])), "READ TOC FORMAT 0");
  }
  if (session == 1) add(0, "THE DISC'S FIRST BLOCK");
  return answers.empty() ? -1 : 1;
}

int FindSessionStart(TSCSIDevice& d, uint8_t wanted, TSessionStart& start,
                     const std::function<void(const std::string&)>& report) {
  std::vector<TStartAnswer> answers;
  uint8_t session = 0;
  const int result = FindSessionStartAnswers(d, wanted, session, answers, report);
  if (result == 0) return 0;
  start.session = session;
  if (result < 0) return -1;
  const TStartAnswer* chosen = &answers.front();
  // Answers that disagree are checked against the file system they point at.
  bool disagree = false;
  for (const TStartAnswer& a : answers) disagree = disagree || a.block != answers.front().block;
  for (size_t i = 0; disagree && i < answers.size(); ++i) {
    if (HoldsVolume(d, answers[i].block)) {
      chosen = &answers[i];
      break;
    }
    if (report)
      report(">>> " + msg::FormatText(msg::kNoVolumeAt,
                                      {std::to_string(answers[i].block), answers[i].source}));
  }
  start.block = chosen->block;
  if (report)
    report(">>> " + msg::FormatText(
                        msg::kSessionStartFrom,
                        {std::to_string(session), std::to_string(chosen->block), chosen->source}));
  return 1;
}

}  // namespace melvaro
