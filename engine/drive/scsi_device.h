// TSCSIDevice: the engine's drive object. It stands for one current optical drive,
// issues SCSI commands to it through the process's transport, keeps the text and sense
// data of the last failure and reports through OnDebugMessage.
//
// Every command returns true exactly when its request completed (status 01h), unless
// documented otherwise, and leaves LastErrorText and LastSense describing the failure.
// Commands never retry by themselves.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "aspi_abi.h"
#include "medium_kinds.h"
#include "platform/clock.h"
#include "platform/device_claim.h"
#include "platform/dispatcher.h"
#include "platform/drive_lock.h"
#include "platform/worker.h"
#include "scsi_commands.h"
#include "transport.h"

namespace melvaro {

// A query asked for more than it can express (READ TOC allocation above 255 bytes).
class ERangeError : public std::out_of_range {
 public:
  using std::out_of_range::out_of_range;
};

inline constexpr uint8_t kNoDrive = 0xFE;

class TSCSIDevice {
 public:
  using TOnDebugMsg =
      std::function<void(TSCSIDevice* sender, const std::string& message, uint8_t mType)>;
  using TDeviceChangedEvent = std::function<void(TSCSIDevice* sender)>;
  using TEraseDoneEvent = std::function<void(TSCSIDevice* sender, bool withError)>;

  // DeviceCapabilities flags.
  enum : uint32_t {
    capReadCDR = 1u << 0,
    capReadCDRW = 1u << 1,
    capReadMethod2 = 1u << 2,
    capReadDVDROM = 1u << 3,
    capReadDVDR = 1u << 4,
    capReadDVDRW = 1u << 5,
    capReadDVDRAM = 1u << 6,
    capReadDVDPlusR = 1u << 7,
    capReadDVDPlusRDL = 1u << 8,
    capReadDVDPlusRW = 1u << 9,
    capWriteCDR = 1u << 10,
    capWriteCDRW = 1u << 11,
    capTestWrite = 1u << 12,
    capWriteDVDR = 1u << 13,
    capWriteDVDRW = 1u << 14,
    capWriteDVDRAM = 1u << 15,
    capWriteDVDPlusR = 1u << 16,
    capWriteDVDPlusRDL = 1u << 17,
    capWriteDVDPlusRW = 1u << 18,
    capUnderrunProtection = 1u << 20,
    // Blu-ray: feature 0040h (BD Read) present; feature 0041h (BD Write) present.
    capReadBD = 1u << 21,
    capWriteBDR = 1u << 22,
    capWriteBDRE = 1u << 23,
  };

  // Uses the given transport (the process's by default) and clock. When the transport
  // is already initialised, adapters and drives are scanned at once.
  explicit TSCSIDevice(TTransport& transport = ProcessTransport(), TClock& clock = SystemClock());
  // Waits for a running erase to end.
  virtual ~TSCSIDevice();
  TSCSIDevice(const TSCSIDevice&) = delete;
  TSCSIDevice& operator=(const TSCSIDevice&) = delete;

  // Transport plumbing.
  // Initialises the transport (pass-through first when preferSpti), then inquires
  // adapter 0 and scans the drives. False when no transport could be started, also when
  // the plug-in misses an export.
  bool InitializeASPI(bool preferSpti, const std::string& libraryPath);
  // Asks adapter haId for its adapter count into HostAdapterCount (-1 when the inquiry
  // fails, 7 when it reports 0).
  void HostAdapterInquiry(uint8_t haId);
  // Rebuilds DeviceList: one "H:T:L,X: VENDOR  PRODUCT         REV " line per CD/DVD drive.
  void ScanDevices();
  // The drive letter of the current drive; '\0' when the plug-in cannot tell, '\x7f'
  // when the pass-through table has no such address.
  char DriveLetter();
  // The plug-in's drive number (0 = "A") for an address, 80h when it cannot tell.
  uint8_t GetDiskInfo(uint8_t haId, uint8_t target, uint8_t lun);
  // Executes one request on the current drive (waits at least 10 s for asynchronous
  // completion; a time-out aborts the request and reports "COMMAND TIMEOUT").
  void ExecSCSICommand(TSCSIRequest& request, int timeoutMs);
  bool AbortRequest(TSCSIRequest& request);
  // Makes an address current without asking the drive anything.
  void SetCurrentAddress(uint8_t haId, uint8_t target, uint8_t lun);

