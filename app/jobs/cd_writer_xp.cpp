/*
 * Wraps the engine's audio CD writer and a drive object of its own as one component, with Qt
 * strings and sender pointers on its side. The constructor builds the drive object first and the
 * writer on top of it, routes every writer event to the matching public handler, then scans for
 * drives. Refresh fills the drive list, and SelectDrive points the shared drive object at one
 * entry; the disc and speed members act on that drive only while one is selected. Most of them
 * also refuse while a write is running.
 */
#include "jobs/cd_writer_xp.h"

#include <algorithm>

#include "platform/qt_dispatcher.h"

namespace melvaro {

namespace {

// Converts a fixed-width INQUIRY field byte for byte as Latin-1 and drops the space padding around
// it.
QString Trimmed(const uint8_t* bytes, size_t length) {
  return QString::fromLatin1(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(length))
      .trimmed();
}

// kB/s in CD speed steps of 176.4 kB/s, halves to even.
int64_t SpeedSteps(int64_t kBps) {
  // Works in tenths so that integer division can stand for the 176.4 step. For example, 1000 kB/s
  // gives q 5 and r 1180; 2r exceeds 1764, so the result is 6.
  const int64_t n = kBps * 10, d = 1764;
  int64_t q = n / d;
  const int64_t r = n % d;
  // An exact half rounds to the even step: 441 kB/s gives q 2, r 882 and stays at 2, while 1323
  // kB/s gives q 7, r 882 and becomes 8.
  if (2 * r > d || (2 * r == d && (q & 1))) ++q;
  return q;
}

}  // namespace

// device_ is declared before writer_, so it exists when the writer takes a reference to it.
TCDWriterXP::TCDWriterXP(TTransport& transport, TClock& clock, TDispatcher* dispatcher)
    : device_(std::make_unique<TSCSIDevice>(transport, clock)),
      writer_(std::make_unique<audiocd::TAudioCdWriter>(*device_)),
      dispatcher_(dispatcher) {
  // The bridges are bound before any write can start, so no writer event finds its bridge unset.
  BindEvents();
  Refresh();
}

TCDWriterXP::~TCDWriterXP() {
  // The writer's thread may still hand events over: they must find this object whole.
  writer_->CancelWriting();
  // Joins the writer's thread after cancelling, so no bridge runs after the members are gone.
  writer_->Wait();
}

void TCDWriterXP::BindEvents() {
  using audiocd::TAudioCdWriter;
  TAudioCdWriter& w = *writer_;
  // Each bridge tests the public handler only when the event fires, so a handler set or cleared
  // later still takes effect. The bridge passes this object as the sender and turns engine strings
  // into QString.
  w.OnWriteModeNote = [this](TAudioCdWriter*, const std::string& text) {
    if (OnWriteModeNote) OnWriteModeNote(this, QString::fromStdString(text));
  };
  w.OnClosingDisc = [this](TAudioCdWriter*) {
    if (OnClosingDisc) OnClosingDisc(this);
  };
  w.OnClosingSession = [this](TAudioCdWriter*) {
    if (OnClosingSession) OnClosingSession(this);
  };
  w.OnWritingCancelled = [this](TAudioCdWriter*) {
    if (OnWritingCancelled) OnWritingCancelled(this);
  };
  w.OnWritingComplete = [this](TAudioCdWriter*) {
    if (OnWritingComplete) OnWritingComplete(this);
  };
  w.OnPreparingToWrite = [this](TAudioCdWriter*) {
    if (OnPreparingToWrite) OnPreparingToWrite(this);
  };
  w.OnTrackWriteStart = [this](TAudioCdWriter*, int16_t track, int32_t blocks) {
    if (OnTrackWriteStart) OnTrackWriteStart(this, track, blocks);
  };
  w.OnTrackWriteStatus = [this](TAudioCdWriter*, int16_t track, int32_t written, int16_t used) {
    if (OnTrackWriteStatus) OnTrackWriteStatus(this, track, written, used);
  };
  w.OnWriteError = [this](TAudioCdWriter*, int writeError, int deviceError) {
    if (OnWriteError) OnWriteError(this, writeError, deviceError);
  };
  w.OnClosingTrack = [this](TAudioCdWriter*, int16_t track) {
    if (OnClosingTrack) OnClosingTrack(this, track);
  };
  w.OnReadBufferStatus = [this](TAudioCdWriter*, int16_t used) {
    if (OnReadBufferStatus) OnReadBufferStatus(this, used);
  };
  w.OnCachingTrack = [this](TAudioCdWriter*, int16_t track, int32_t blocks) {
    if (OnCachingTrack) OnCachingTrack(this, track, blocks);
  };
  w.OnCachingTrackStatus = [this](TAudioCdWriter*, int32_t cached) {
    if (OnCachingTrackStatus) OnCachingTrackStatus(this, cached);
  };
  w.OnTrackPadded = [this](TAudioCdWriter*, int16_t track, int32_t blocks) {
    if (OnTrackPadded) OnTrackPadded(this, track, blocks);
  };
  w.OnTrackFileError = [this](TAudioCdWriter*, int fileError, const std::string& name) {
    if (OnTrackFileError) OnTrackFileError(this, fileError, QString::fromStdString(name));
  };
}

void TCDWriterXP::ClearTracks() {
  writer_->ClearTracks();
}

int16_t TCDWriterXP::TrackCount() const {
  return writer_->TrackCount();
}

bool TCDWriterXP::AddAudioTrack(const QString& path, int16_t index) {
  return writer_->AddAudioTrack(path.toStdString(), index);
}

QString TCDWriterXP::LastTrackError() const {
  return QString::fromStdString(writer_->LastTrackError());
}

int32_t TCDWriterXP::TotalBlocks() const {
  // Clamps the writer's unsigned sector count so that a count above INT32_MAX cannot turn
  // negative.
  return static_cast<int32_t>(std::min<uint32_t>(writer_->TotalSectors(), INT32_MAX));
}

bool TCDWriterXP::EnableBurnProof(bool enable) {
  // Only passes the wish to the writer and reports success whether or not the drive supports it.
  writer_->EnableBurnProof(enable);
  return true;
}

bool TCDWriterXP::BurnProofSupported() {
  return Selected() && writer_->BurnProofSupported();
}

// The argument is ignored. The drive must be selected and idle, and it must pass a unit-ready
// test.
int32_t TCDWriterXP::PrepareDrive(int32_t) {
  if (!Selected() || writer_->Writing()) return -1;
  return device_->TestUnitReady(5000) ? 0 : -1;
}

int32_t TCDWriterXP::PrepareWrite() {
  return writer_->TrackCount() ? static_cast<int32_t>(writer_->TotalSectors()) : -1;
}

bool TCDWriterXP::StartWriting() {
  if (!Selected()) return false;
  // The public options are copied into the writer only here, so changes made after a write starts
  // do not reach that write.
  writer_->TestWrite = TestWrite;
  writer_->CloseDisc = CloseDisc;
  writer_->CloseSession = CloseSession;
  writer_->Joliet = Joliet;
  writer_->SessionAtOnce = SessionAtOnce;
  writer_->PauseSectors = PauseSectors;
  writer_->CdText = CdText;
  // Without a dispatcher from the constructor, the writer's events are handed to the main thread.
  writer_->Dispatcher = dispatcher_ ? dispatcher_ : &MainThreadDispatcher();
  return writer_->StartWriting();
}

QString TCDWriterXP::LastStartError() const {
  return QString::fromStdString(writer_->LastStartError());
}

void TCDWriterXP::CancelWriting() {
  writer_->CancelWriting();
}

void TCDWriterXP::Refresh() {
  // The old list and the selection are dropped first, so they are left empty when the transport is
  // not initialised.
  drives_.clear();
  selected_ = -1;
  if (!device_->ASPIInitialized()) return;
  device_->ScanDevices();
  for (const std::string& id : device_->DeviceList()) {
    device_->SelectDevice(id);
    if (device_->HaId() == kNoDrive) continue;
    // Devices that do not answer or cannot write CD-R are skipped, so drive indexes count
    // recorders only.
    if (!(device_->DeviceCapabilities() & TSCSIDevice::capWriteCDR)) continue;
    const auto& inquiry = device_->InquiryData();
    TDrive drive;
    drive.id = id;
    const char letter = device_->DriveLetter();
    // A drive letter outside 'A' to 'Z' is stored as an empty string.
    drive.letter = letter >= 'A' && letter <= 'Z' ? QString(QLatin1Char(letter)) : QString();
    // Standard INQUIRY layout: vendor in bytes 8 to 15, product in 16 to 31, revision in 32 to 35.
    // An empty vendor leaves the name as the product alone.
    const QString vendor = Trimmed(&inquiry[8], 8);
    const QString product = Trimmed(&inquiry[16], 16);
    drive.name = vendor.isEmpty() ? product : vendor + QLatin1Char(' ') + product;
    drive.detail = Trimmed(&inquiry[32], 4);
    drives_.push_back(std::move(drive));
  }
  // Leaves no device selected on the drive object, matching selected_ being -1.
  device_->SelectDevice(std::string());
}

QString TCDWriterXP::DriveLetterAt(int16_t index) const {
  return index >= 0 && index < DriveCount() ? drives_[index].letter : QString();
}

QString TCDWriterXP::DriveNameAt(int16_t index) const {
  return index >= 0 && index < DriveCount() ? drives_[index].name : QString();
}

QString TCDWriterXP::DriveDetailAt(int16_t index) const {
  return index >= 0 && index < DriveCount() ? drives_[index].detail : QString();
}

bool TCDWriterXP::SelectDrive(int16_t index) {
  // While writing, the request is refused and the current selection is kept.
  if (Writing()) return false;
  if (index < 0 || index >= DriveCount()) {
    selected_ = -1;
    return false;
  }
  device_->SelectDevice(drives_[index].id);
  // The entry may have gone since the scan, in which case the selection is cleared.
  selected_ = device_->HaId() == kNoDrive ? -1 : index;
  return Selected();
}

bool TCDWriterXP::EjectDisc() {
  if (!Selected() || Writing()) return false;  // the writer owns the drive meanwhile
  return device_->EjectDisc();
}

bool TCDWriterXP::DiscLoaded() {
  if (!Selected() || Writing() || !device_->TestUnitReady(5000)) return false;
  const uint8_t kind = device_->MediumKind();
  // Media of any other kind count as not loaded, even if the drive is ready.
  if (kind != kKindCdR && kind != kKindCdRw) return false;
  TDisc disc;
  device_->GetDiscInfo(disc);
  return disc.Ready && disc.DiscState != 2;
}

int32_t TCDWriterXP::RecordedSize() {
  if (!Selected() || Writing()) return 0;
  TDisc disc;
  device_->GetDiscInfo(disc);
  if (!disc.Ready || disc.DiscState == 0) return 0;
  // A disc that reports content but no used blocks still gives 1, so the result is 0 only for the
  // cases above.
  return static_cast<int32_t>(
      std::max<uint32_t>(1, std::min<uint32_t>(device_->UsedBlocks(), INT32_MAX)));
}

int16_t TCDWriterXP::GetWriterMaxSpeed() {
  if (!Selected()) return 0;
  return static_cast<int16_t>(std::min<int64_t>(SpeedSteps(device_->MaxWriteSpeed()), INT16_MAX));
}

bool TCDWriterXP::SetWriterSpeed(int16_t speed) {
  if (!Selected() || Writing()) return false;
  // Steps are turned into kB/s and rounded half up: 4 steps gives (7056 + 5) / 10 = 706. A speed
  // of 0 or less, or any result above 0xFFFF, is sent as 0xFFFF, the largest value the 16-bit
  // field holds.
  const int64_t kBps = speed <= 0 ? 0xFFFF : std::min<int64_t>(0xFFFF, (speed * 1764 + 5) / 10);
  device_->SetWriteSpeed(static_cast<uint16_t>(kBps));
  return true;
}

}  // namespace melvaro
