// Command dispatch, the shared conditions (no medium, becoming ready, busy), the unit's
// own commands (TEST UNIT READY, REQUEST SENSE, INQUIRY, START STOP UNIT, PREVENT ALLOW
// MEDIUM REMOVAL, RESERVE (6) and RELEASE (6)) and the drive buffer model.
#include "logical_unit.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <thread>

#include "cdb_fields.h"
#include "platform/byte_order.h"
#include "sense.h"

namespace melvaro::vrec {

namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// Commands answered while an immediate operation runs or the unit becomes ready.
bool AllowedWhileBusy(uint8_t op) {
  // 03h REQUEST SENSE, 12h INQUIRY, 46h GET CONFIGURATION, 5Ah MODE SENSE and 5Ch READ BUFFER
  // CAPACITY are among the codes let through.
  return op == 0x03 || op == 0x12 || op == 0x46 || op == 0x5A || op == 0x5C || op == 0x4A;
}

// Commands that do not report a pending unit attention (SPC-3 5.6, MMC-5 4.1.6.1).
bool SkipsUnitAttention(uint8_t op) {
  return op == 0x03 || op == 0x12 || op == 0x46 || op == 0x4A;
}

// Commands answered while another initiator holds the unit reserved (SPC-2 5.5.1).
bool AllowedWhileReserved(uint8_t op) {
  // 17h is RELEASE (6), so an initiator that holds no reservation can still send it; Release only
  // drops this unit's own claim.
  return op == 0x03 || op == 0x12 || op == 0x17;
}

// The field is space-filled first, then at most `width` bytes are copied, so longer text is cut,
// e.g. a 20-character product keeps its first 16.
void PutPadded(uint8_t* out, const std::string& text, size_t width) {
  std::memset(out, ' ', width);
  std::memcpy(out, text.data(), std::min(width, text.size()));
}

}  // namespace

// Write parameters after power-on: track-at-once, data mode 1, multisession off, audio
// pause 150.
std::array<uint8_t, 52> TLogicalUnit::DefaultWriteParameters() {
  // p[1] is the page length 32h (50), which with the two header bytes makes the 52-byte array.
  std::array<uint8_t, 52> p{};
  p[0] = 0x05;
  p[1] = 0x32;
  p[2] = 0x01;
  p[3] = 0x04;
  p[4] = 0x08;
  p[15] = 0x96;
  return p;
}

// The count is the smallest of the buffer length, the allocation length and the answer size. It is
// returned as the transferred total.
uint32_t TLogicalUnit::CopyAnswer(uint8_t* data, uint32_t length, uint32_t allocation,
                                  const std::vector<uint8_t>& bytes) {
  const uint32_t n = std::min<uint32_t>({length, allocation, static_cast<uint32_t>(bytes.size())});
  if (n) std::memcpy(data, bytes.data(), n);
  return n;
}

// The store is refreshed first, so faults from drives.ini are added to those already stored. They
// are saved only when ApplyAll accepts every setting. bufferTime_ starts now, so the first drain
// is measured from construction.
TLogicalUnit::TLogicalUnit(TDriveConfig config, std::unique_ptr<TDriveStore> store)
    : config_(std::move(config)), store_(std::move(store)), page05_(DefaultWriteParameters()) {
  store_->Refresh(&storeError_);
  if (!config_.faults.empty()) {
    std::string error;
    if (store_->Faults().ApplyAll(config_.faults, &error)) store_->SaveFaults(&error);
  }
  lastSave_ = bufferTime_ = Clock::now();
}

// Unsaved medium state is written out before the lock descriptor is closed.
TLogicalUnit::~TLogicalUnit() {
  if (dirty_) SaveNow();
  if (lockFd_ >= 0) close(lockFd_);
}