  void DoDebugMessage(const std::string& message, uint8_t mType);
  void LockDevice() { lock_.Enter(); }
  TDriveLock& DeviceLock() { return lock_; }
  void UnlockDevice() { lock_.Leave(); }

  // Commands (CDBs and time-outs: scsi_commands.h).
  bool TestUnitReady(int timeoutMs);
  void RezeroUnit();
  bool RequestSense(uint8_t* buffer, uint8_t length);
  bool FormatUnit(uint8_t byte1, const uint8_t* list, uint32_t listLength);
  bool InquiryDevice();  // 128 bytes into InquiryData
  bool EjectMedium(bool eject);
  // Takes the disc out: what the drive holds is written out, removal allowed, the tray
  // opened. The result of the eject.
  bool EjectDisc();
  bool AllowMediumRemoval(bool allow);
  // The raw answer (248 bytes) for the medium layer to interpret.
  bool ReadFormatCapacitiesRaw(uint8_t* answer248);
  bool ReadCapacity(uint32_t& lastBlock, uint32_t& blockLength);
  bool ReadSectors(uint32_t block, uint16_t count, uint32_t bufferLength, uint8_t* buffer);
  // True when the status is 01h or 00h.
  bool WriteSectors(uint32_t block, uint16_t count, uint8_t flags, uint32_t bufferLength,
                    const uint8_t* buffer);
  bool SynchronizeCache(int timeoutMs, bool immed);
  // Throws ERangeError when allocLength is above 255.
  bool ReadTOC(uint8_t format, uint8_t* buffer, uint8_t control, bool msf, uint8_t track,
               int allocLength);
  bool GetConfiguration(uint8_t rt, uint8_t feature, uint8_t allocLength, uint8_t* buffer);
  bool ReadDiscInformation(uint8_t* buffer, uint8_t length);
  // 40 bytes into TrackInfo, multi-byte fields converted to host order; zeros on failure.
  bool ReadTrackInformation(uint8_t track);
  // The same for the first track of a session; a drive may refuse this form.
  bool ReadSessionTrackInformation(uint8_t session);
  bool ReserveTrack(uint32_t blocks);
  // SEND CUE SHEET of `length` bytes (a multiple of 8, below 16 MiB).
  bool SendCueSheet(const uint8_t* sheet, uint32_t length);
  // READ TOC/PMA/ATIP format 5: the CD-Text packs of the lead-in, with the 4-byte header
  // the drive answers with. False (LastErrorText set) when the drive refuses.
  bool ReadCdText(std::vector<uint8_t>& answer);
  bool SendOPCInformation();
  bool ModeSelect(const uint8_t* list, uint8_t length);
  // Zeroes bufSize + 1 bytes of buffer, then copies allocLength bytes of the answer.
  bool ModeSense(uint8_t page, uint8_t* buffer, bool defaults, uint16_t allocLength,
                 size_t bufSize);
  bool CloseSessionCommand(bool closeTrack, bool immed, bool finalize);
  bool CloseTrackSession(bool immed, uint8_t function, uint8_t b3, uint8_t b4, uint8_t b5);
  // The raw 32-byte answer for the write-parameter layer.
  bool ReadBufferCapacityRaw(uint8_t* answer32);
  // BLANK with the immediate bit; true when the status is 01h or 00h.
  bool Blank(uint8_t blankingType);
  bool SetStreaming(const uint8_t* descriptor, uint16_t length);
  bool SetSpeed(uint16_t readSpeed, uint16_t writeSpeed);
  bool ReadDVDStructure(uint8_t format, uint8_t* buffer, uint16_t length);
  bool SendDVDStructure(uint8_t format, const uint8_t* list, uint16_t length);

