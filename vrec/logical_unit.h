// One virtual MMC recorder: takes a CDB with its data phase and answers with SCSI status
// and fixed-format sense data, as MMC-5 and SPC-3 define them, over the medium in its
// store. The command set is the one a recorder needs for reading disc and track
// information, writing data and audio discs in every session mode, blanking and
// formatting; vrec/README.md lists the commands and where the model departs from real
// drives.
//
// Execute is serialised by an internal lock, so the unit may be shared between threads;
// long operations (a limited write throughput, the delays of immediate operations) run
// on the caller's thread.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "drive_config.h"
#include "drive_store.h"
#include "platform/device_claim.h"

namespace melvaro::vrec {

enum class TDataDirection : uint8_t { None, In, Out };

// A format READ FORMAT CAPACITIES offers for the medium (MMC-5 6.24).
struct TFormatOffer {
  uint8_t type;
  uint32_t blocks;
  uint32_t parameter;  // type dependent parameter
};

struct TCommandResult {
  uint8_t status = 0;                  // SAM status: 00h GOOD, 02h CHECK CONDITION, 08h BUSY
  std::array<uint8_t, 18> sense = {};  // fixed format (SPC-3 4.5.3) with CHECK CONDITION
  uint32_t transferred = 0;            // data-in bytes placed in the buffer
  bool gone = false;                   // the drive is unreachable: no status at all

  uint8_t Key() const { return sense[2] & 0x0F; }
  uint8_t Asc() const { return sense[12]; }
  uint8_t Ascq() const { return sense[13]; }
};

class TLogicalUnit {
 public:
  using TTimePoint = std::chrono::steady_clock::time_point;

  TLogicalUnit(TDriveConfig config, std::unique_ptr<TDriveStore> store);
  ~TLogicalUnit();

  // Runs one command. `data` holds `length` bytes: the data-out bytes, or room for the
  // data-in answer (answers are cut to the allocation length and to `length`).
  TCommandResult Execute(const uint8_t* cdb, size_t cdbLength, TDataDirection direction,
                         uint8_t* data, uint32_t length);

  const TDriveConfig& Config() const { return config_; }
  // Blocks accepted by test writes since the unit was made.
  uint64_t TestWriteBlocks() const { return testWriteBlocks_; }
  // The store, for the admin tool and tests; not to be used while commands run.
  TDriveStore& Store() { return *store_; }

 private:
  static std::array<uint8_t, 52> DefaultWriteParameters();
  // Copies an answer into the data-in buffer, cut to the buffer and the allocation
  // length; the bytes copied.
  static uint32_t CopyAnswer(uint8_t* data, uint32_t length, uint32_t allocation,
                             const std::vector<uint8_t>& bytes);
  // Answers.
  TCommandResult Good(uint32_t transferred = 0) const;
  TCommandResult Fail(uint8_t key, uint8_t asc, uint8_t ascq) const;
  // ILLEGAL REQUEST 24h/00h naming the offending CDB byte and bit in the sense-key
  // specific bytes (SPC-3 4.5.2.4.2).
  TCommandResult FailCdbField(uint8_t byte, uint8_t bit) const;
  std::array<uint8_t, 18> CurrentConditionSense() const;

  // Conditions shared by the commands.
  std::optional<TCommandResult> NotReady() const;
  bool ReadsMedium(const TMedium& m) const;
  bool WritesMedium(const TMedium& m) const;
  bool Busy() const;
  void StartOperation(uint32_t ms, uint8_t ascq);
  // An operation that takes `ms`: with the immediate bit the command returns GOOD and
  // the drive is NOT READY 04h/`ascq` meanwhile; without it the command takes that long.
  TCommandResult Occupy(uint32_t ms, uint8_t ascq, bool immediate);
  // The same for an operation a real drive takes `seconds` for.
  TCommandResult OccupyFor(double seconds, uint8_t ascq, bool immediate) {
    return Occupy(config_.OperationMs(seconds), ascq, immediate);
  }
  static int64_t WallClockMs();
  // A DVD+RW background format whose time has come is complete.
  void SettleMedium();
  const std::vector<uint16_t>& WriteSpeeds() const;
  uint16_t CurrentWriteSpeed() const;
  uint16_t CurrentReadSpeed() const;
  // Whether writes are simulated: the test-write bit on a medium real drives simulate on.
  bool TestWriteOn() const;
  uint32_t WriteBlockSize() const;
  bool AudioWrite() const;
  // The pause the drive records before a new track written now: the audio pause length
  // of the write parameters for an audio track that follows another track of its
  // session (the first track's pre-gap lies in the lead-in), else 0.
  uint32_t NewTrackPregap(const TMedium& m) const;
  void MarkDirty();
  void SaveNow();
  void SaveFaults();
  void TakeFromBuffer(uint64_t bytes);
  double DrainRate() const;

