// drives.ini: the virtual drives of a vrec folder, one [drive] section each, in order.
//
//   [drive]
//   vendor=MELVARO            INQUIRY identification (8, 16 and 4 characters)
//   product=VIRTUAL DVD-RW
//   revision=1.00
//   capabilities=3F 37 C1     mode page 2Ah bytes 2 to 4 (read, write, misc), hex
//   feature-002A=01           feature descriptor byte 4, hex; absent: no such feature
//   feature-002F=46           bit 08h of it (DVD-R DL) lets the drive write DVD-R DL
//   feature-003A=             DVD+RW DL feature (003Ah) byte 4; absent: no such feature
//   feature-003B=01
//   feature-0040=             BD Read feature (0040h) byte 4; absent: reads no BD
//   feature-0041=             BD Write feature (0041h) byte 4; absent: writes no BD
//   page-30=no                vendor page 30h reported
//   cd-write-speeds=706 ...   kB/s that SET CD SPEED snaps to, CD media and no medium
//   dvd-write-speeds=1385 ... kB/s for DVD media
//   bd-write-speeds=4496 ...  kB/s for BD media
//   cd-read-speed=7056        kB/s
//   dvd-read-speed=22160
//   bd-read-speed=35965
//   buffer-kb=2048
//   block-descriptor=no       MODE SENSE answers carry an 8-byte block descriptor
//   write-modes=tao sao raw cd-text
//                             CD write types MODE SELECT accepts; cd-text: CD-Text
//                             in the lead-in of a session written at once
//   throughput=unlimited      unlimited, drive (the current write speed) or kB/s
//   ready-delay-ms=0          NOT READY 04h/01h after a load
//   time-scale=0.001          how long closing, blanking and formatting (also a DVD+RW
//                             background format) take: a real drive's durations
//                             (operation_times.h) times this; 0: at once; `init
//                             --realistic` writes 1
//   operation-ms=             instead of time-scale: each of those operations takes
//                             this long; read only from a section without time-scale
//                             (files of earlier versions)
//   no-simulation=refuse      test writes on media real drives do not simulate on
//                             (DVD+R, DVD+R DL, DVD+RW, DVD+RW DL, DVD-RAM,
//                             restricted-overwrite DVD-RW): refuse (MODE SELECT fails
//                             26h/00h) or ignore (the test-write bit is taken and has
//                             no effect: writes are recorded)
//   cd-close-track=accept     accept or refuse (2Ch/00h) CLOSE TRACK on CD media
//   tur-while-busy=not-ready  TEST UNIT READY while an immediate close, blank or format
//                             runs: not-ready (04h/xx) or good; the other commands
//                             report NOT READY either way
//   track-start=index1        the start READ TRACK INFORMATION gives a recorded track:
//                             index1 (where its data begin) or pregap (150 blocks
//                             before, where its pre-gap begins, as some drives give
//                             it: -150 for the first track)
//   faults=                   faults switched on when a process starts (faults.h)
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace melvaro::vrec {

enum class TThroughput : uint8_t { Unlimited, Drive, Fixed };
enum class TNoSimulation : uint8_t { Refuse, Ignore };

struct TDriveConfig {
  std::string vendor = "MELVARO";
  std::string product = "VIRTUAL DVD-RW";
  std::string revision = "1.00";
  uint8_t capabilities[3] = {0x3F, 0x37, 0xC1};
  std::optional<uint8_t> feature002A = 0x01;
  std::optional<uint8_t> feature002F = 0x46;
  std::optional<uint8_t> feature003A;
  std::optional<uint8_t> feature003B = 0x01;
  std::optional<uint8_t> feature0040;
  std::optional<uint8_t> feature0041;
  bool page30 = false;
  std::vector<uint16_t> cdWriteSpeeds = {706, 1411, 2822, 4234, 5645, 7056};
  std::vector<uint16_t> dvdWriteSpeeds = {1385, 2770, 5540, 11080, 16620, 22160};
  uint16_t cdReadSpeed = 7056;
  uint16_t dvdReadSpeed = 22160;
  std::vector<uint16_t> bdWriteSpeeds;
  uint16_t bdReadSpeed = 0;
  uint32_t bufferKb = 2048;
  bool blockDescriptor = false;
  bool tao = true, sao = true, raw = true, cdText = true;
  TThroughput throughput = TThroughput::Unlimited;
  uint32_t throughputKbps = 0;
  uint32_t readyDelayMs = 0;
  double timeScale = 0.001;
  std::optional<uint32_t> operationMs;  // set: every timed operation takes this long
  TNoSimulation noSimulation = TNoSimulation::Refuse;
  bool cdCloseTrack = true;
  bool turGoodWhileBusy = false;
  bool trackStartFromPregap = false;
  std::string faults;

  bool ReadsDvd() const { return capabilities[0] & 0x38; }
  bool ReadsBd() const { return feature0040.has_value() || feature0041.has_value(); }
  // Milliseconds an operation a real drive takes `seconds` for takes here.
  uint32_t OperationMs(double seconds) const;
};

// The drives `init` writes: a DVD±RW recorder that writes every CD and DVD medium, a
// recorder that writes CD-R and CD-RW only, and a BD recorder ("VIRTUAL BD-RE") that
// writes every medium, BD-R and BD-RE too.
std::vector<TDriveConfig> DefaultDrives();
// The same drives with a real recorder's timing: writes at the drive's speed, a few
// seconds to become ready, closing, blanking and formatting as long as on real drives.
std::vector<TDriveConfig> RealisticDrives();

// Parses drives.ini text; nullopt with `error` set (naming the line) when it is damaged.
std::optional<std::vector<TDriveConfig>> ParseDrivesIni(const std::string& text,
                                                        std::string* error);
std::string FormatDrivesIni(const std::vector<TDriveConfig>& drives);

// The folder of the virtual media: MELVARO_VREC, else the program folder's vrec.
std::string VrecFolder();

}  // namespace melvaro::vrec