  // One job per drive across processes (drive_claim.cpp). A job that writes, erases or
  // formats claims the current drive first: a pass-through drive's node is opened with
  // O_EXCL and locked, a plug-in's drive is reserved (RESERVE (6)). False with
  // LastErrorText set when the drive cannot be claimed; DriveInUse() then tells
  // whether another program holds it. True at once while this object holds it.
  bool ClaimDrive();
  void ReleaseDrive();
  bool DriveClaimed() const { return claimed_; }
  // Whether another program holds the current drive for a job (a reading job then does
  // not start), or refused the last claim or command for that reason.
  bool DriveInUse();

  // What the current drive is up to, for telling the user why it takes no job
  // (drive_state.cpp). Asks the drive afresh: TEST UNIT READY, asked again after a unit
  // attention. Never opens or closes the tray.
  enum class TDriveState : uint8_t {
    Ready,          // a medium loaded and ready
    InUse,          // another program holds the drive (DriveHolder may name it)
    TrayOpen,       // NOT READY, MEDIUM NOT PRESENT - TRAY OPEN (3Ah/02h)
    NoDisc,         // NOT READY, MEDIUM NOT PRESENT, the tray closed or its state unknown
                    // (3Ah/01h, 3Ah/00h)
    BecomingReady,  // NOT READY 04h/xx: a disc being loaded, or an operation running
    NotReady,       // none of these: no drive current, no answer, an unreadable medium;
                    // LastErrorText tells
  };
  // A pass-through drive is in use when this object does not hold it and its node is
  // locked by another job or cannot be opened exclusively (another program has it open
  // exclusively, or it is mounted); a plug-in's drive when it answers RESERVATION
  // CONFLICT.
  TDriveState DriveState();
  // Who holds the drive, as the last DriveState that found it in use could tell: "NAME
  // (process PID)" for each program with its device node open, "mounted at DIR" for
  // each mount; empty when the system does not tell (always for a plug-in's drive).
  const std::string& DriveHolder() const { return driveHolder_; }
  // Closes the tray (START STOP UNIT, LoEj and Start set). True when the drive took the
  // command; a drive whose tray is closed already takes it too.
  bool CloseTray() { return EjectMedium(false); }
  // The eject button of a desktop: an open tray is closed, otherwise the disc is taken
  // out (EjectDisc). Refused (Failed, LastErrorText set) while another program holds
  // the drive, so that the tray never moves under another program's job.
  enum class TTrayMove : uint8_t { Opened, Closed, Failed };
  TTrayMove ToggleTray();

  // Drive identity, capabilities and readiness (drive_info.cpp, wait_for_ready.cpp).
  // Makes the drive of a DeviceList entry ("H:T:L,...") current; on failure no drive is
  // current and "INVALID DEVICE ID / NOT A CD OR DVD DRIVE" goes to the debug channel.
  void SelectDevice(const std::string& deviceId);
  void ReadInquiry();
  bool ReadCapabilities();
  bool HasPage30();
  uint16_t MaxWriteSpeed();  // kB/s, from a fresh ReadCapabilities; 0 when it fails
  uint16_t MaxReadSpeed();
  uint16_t CurrentWriteSpeed();
  // Sends SET CD SPEED (ReadSpeed, value), result ignored, and keeps the value.
  void SetWriteSpeed(uint16_t value);
  uint16_t WriteSpeed() const { return writeSpeed_; }
  // "2.0X(2,770 KB/s)" for kinds 6 to 10, "40X(7,056 KB/s)" otherwise; the number
  // separators follow the user's locale.
  static std::string SpeedText(uint16_t speed, uint8_t kind);
  // Polls until the drive is ready or the budget (ms) is spent.
  bool WaitForReady(int totalMs, int intervalMs);
  // Waits for the operation an immediate command left running (a close, a flush, a
  // format, a blank), every intervalMs for at most totalMs, by REQUEST SENSE and READ
  // DISC INFORMATION. `poll` sees each round with the drive's progress (0-100, -1 when
  // it reports none). False, with LastErrorText, when the drive reports a failure or
  // no longer answers, or the budget is spent.
  bool WaitForOperation(int totalMs, int intervalMs,
                        const std::function<void(int percent)>& poll = {});