// Holding our own reservation means no one else holds one. Otherwise the lock file is opened once,
// kept in lockFd_, and asked whether another holder claims it. A failed open counts as not
// reserved.
bool TLogicalUnit::ReservedElsewhere() {
  if (reservation_) return false;
  if (lockFd_ < 0) lockFd_ = open(store_->LockPath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  return lockFd_ >= 0 && TDeviceClaim::Claimed(store_->LockPath(), lockFd_);
}

// RESERVE (6): the whole unit for this initiator, until RELEASE or its end.
TCommandResult TLogicalUnit::Reserve() {
  // A repeated RESERVE from this unit is GOOD. Another holder gives status 18h (RESERVATION
  // CONFLICT) with no sense, and any other claim failure gives HARDWARE ERROR 44h/00h.
  if (reservation_) return Good();
  TDeviceClaim::TResult result;
  reservation_ = TDeviceClaim::ClaimFile(store_->LockPath(), result);
  if (result == TDeviceClaim::TResult::InUse) {
    TCommandResult r;
    r.status = 0x18;
    return r;
  }
  if (!reservation_) return Fail(kHardwareError, 0x44, 0x00);
  return Good();
}

// RELEASE (6): GOOD also when this initiator holds no reservation.
TCommandResult TLogicalUnit::Release() {
  reservation_.reset();
  return Good();
}

TCommandResult TLogicalUnit::Good(uint32_t transferred) const {
  TCommandResult r;
  r.transferred = transferred;
  return r;
}

TCommandResult TLogicalUnit::Fail(uint8_t key, uint8_t asc, uint8_t ascq) const {
  TCommandResult r;
  r.status = 0x02;
  r.sense = FixedSense(key, asc, ascq);
  return r;
}

// The sense-key specific bytes point at the bad field. Byte 15 carries SKSV, C/D (the field is in
// the CDB), BPV and the bit number, and bytes 16–17 carry the byte number. For example, INQUIRY
// with EVPD set reports byte 1, bit 0.
TCommandResult TLogicalUnit::FailCdbField(uint8_t byte, uint8_t bit) const {
  TCommandResult r = Fail(kIllegalRequest, 0x24, 0x00);
  r.sense[15] = static_cast<uint8_t>(0x80 | 0x40 | 0x08 | bit);  // SKSV, C/D, BPV
  PutBe16(&r.sense[16], byte);
  return r;
}

bool TLogicalUnit::Busy() const {
  return Clock::now() < busyUntil_;
}

// busyStart_ is kept so that CurrentConditionSense can report progress through the operation.
void TLogicalUnit::StartOperation(uint32_t ms, uint8_t ascq) {
  busyStart_ = Clock::now();
  busyUntil_ = busyStart_ + milliseconds(ms);
  busyAscq_ = ascq;
}

// When immediate, GOOD comes back at once and the unit stays busy for ms with NOT READY 04h/ascq.
// Otherwise the command itself takes ms before answering GOOD.
TCommandResult TLogicalUnit::Occupy(uint32_t ms, uint8_t ascq, bool immediate) {
  if (immediate)
    StartOperation(ms, ascq);
  else if (ms)
    std::this_thread::sleep_for(milliseconds(ms));
  return Good();
}

// Wall-clock time, unlike the steady clock used for busy and ready; only background-format timing
// on the medium gets it.
int64_t TLogicalUnit::WallClockMs() {
  return std::chrono::duration_cast<milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// State is saved at once whenever SettleBackgroundFormat returns true.
void TLogicalUnit::SettleMedium() {
  TMedium* m = store_->Medium();
  if (m && m->SettleBackgroundFormat(WallClockMs())) SaveNow();
}

// Test write is bit 4 of write-parameters byte 2. With a medium loaded it counts only if the
// medium simulates; with none, the bit alone decides.
bool TLogicalUnit::TestWriteOn() const {
  const TMedium* m = store_->Medium();
  return (page05_[2] & 0x10) && (!m || m->Simulates());
}

// Every drive reads CD media. DVD media need a DVD read bit in capabilities byte 0, and BD media
// need a BD feature.
bool TLogicalUnit::ReadsMedium(const TMedium& m) const {
  if (m.IsBd()) return config_.ReadsBd();
  return m.Info().cd || config_.ReadsDvd();
}

// Each kind checks the write bit or feature byte a real drive reports. For example, the default
// drive (capabilities[1] 0x37) writes DVD-R through bit 10h and DVD+R through bit 0 of feature
// 002Ah (01). Kinds without a case are never written.
bool TLogicalUnit::WritesMedium(const TMedium& m) const {
  const uint8_t w = config_.capabilities[1];
  auto bit0 = [](const std::optional<uint8_t>& f) { return f && (*f & 0x01); };
  switch (m.kind) {
    case TMediumKind::CdR:
      return w & 0x01;
    case TMediumKind::CdRw:
      return w & 0x02;
    case TMediumKind::DvdR:
    case TMediumKind::DvdRwSeq:
    case TMediumKind::DvdRwRo:
      return (w & 0x10) || config_.feature002F.has_value();
    case TMediumKind::DvdRDl:  // the RDL bit of the DVD-R/-RW Write feature
      return config_.feature002F && (*config_.feature002F & 0x08);
    case TMediumKind::DvdRam:
      return w & 0x20;
    case TMediumKind::DvdPlusR:
    case TMediumKind::DvdPlusRw:
      return bit0(config_.feature002A);
    case TMediumKind::DvdPlusRDl:
      return bit0(config_.feature003B);
    case TMediumKind::DvdPlusRwDl:
      return bit0(config_.feature003A);
    case TMediumKind::BdR:
    case TMediumKind::BdRDl:
    case TMediumKind::BdRe:
    case TMediumKind::BdReDl:
      return config_.feature0041.has_value();
    default:
      return false;
  }
}

// The condition REQUEST SENSE reports and that medium-access commands fail with.
std::array<uint8_t, 18> TLogicalUnit::CurrentConditionSense() const {
  // Checks run in priority order: open tray, then no medium or the no-medium fault, then becoming
  // ready after a load, then a running operation, then a medium this drive cannot read. NO SENSE
  // is returned when none applies.
  TMedium* m = store_->Medium();
  if (store_->TrayOpen()) return FixedSense(kNotReady, 0x3A, 0x02);
  if (!m || store_->Faults().noMedium) return FixedSense(kNotReady, 0x3A, 0x01);
  const auto now = Clock::now();
  if (now < readyAt_) return FixedSense(kNotReady, 0x04, 0x01);
  if (now < busyUntil_) {
    auto sense = FixedSense(kNotReady, 0x04, busyAscq_);
    // Progress is done/total scaled to 65536 and capped at 65535, e.g. 3 s into a 12 s format
    // gives 16384.
    const double total = std::chrono::duration<double>(busyUntil_ - busyStart_).count();
    const double done = std::chrono::duration<double>(now - busyStart_).count();
    const uint32_t progress =
        total > 0 ? std::min<uint32_t>(65535, static_cast<uint32_t>(done / total * 65536)) : 0;
    sense[15] = 0x80;  // SKSV: progress indication
    PutBe16(&sense[16], progress);
    return sense;
  }
  if (!ReadsMedium(*m)) return FixedSense(kNotReady, 0x30, 0x00);
  return FixedSense(kNoSense, 0, 0);
}

// Any sense key but NO SENSE becomes status 02h (CHECK CONDITION) carrying that sense.
std::optional<TCommandResult> TLogicalUnit::NotReady() const {
  const auto sense = CurrentConditionSense();
  if ((sense[2] & 0x0F) == kNoSense) return std::nullopt;
  TCommandResult r;
  r.status = 0x02;
  r.sense = sense;
  return r;
}

// Saves are throttled: a change saves at once only if the last save is more than 500 ms old.
// Otherwise dirty_ waits for a later MarkDirty, an eject or the destructor.
void TLogicalUnit::MarkDirty() {
  dirty_ = true;
  if (Clock::now() - lastSave_ > milliseconds(500)) SaveNow();
}

// Save errors are dropped, and dirty_ clears either way.
void TLogicalUnit::SaveNow() {
  std::string error;
  store_->SaveState(&error);
  dirty_ = false;
  lastSave_ = Clock::now();
}

void TLogicalUnit::SaveFaults() {
  std::string error;
  store_->SaveFaults(&error);
}

// The checks run in a fixed order: CDB length, reservation, store refresh, a gone drive, a pending
// unit attention (reported once, then cleared), reserved CDB bits, settling the medium, and
// finally the busy and not-ready gates before dispatch.
TCommandResult TLogicalUnit::Execute(const uint8_t* cdb, size_t cdbLength, TDataDirection direction,
                                     uint8_t* data, uint32_t length) {
  std::lock_guard<std::mutex> hold(lock_);
  if (cdbLength < 6) return Fail(kIllegalRequest, 0x20, 0x00);
  const uint8_t op = cdb[0];
  // A CDB shorter than its group needs, e.g. 6 bytes of a 28h READ (10), fails with 20h/00h rather
  // than reading past the end.
  if (cdbLength < CdbLength(op)) return Fail(kIllegalRequest, 0x20, 0x00);
  // A null buffer counts as no data. Data-in buffers are zeroed first, so any bytes a command
  // leaves unwritten reach the host as zeros.
  if (!data) length = 0;
  if (direction == TDataDirection::In && length) std::memset(data, 0, length);

  if (!AllowedWhileReserved(op) && ReservedElsewhere()) {
    TCommandResult r;
    r.status = 0x18;  // RESERVATION CONFLICT
    return r;
  }
  store_->Refresh(&storeError_);
  TFaults& faults = store_->Faults();
  // A gone drive gives no SCSI answer at all; the caller sees r.gone instead.
  if (faults.gone) {
    TCommandResult r;
    r.gone = true;
    return r;
  }
  // This check comes before the reserved-bit check, so a pending unit attention is reported even
  // for a malformed CDB, and it is cleared as it is reported.
  if (faults.unitAttention == TUnitAttention::Pending && !SkipsUnitAttention(op)) {
    faults.unitAttention = TUnitAttention::Off;
    SaveFaults();
    return Fail(kUnitAttention, 0x28, 0x00);
  }
  if (const auto field = ReservedCdbBit(cdb)) return FailCdbField(field->byte, field->bit);
  SettleMedium();
  // Some drives answer TEST UNIT READY with GOOD while an immediate close, blank or
  // format runs (not while they flush their buffer).
  if (op == 0x00 && config_.turGoodWhileBusy && Busy() && busyAscq_ != 0x08 &&
      Clock::now() >= readyAt_ && store_->Medium() && !store_->TrayOpen() &&
      !store_->Faults().noMedium)
    return Good();
  // While busy or becoming ready, most commands fail with the current NOT READY sense. With no
  // medium or an open tray they go on to their handlers instead.
  if ((Busy() || Clock::now() < readyAt_) && !AllowedWhileBusy(op) && store_->Medium() &&
      !store_->TrayOpen()) {
    if (auto r = NotReady()) return *r;
  }

  switch (op) {
    case 0x00:
      return TestUnitReady();
    case 0x01:
      return TestUnitReady();  // REZERO UNIT: nothing to seek
    case 0x03:
      return RequestSense(cdb, data, length);
    case 0x04:
      return FormatUnit(cdb, data, length);
    case 0x12:
      return Inquiry(cdb, data, length);
    case 0x16:
      return Reserve();
    case 0x17:
      return Release();
    case 0x1B:
      return StartStopUnit(cdb);
    case 0x1E:
      return PreventAllow(cdb);
    case 0x23:
      return ReadFormatCapacities(cdb, data, length);
    case 0x25:
      return ReadCapacity(data, length);
    case 0x28:
      return Read10(cdb, data, length);
    case 0x2A:
      return Write10(cdb, data, length);
    case 0x35:
      return SynchronizeCache(cdb);
    case 0x43:
      return ReadToc(cdb, data, length);
    case 0x46:
      return GetConfiguration(cdb, data, length);
    case 0x51:
      return ReadDiscInformation(cdb, data, length);
    case 0x52:
      return ReadTrackInformation(cdb, data, length);
    case 0x53:
      return ReserveTrack(cdb);
    case 0x54:
      return SendOpc();
    case 0x55:
      return ModeSelect(cdb, data, length);
    case 0x5A:
      return ModeSense(cdb, data, length);
    case 0x5B:
      return CloseTrackSession(cdb);
    case 0x5C:
      return ReadBufferCapacity(cdb, data, length);
    case 0x5D:
      return SendCueSheet(cdb, data, length);
    case 0xA1:
      return Blank(cdb);
    case 0xAD:
      return ReadDvdStructure(cdb, data, length);
    case 0xB6:
      return SetStreaming(cdb, data, length);
    case 0xBB:
      return SetCdSpeed(cdb);
    case 0xBE:
      return ReadCd(cdb, data, length);
    case 0xBF:
      return SendDvdStructure(cdb, data, length);
    default:
      // Any operation code without a case fails as 20h/00h.
      return Fail(kIllegalRequest, 0x20, 0x00);
  }
}

TCommandResult TLogicalUnit::TestUnitReady() {
  if (auto r = NotReady()) return *r;
  return Good();
}

// The current condition is reported without clearing it, cut to the allocation length in byte 4,
// e.g. an allocation of 8 returns the first 8 of 18 bytes.
TCommandResult TLogicalUnit::RequestSense(const uint8_t* cdb, uint8_t* data, uint32_t length) {
  const auto sense = CurrentConditionSense();
  const uint32_t n = std::min<uint32_t>({cdb[4], length, static_cast<uint32_t>(sense.size())});
  if (n) std::memcpy(data, sense.data(), n);
  return Good(n);
}

// Standard INQUIRY data (SPC-3 6.4.2): a removable CD/DVD device, SPC-3, 36 bytes.
TCommandResult TLogicalUnit::Inquiry(const uint8_t* cdb, uint8_t* data, uint32_t length) {
  if (cdb[1] & 0x01) return FailCdbField(1, 0);  // no vital product data
  if (cdb[2]) return FailCdbField(2, 7);         // a page code needs EVPD
  uint8_t answer[36] = {};
  answer[0] = 0x05;  // peripheral device type: CD/DVD
  answer[1] = 0x80;  // removable medium
  answer[2] = 0x05;  // SPC-3
  answer[3] = 0x02;  // response data format
  // The additional length counts the bytes after byte 4, i.e. 31.
  answer[4] = sizeof answer - 5;
  PutPadded(answer + 8, config_.vendor, 8);
  PutPadded(answer + 16, config_.product, 16);
  PutPadded(answer + 32, config_.revision, 4);
  // The allocation length is the 16-bit field at bytes 3–4.
  const uint32_t allocation = GetBe16(cdb + 3);
  const uint32_t n = std::min<uint32_t>({allocation, length, sizeof answer});
  if (n) std::memcpy(data, answer, n);
  return Good(n);
}

// Only LoEj acts. With Start it closes the tray, and without Start it opens it. An eject while
// removal is prevented fails with 53h/02h.
TCommandResult TLogicalUnit::StartStopUnit(const uint8_t* cdb) {
  const bool loadEject = cdb[4] & 0x02;
  const bool start = cdb[4] & 0x01;
  if (!loadEject) return Good();  // spindle start/stop: nothing to model
  std::string error;
  if (!start) {
    if (preventRemoval_) return Fail(kIllegalRequest, 0x53, 0x02);
    // A DVD+RW leaves with its background format stopped (MMC-5 4.5.3).
    if (TMedium* m = store_->Medium()) m->StopBackgroundFormat(WallClockMs());
    // Unsaved state goes out before the tray opens.
    if (dirty_) SaveNow();
    store_->SetTrayOpen(true);
    simNext_.reset();
    atOnce_.reset();
    store_->SaveState(&error);
    return Good();
  }
  // Closing a tray that is already closed changes nothing: no ready delay and no unit attention.
  if (!store_->TrayOpen()) return Good();
  store_->SetTrayOpen(false);
  store_->SaveState(&error);
  if (store_->Medium()) {
    // The ready delay and the armed unit attention apply only when a medium is present. An armed
    // attention becomes pending and is reported by the next command that does not skip it.
    readyAt_ = Clock::now() + milliseconds(config_.readyDelayMs);
    if (store_->Faults().unitAttention == TUnitAttention::Armed) {
      store_->Faults().unitAttention = TUnitAttention::Pending;
      SaveFaults();
    }
  }
  return Good();
}

TCommandResult TLogicalUnit::PreventAllow(const uint8_t* cdb) {
  preventRemoval_ = cdb[4] & 0x01;
  return Good();
}

// Converts kB/s to bytes/s with a 1 kB/s floor, so TakeFromBuffer's wait never divides by zero.
double TLogicalUnit::DrainRate() const {
  const double kbps =
      config_.throughput == TThroughput::Fixed ? config_.throughputKbps : CurrentWriteSpeed();
  return std::max(1.0, kbps) * 1000.0;
}

// The drive buffer fills with written bytes and drains at the recording speed. With a
// limited throughput a write waits for room, which paces the host like a real drive.
void TLogicalUnit::TakeFromBuffer(uint64_t bytes) {
  // For example, a 2048 kB buffer (2097152 bytes) holding 2080000 bytes and draining at 1385000
  // bytes/s makes a 65536-byte write wait 48384 / 1385000 s, about 35 ms, when throughput is
  // limited.
  const double size = config_.bufferKb * 1024.0;
  const double rate = DrainRate();
  auto drain = [&] {
    const auto now = Clock::now();
    bufferFill_ = std::max(
        0.0, bufferFill_ - std::chrono::duration<double>(now - bufferTime_).count() * rate);
    bufferTime_ = now;
  };
  drain();
  if (config_.throughput != TThroughput::Unlimited && bufferFill_ + bytes > size) {
    const double wait = (bufferFill_ + bytes - size) / rate;
    std::this_thread::sleep_for(std::chrono::duration<double>(wait));
    drain();
  }
  // Fill is capped at the buffer size, so with unlimited throughput the buffer reads as full but
  // never overflows.
  bufferFill_ = std::min(size, bufferFill_ + static_cast<double>(bytes));
}

}  // namespace melvaro::vrec