  // Commands (logical_unit_*.cpp).
  TCommandResult TestUnitReady();
  TCommandResult RequestSense(const uint8_t* cdb, uint8_t* data, uint32_t length);
  TCommandResult Inquiry(const uint8_t* cdb, uint8_t* data, uint32_t length);
  TCommandResult StartStopUnit(const uint8_t* cdb);
  TCommandResult PreventAllow(const uint8_t* cdb);
  TCommandResult ModeSense(const uint8_t* cdb, uint8_t* data, uint32_t length);
  TCommandResult ModeSelect(const uint8_t* cdb, const uint8_t* data, uint32_t length);
  TCommandResult GetConfiguration(const uint8_t* cdb, uint8_t* data, uint32_t length);
  TCommandResult SetCdSpeed(const uint8_t* cdb);
  TCommandResult SetStreaming(const uint8_t* cdb, const uint8_t* data, uint32_t length);
  TCommandResult ReadDvdStructure(const uint8_t* cdb, uint8_t* data, uint32_t length);
  TCommandResult SendDvdStructure(const uint8_t* cdb, const uint8_t* data, uint32_t length);
  TCommandResult ReadBufferCapacity(const uint8_t* cdb, uint8_t* data, uint32_t length);
  TCommandResult ReadDiscInformation(const uint8_t* cdb, uint8_t* data, uint32_t length);
  TCommandResult ReadTrackInformation(const uint8_t* cdb, uint8_t* data, uint32_t length);
  TCommandResult ReadToc(const uint8_t* cdb, uint8_t* data, uint32_t length);
  TCommandResult ReadCapacity(uint8_t* data, uint32_t length);
  TCommandResult ReadFormatCapacities(const uint8_t* cdb, uint8_t* data, uint32_t length);
  TCommandResult Read10(const uint8_t* cdb, uint8_t* data, uint32_t length);
  TCommandResult ReadCd(const uint8_t* cdb, uint8_t* data, uint32_t length);
  TCommandResult Write10(const uint8_t* cdb, const uint8_t* data, uint32_t length);
  TCommandResult SynchronizeCache(const uint8_t* cdb);
  TCommandResult ReserveTrack(const uint8_t* cdb);
  TCommandResult CloseTrackSession(const uint8_t* cdb);
  TCommandResult CloseSequential(TMedium& m, uint8_t function, uint32_t number, bool immediate);
  TCommandResult CloseOverwrite(TMedium& m, uint8_t function, bool immediate);
  TCommandResult Blank(const uint8_t* cdb);
  TCommandResult FormatUnit(const uint8_t* cdb, const uint8_t* data, uint32_t length);
  TCommandResult FormatPlusRw(TMedium& m, bool restart);
  TCommandResult FormatBd(TMedium& m, uint8_t type, uint8_t subType, uint32_t blocks,
                          const std::vector<TFormatOffer>& offers, bool immediate);
  // The formats READ FORMAT CAPACITIES offers for the medium, after the current
  // capacity descriptor.
  std::vector<TFormatOffer> FormatOffers(const TMedium& m) const;
  TCommandResult SendOpc();
  // Session-at-once (logical_unit_cue.cpp): SEND CUE SHEET, the writes that follow it
  // in order from the lead-in to the lead-out, and the flush that records the session.
  TCommandResult SendCueSheet(const uint8_t* cdb, const uint8_t* data, uint32_t length);
  TCommandResult WriteAtOnce(const uint8_t* cdb, const uint8_t* data, uint32_t length);
  void FinishAtOnce(TMedium& m);
  // ILLEGAL REQUEST 26h/00h naming the offending byte of the parameter list.
  TCommandResult FailParameterByte(uint32_t byte) const;
  TCommandResult Reserve();
  TCommandResult Release();
  // Whether a unit of another process (or another unit of this one) holds the drive.
  bool ReservedElsewhere();

  // Where a write at `block` goes on a sequential medium, or the failure.
  std::optional<TCommandResult> FindWriteTarget(TMedium& m, uint32_t block, uint32_t count,
                                                TTrack*& track, bool& newTrack);
  std::optional<TCommandResult> CheckErasable(const TMedium& m) const;
  // Write parameters page 05h as MODE SELECT sends it: whether this drive takes them for
  // the medium in it.
  bool ValidWriteParameters(const uint8_t* page) const;

  TDriveConfig config_;
  std::unique_ptr<TDriveStore> store_;
  std::mutex lock_;
  std::string storeError_;

  std::array<uint8_t, 52> page05_;
  // The session a cue sheet announced, from SEND CUE SHEET to the flush that ends it.
  struct TCueTrack {
    int32_t index0;
    int32_t index1;
  };
  struct TAtOnceSession {
    std::vector<TCueTrack> tracks;
    int32_t leadOut = 0;
    bool cdText = false;
    int32_t first = 0;  // the first block the host writes
    int32_t next = 0;   // the block the host writes next
    std::vector<uint8_t> leadInPacks;
    bool packsComplete = false;  // the packs came round to the first again
  };
  std::optional<TAtOnceSession> atOnce_;
  uint16_t requestedWriteSpeed_ = 0xFFFF;
  uint16_t requestedReadSpeed_ = 0xFFFF;
  bool preventRemoval_ = false;
  TTimePoint busyStart_{};
  TTimePoint busyUntil_{};
  uint8_t busyAscq_ = 0;
  TTimePoint readyAt_{};
  double bufferFill_ = 0;
  TTimePoint bufferTime_{};
  std::optional<uint32_t> simNext_;
  uint64_t testWriteBlocks_ = 0;
  bool dirty_ = false;
  TTimePoint lastSave_{};
  std::unique_ptr<TDeviceClaim> reservation_;
  int lockFd_ = -1;
};

}  // namespace melvaro::vrec