  // The medium (medium_info.cpp, space_queries.cpp). Every query asks the drive afresh.
  // A medium of a profile the engine does not know is kKindUnknown (see CurrentProfile).
  uint8_t MediumKind();
  // The current profile (GET CONFIGURATION) MediumKind last saw; 0 when none.
  uint16_t CurrentProfile() const { return currentProfile_; }
  bool IsErasable();
  void GetDiscInfo(TDisc& disc);
  bool RefreshDiscInformation();
  int DiscStatus();
  int SessionCount();
  // On a disc that reports 255 sessions the track after them is asked for as FFh.
  uint32_t UsedBlocks();
  uint32_t FreeBlocks();
  uint32_t DiscCapacity();
  uint32_t VolumeBlocks();
  bool ReadFormatCapacities(uint32_t& blocks, uint32_t& blockLength);
  // READ FORMAT CAPACITIES decoded: the current/maximum capacity (type: its descriptor
  // type, 1 unformatted, 2 formatted, 3 no medium) and the formats offered (type: the
  // format type). False when the drive does not answer.
  struct TFormatCapacity {
    uint32_t blocks = 0;
    uint8_t type = 0;
    uint32_t parameter = 0;  // type-dependent parameter, or the block length
  };
  bool ReadFormatDescriptors(TFormatCapacity& current, std::vector<TFormatCapacity>& formats);
  // A restricted-overwrite DVD-RW formatted in part: the size its formatted area can
  // grow to (the quick-grow format the drive offers), 0 when it offers none.
  uint32_t GrowableBlocks();
  // The number of the last track in the last session (READ DISC INFORMATION): on a
  // disc that takes a further track, the incomplete or invisible track a write goes to.
  // 0 when the drive does not answer.
  int LastTrackNumber();
  // A Blu-ray disc's spare areas, judged by the size of its user area: none when the
  // user area fills its layers (12 219 392 blocks a layer), present when it is smaller
  // (11 826 176 a layer with the default spares). `userBlocks` is that size; Unknown
  // for other media, a closed BD-R and a drive that does not answer.
  enum class TSpareAreas : uint8_t { Unknown, Unformatted, None, Present };
  TSpareAreas SpareAreas(uint32_t& userBlocks);

  // Formatting a Blu-ray disc with FORMAT UNIT (MMC-6 6.5.4.2): Quick is format type 00h
  // (the drive's default spare areas, no certification); WithSpares 30h with the
  // default spare size; WithoutSpares 31h (no defect management: written at full
  // speed). `full` certifies the whole surface (format sub-type 10b) instead of the
  // quick certification (11b); it needs spare areas. A BD-R takes only Quick and
  // WithSpares, and only while it is blank. Runs to the end of the format, reporting
  // the drive's progress (0-100, -1 when it gives none); false with LastErrorText when
  // the medium or the drive refuses, or the format fails.
  enum class TBdFormat : uint8_t { Quick, WithSpares, WithoutSpares };
  bool FormatBd(TBdFormat format, bool full, const std::function<void(int percent)>& progress);
  // The same, only sending FORMAT UNIT with the immediate bit: the drive goes on
  // formatting after it answers.
  bool SendBdFormat(TBdFormat format, bool full);
  // Whether the disc in the drive is a BD-RE never formatted.
  bool UnformattedBdRe();
  // Whether the last session holds recorded data but was never closed: what an
  // interrupted (killed, aborted or failed) burn leaves on a sequential medium.
  bool UnfinishedSession();
  // Whether the last session is open and holds recorded data, its tracks closed or not:
  // what a burn that failed after its track was closed leaves. Readers do not see such a
  // session until it is closed.
  bool SessionLeftOpen();
  // Whether READ TRACK INFORMATION data describes a track an unfinished burn left open.
  static bool OpenTrack(const std::array<uint8_t, 40>& info);
  // Closes the track and the session an interrupted burn left open (CD-R, CD-RW, DVD-R,
  // DVD-RW, DVD+R), or a session left open with its tracks closed, leaving the disc
  // appendable; false with LastErrorText set when there is none or the drive cannot close
  // it (session_close.cpp).
  bool CloseUnfinishedSession();
  static uint32_t MSFToBlocks(uint8_t h, uint8_t m, uint8_t s, uint8_t f);

