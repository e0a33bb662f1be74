// CLOSE TRACK/SESSION (MMC-5 6.3) on sequential and overwritable media.
#include "logical_unit.h"
#include "operation_times.h"
#include "platform/byte_order.h"
#include "sense.h"

namespace melvaro::vrec {

namespace {

// The shortest CD track, pre-gap not counted: four seconds (Red Book).
constexpr uint32_t kCdMinimumTrackBlocks = 300;

bool IsDvdPlusR(const TMedium& m) {
  return m.kind == TMediumKind::DvdPlusR || m.kind == TMediumKind::DvdPlusRDl;
}

// The close functions a medium takes:
//   0 stop a DVD+RW background format, 3 complete it;
//   1 close a track; 2 close the session (DVD+RW: compatible close);
//   5 finalize (DVD+R DL: with minimal radius), 6 finalize DVD±R and BD-R; a DVD+R DL
//     drive insists on 5.
bool TakesCloseFunction(const TMedium& m, uint8_t function) {
  switch (function) {
    case 0:
    case 3:
      return m.IsPlusRw();
    case 1:
    case 2:
      return true;
    case 5:
      return m.IsSequential() && !m.Info().cd && !m.IsBd();
    case 6:
      return m.IsSequential() && !m.Info().cd && m.kind != TMediumKind::DvdPlusRDl;
    default:
      return false;
  }
}

bool ShortCdTrack(const TTrack& t) {
  return t.Size() - t.pregap < kCdMinimumTrackBlocks;
}

}  // namespace

TCommandResult TLogicalUnit::CloseTrackSession(const uint8_t* cdb) {
  if (auto r = NotReady()) return *r;
  TMedium& m = *store_->Medium();
  const bool immediate = cdb[1] & 0x01;
  const uint8_t function = cdb[2] & 0x07;
  const uint32_t number = GetBe16(cdb + 4);
  if (!WritesMedium(m)) return Fail(kIllegalRequest, 0x30, 0x05);
  if (!TakesCloseFunction(m, function)) return FailCdbField(2, 2);
  if (function == 1 && m.Info().cd && !config_.cdCloseTrack)
    return Fail(kIllegalRequest, 0x2C, 0x00);  // command sequence error
  if (const auto& e = store_->Faults().closeError; e && (*e == 0 || *e == function))
    return Fail(kMediumError, 0x72, 0x00);
  if (TestWriteOn()) {
    simNext_.reset();
    return Good();
  }
  if (dirty_) SaveNow();
  return m.IsOverwrite() ? CloseOverwrite(m, function, immediate)
                         : CloseSequential(m, function, number, immediate);
}

// Function 1 closes the track `number` (the invisible track and closed tracks need
// nothing); 2 closes the session, which then ends the disc unless the multisession
// field of the write parameters is 11b (DVD+R and BD-R sessions always leave the disc
// appendable); 5 and 6 finalize. A session closes only when its tracks are: an open
// variable track fails with 72h/03h, a reserved track not written to its end with
// 72h/04h, and on CD a track shorter than four seconds with 72h/03h.
TCommandResult TLogicalUnit::CloseSequential(TMedium& m, uint8_t function, uint32_t number,
                                             bool immediate) {
  const bool cd = m.Info().cd;
  const bool plus = IsDvdPlusR(m);
  const bool bd = m.IsBdR();
  if (function == 1) {
    const auto tracks = static_cast<uint32_t>(m.RecordedTracks());
    if (number == 0 || number > tracks + 1) return FailCdbField(4, 7);
    if (number > tracks) return Good();
    TTrack& t = const_cast<TTrack&>(*m.Track(static_cast<int>(number))->track);
    if (t.closed || m.complete || (!t.recorded && !t.reserved)) return Good();
    if (cd && ShortCdTrack(t)) return Fail(kIllegalRequest, 0x72, 0x03);
    t.closed = true;
    SaveNow();
    return OccupyFor(cd     ? 0
                     : bd   ? seconds::kBdRCloseTrack
                     : plus ? seconds::kDvdPlusCloseTrack
                            : seconds::kDvdMinusCloseTrack,
                     0x07, immediate);
  }
  if (m.complete) return Fail(kIllegalRequest, 0x2C, 0x00);
  if (function == 2 && !m.HasOpenSession()) return Good();  // nothing since the last close
  if (m.HasOpenSession()) {
    TSession& open = m.sessions.back();
    for (const TTrack& t : open.tracks) {
      if (t.reserved && !t.closed && !t.Full()) return Fail(kIllegalRequest, 0x72, 0x04);
      if (!t.reserved && !t.closed) return Fail(kIllegalRequest, 0x72, 0x03);
      if (cd && ShortCdTrack(t)) return Fail(kIllegalRequest, 0x72, 0x03);
    }
    for (TTrack& t : open.tracks) t.closed = true;
    if (open.tracks.empty())
      m.sessions.pop_back();
    else
      open.closed = true;
  }
  // A BD-R, as a DVD+R, takes no write parameters: its sessions leave it appendable.
  const bool closesDisc = function != 2 || (!plus && !bd && (page05_[3] >> 6) != 3);
  if (closesDisc) m.complete = true;
  SaveNow();
  double takes;
  if (bd)
    takes = closesDisc ? seconds::kBdRFinalize : seconds::kBdRCloseSession;
  else if (cd)
    takes = closesDisc ? seconds::kCdCloseDisc : seconds::kCdCloseSession;
  else if (!plus)
    takes = closesDisc ? seconds::kDvdMinusCloseDisc : seconds::kDvdMinusCloseSession;
  else if (function == 2)
    takes = seconds::kDvdPlusCloseSession;
  else
    takes =
        m.kind == TMediumKind::DvdPlusRDl ? seconds::kDvdPlusDlFinalize : seconds::kDvdPlusFinalize;
  return OccupyFor(takes, 0x07, immediate);
}

// DVD-RAM and restricted-overwrite DVD-RW have nothing to close but the DVD-RW's
// session, whose lead-out takes its time. A DVD+RW's closes act on its background
// format (MMC-5 6.3): 0 stops it, 2 stops it after a lead-out that makes the disc
// readable elsewhere, 3 completes it, taking the time it still needs.
TCommandResult TLogicalUnit::CloseOverwrite(TMedium& m, uint8_t function, bool immediate) {
  if (!m.IsPlusRw()) {
    const bool session = function == 2 && m.kind == TMediumKind::DvdRwRo;
    return OccupyFor(session ? seconds::kRestrictedOverwriteCloseSession : 0, 0x07, immediate);
  }
  const int64_t now = WallClockMs();
  const bool running = m.backgroundFormat == TBackgroundFormat::Running;
  if (function == 1) return Good();
  if (function != 0 && m.backgroundFormat == TBackgroundFormat::None)
    return Fail(kIllegalRequest, 0x2C, 0x00);
  if (function == 3) {
    const uint32_t ms = m.BackgroundFormatRemainingMs(now);
    m.CompleteBackgroundFormat();
    SaveNow();
    return Occupy(ms, 0x07, immediate);
  }
  if (!running) return Good();
  m.StopBackgroundFormat(now);
  SaveNow();
  return OccupyFor(
      function == 0 ? seconds::kDvdPlusRwStopFormat : seconds::kDvdPlusRwCompatibleClose, 0x07,
      immediate);
}

}  // namespace melvaro::vrec