  // Write parameters and recording procedures (write_parameters.cpp).
  void DetectWriteModes();
  // What a medium needs of mode page 05h before it is written: nothing (DVD+RW, DVD+R
  // DL, DVD-RAM), a page the drive may refuse without harm (DVD+R, restricted-overwrite
  // DVD-RW), or a page without which it cannot be written (CD, DVD-R, sequential DVD-RW).
  enum class TWriteParametersUse : uint8_t { None, Optional, Required };
  static TWriteParametersUse WriteParametersUse(uint8_t kind);
  // Whether drives can simulate a write (the test-write bit) on the medium: CD-R, CD-RW,
  // DVD-R and sequential DVD-RW; elsewhere the bit is refused or, worse, ignored.
  static bool SimulationPossible(uint8_t kind);
  // Whether the medium takes incremental writing: false only when the drive reports
  // feature 0021h as not current (a DVD-RW blanked minimally takes disc-at-once only).
  bool IncrementalWritable();
  // Sends page 05h for the kind (nothing where WriteParametersUse is None); the page is
  // the drive's own at its own length, PS cleared.
  bool SetWriteParameters(bool testWrite, bool underrun, bool flag, uint8_t kind);
  // Sends the drive's current write parameters back with another multisession field
  // (page byte 3, bits 7-6): 3 keeps the disc appendable when the session is closed,
  // 0 closes the disc with it.
  bool SetMultisessionField(uint8_t field);
  bool SetStreamingSpeed(uint32_t startBlock, uint32_t endBlock, uint32_t readSize,
                         uint32_t writeSize, uint32_t readTime, uint32_t writeTime);
  bool SendTimeStamp(std::chrono::system_clock::time_point when);
  // SET STREAMING with Restore Drive Defaults: the drive's own speeds again.
  bool RestoreStreamingDefaults();
  bool ReadBufferCapacity(uint32_t& length, uint32_t& free);

  // Erasing (erase.cpp). BlankType 0 erases the whole disc, 1 quickly. True when the
  // erase runs; OnEraseDone follows from the erase thread, through Dispatcher.
  bool StartErase(uint8_t blankType);
  // Formats the BD-RE in the drive as FormatBd does, as an erase: the same progress,
  // end event and refusals. False when the disc is not a BD-RE (OnEraseDone then follows
  // with an error, as for a start the drive refuses) or the drive refused.
  bool StartBdFormat(TBdFormat format, bool full);
  // After an erase or a burn of a medium of `kind`: track-at-once write parameters on
  // CD, the drive's own read and write speeds, the tray loaded.
  void RestoreDrive(uint8_t kind);
  // How far the running erase is, 0 to 100 (0 when none runs): the drive's own
  // progress indication from the sense data of its polls (NOT READY 04h/04h or 04h/07h
  // with the sense-key specific bytes valid) once the drive gives one, else an estimate
  // from the time spent. It never goes back and is 100 only once the drive is done.
  int EraseProgress() const { return erasing_ ? eraseProgress_.load() : 0; }
  // Whether EraseProgress is the drive's own figure rather than the estimate.
  bool EraseProgressFromDrive() const { return erasing_ && eraseProgressFromDrive_; }
  // The progress indication of sense data (0 to 100), -1 when it carries none: NOT READY,
  // LOGICAL UNIT NOT READY, FORMAT IN PROGRESS (04h/04h) or OPERATION IN PROGRESS (04h/07h),
  // with SKSV set in byte 15 and the fraction done in bytes 16-17 (of 65536).
  static int SenseProgress(const uint8_t* sense, size_t length);
  // Waits for the erase thread to end (OnEraseDone has then run). On the main thread
  // the dispatcher's pending hand-overs run meanwhile, so the erase thread's hand-over
  // of OnEraseDone cannot leave both waiting for each other.
  void WaitForErase();
  bool Erasing() const { return erasing_; }
  // Runs OnEraseDone on the main thread; without one it runs on the erase thread.
  TDispatcher* Dispatcher = nullptr;
  TEraseDoneEvent OnEraseDone;

  // State.
  uint8_t HaId() const { return haId_; }
  uint8_t TargetId() const { return targetId_; }
  uint8_t Lun() const { return lun_; }
  int8_t HostAdapterCount() const { return hostAdapterCount_; }
  const std::string& LastErrorText() const { return lastErrorText_; }
  const std::array<uint8_t, kSenseAreaLen>& LastSense() const { return lastSense_; }
  bool TargetBusy() const { return targetBusy_; }
  const std::vector<std::string>& DeviceList() const { return deviceList_; }
  const std::string& DeviceName() const { return deviceName_; }
  uint8_t DeviceType() const { return deviceType_; }
  const std::array<uint8_t, 131>& InquiryData() const { return inquiryData_; }
  const std::array<uint8_t, 40>& TrackInfo() const { return trackInfo_; }
  const std::string& InquiryName() const { return inquiryName_; }
  uint32_t DeviceCapabilities() const { return deviceCapabilities_; }
  const std::array<uint8_t, 516>& CapabilitiesPage() const { return capabilitiesPage_; }
  const std::array<uint8_t, 54>& WriteParametersPage() const { return writeParametersPage_; }
  uint16_t DeviceMaxWriteSpeed() const { return deviceMaxWriteSpeed_; }
  uint16_t DeviceMaxReadSpeed() const { return deviceMaxReadSpeed_; }
  uint8_t SupportedWriteModes() const { return supportedWriteModes_; }
  const std::array<uint8_t, 56>& DiscInformation() const { return discInformation_; }
  const std::array<uint8_t, 26>& AtipData() const { return atipData_; }
  const TDisc& DiscRecord() const { return discRecord_; }
  uint32_t DeviceBufferSize() const { return deviceBufferSize_; }
  uint32_t DeviceFreeBufferSize() const { return deviceFreeBufferSize_; }
  // What the display shows of the drive's buffer while the drive writes it out.
  void SetBufferState(uint32_t size, uint32_t free) {
    deviceBufferSize_ = size;
    deviceFreeBufferSize_ = free;
  }
  uint8_t BlankType() const { return blankType_; }
  // Model switches of the current drive.
  bool UnderrunByModel() const { return underrunByModel_; }
  bool LinkSizeByModel() const { return linkSizeByModel_; }
  bool SlowReadyDrive() const { return slowReadyDrive_; }
  bool SlowEraseDrive() const { return slowEraseDrive_; }
  // Whether CLOSE SESSION on CD is sent with the immediate bit (all drives but one model).
  bool CloseSessionImmediate() const { return closeSessionImmediate_; }
  bool ASPIInitialized() const { return transport_.ASPIInitialized(); }
  TTransport& Transport() { return transport_; }
  TClock& Clock() { return clock_; }
  // Set by the first command of the object; later failures produce no report.
  bool ErrorReported() const { return errorReported_; }
  void SetErrorReported(bool value) { errorReported_ = value; }

  // How often a command that is still pending is looked at again (with a yield between)
  // before the engine sleeps on its event; 0 waits on the event at once.
  int CompletionSpins = 2000;

  // The medium kind the last job, erase, layout or erasability query found; the space
  // queries and the ready loop go by it.
  std::atomic<uint8_t> CurrentMediumKind{0};

  // Published options and events.
  bool DoDebug = false;
  bool UnderrunProtection = true;
  bool TestWrite = false;
  bool FinalizeDisc = false;
  uint16_t ReadSpeed = 0;
  TOnDebugMsg OnDebugMessage;
  TDeviceChangedEvent OnDeviceChange;

 protected:
  // Builds a fresh request from a command block and executes it; true on status 01h.
  bool Run(const cdb::TCommandBlock& block, uint8_t* buffer, bool acceptPending = false);
  // Runs a READ TRACK INFORMATION and keeps its answer in TrackInfo (zeros on failure).
  bool StoreTrackInformation(const cdb::TCommandBlock& command);
  // The one-time error report, and the report of every failure the system gives a
  // reason for (systemError: from the back end, empty for an answer of the drive).
  void ReportAfterCommand(const TSCSIRequest& request, const std::string& systemError);

  TTransport& transport_;
  TClock& clock_;
  TDriveLock lock_;
  uint8_t haId_ = kNoDrive;
  uint8_t targetId_ = kNoDrive;
  uint8_t lun_ = kNoDrive;
  int8_t hostAdapterCount_ = 0;
  std::string lastErrorText_;
  std::array<uint8_t, kSenseAreaLen> lastSense_{};
  bool targetBusy_ = false;
  std::vector<std::string> deviceList_;
  std::string deviceName_;
  uint8_t deviceType_ = 0;
  std::array<uint8_t, 131> inquiryData_{};
  std::array<uint8_t, 40> trackInfo_{};
  THaInquiryRequest haInquiry_{};
  bool errorReported_ = false;
  std::string lastSystemError_;  // the system's reason last reported, until a command succeeds

  std::string inquiryName_;
  uint32_t deviceCapabilities_ = 0;
  std::array<uint8_t, 516> capabilitiesPage_{};
  std::array<uint8_t, 54> writeParametersPage_{};
  uint16_t deviceMaxWriteSpeed_ = 0;
  uint16_t deviceMaxReadSpeed_ = 0;
  uint16_t writeSpeed_ = 0;
  uint8_t supportedWriteModes_ = 0;
  uint16_t currentProfile_ = 0;
  bool underrunByModel_ = false;
  bool linkSizeByModel_ = false;
  bool slowReadyDrive_ = false;
  bool slowEraseDrive_ = false;
  bool closeSessionImmediate_ = true;
  std::array<uint8_t, 56> discInformation_{};
  std::array<uint8_t, 26> atipData_{};
  TDisc discRecord_;
  std::atomic<uint32_t> deviceBufferSize_{0};
  std::atomic<uint32_t> deviceFreeBufferSize_{0};

 private:
  bool SendWriteParameters(std::vector<uint8_t> page);
  bool StartClaimedErase(uint8_t blankType);
  void SpaceQueryWriteParameters();
  uint8_t PrepareSpaceQuery();
  void RunEraseThread(uint8_t kind, uint16_t eraseSeconds);
  void EndErase();
  std::string ClaimNodePath();
  std::unique_ptr<TDeviceClaim> nodeClaim_;
  std::string driveHolder_;
  bool claimed_ = false;
  bool reserved_ = false;
  bool eraseClaim_ = false;
  uint8_t unfinishedTrack_ = 0;  // the first track UnfinishedSession found open
  uint8_t blankType_ = 0;
  // The format StartBdFormat asked for; the erase's own choice when unset.
  std::optional<std::pair<TBdFormat, bool>> bdFormat_;
  std::atomic<bool> erasing_{false};
  std::atomic<int> eraseProgress_{0};
  std::atomic<bool> eraseProgressFromDrive_{false};
  std::atomic<bool> destroying_{false};  // the destructor waits: OnEraseDone is not raised
  TWorker eraseWorker_;
};

// The failure text of a completed request: the transport status text, or for CHECK
// CONDITION the sense-key text followed by " (" ASC/ASCQ text ")" when the additional
// sense length is not 0. Sets targetBusy for a BUSY target.
std::string CommandErrorText(const TSCSIRequest& request, bool& targetBusy);

// The one-line description of a request used by the debug reports: command name, CDB
// byte 0, flags, CDB length, address, status, buffer length, CDB bytes 1-15 and up to
// 257 bytes of the data buffer, all in upper-case hexadecimal.
std::string RequestSummary(const TSCSIRequest& request);
// The "<<< " report line of a failed request with its host and target status, sense
// bytes 0, 2, 12 and 13, and the failure text.
std::string ReportLine(const TSCSIRequest& request, const std::string& errorText);

}  // namespace melvaro
