/*
 * Chooses a drive for each command and provides the shared ways of reporting. BadInput and
 * JobFailed print a message and return the matching exit status. ReportMessages routes the
 * burner's messages to stderr and records whether a compilation limit was met, resetting that
 * file-level state each time it is called. OpenDrive goes through SelectDrive and the private
 * ChooseDrive, which uses Take to claim or check a drive and test for a medium. A named drive is
 * tried alone; otherwise the listed drives are tried in order, and the first that suits the
 * intended use wins.
 */
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "burner/disc_burner.h"
#include "drive/messages.h"
#include "drive/node_access.h"
#include "options.h"
#include "printable.h"

namespace melvaro::cli {

// Input errors carry the "melvaro-cli:" prefix and kBadInput, while failed jobs carry "error:" and
// kJobFailed.
int BadInput(const std::string& text) {
  std::fprintf(stderr, "melvaro-cli: %s\n", text.c_str());
  return kBadInput;
}

int JobFailed(const std::string& text) {
  std::fprintf(stderr, "error: %s\n", text.c_str());
  return kJobFailed;
}

namespace {

// Set by any type-3 message since the last ReportMessages call, and read by LimitReached.
bool limitReached = false;
std::set<std::string> limitsTold;  // a limit met once per file dropped is told once

}  // namespace

void ReportMessages(TDiscBurner& burner, bool debug) {
  burner.DoDebug = debug;
  limitReached = false;
  limitsTold.clear();
  // A type-3 message sets the flag. Without debug, a type-3 text already seen is dropped. Types 0,
  // 3 and 4 reach stderr; all other types are printed only with debug.
  burner.OnDebugMessage = [debug](TSCSIDevice*, const std::string& message, uint8_t type) {
    if (type == 3) {
      limitReached = true;
      if (!limitsTold.insert(message).second && !debug) return;
    }
    if (debug || type == 0 || type == 3 || type == 4)
      std::fprintf(stderr, "%s\n", Printable(message).c_str());
  };
}

bool LimitReached() {
  return limitReached;
}

namespace {

// Whether the drive's capabilities include writing the medium kind.
bool Writes(const TDiscBurner& burner, uint8_t kind) {
  using D = TSCSIDevice;
  const uint32_t caps = burner.DeviceCapabilities();
  switch (kind) {
    case kKindCdR:
      return caps & D::capWriteCDR;
    case kKindCdRw:
      return caps & D::capWriteCDRW;
    case kKindDvdR:
      return caps & D::capWriteDVDR;
    case kKindDvdRam:
      return caps & D::capWriteDVDRAM;
    case kKindDvdRw:
    // The three DVD-RW kinds share one write capability bit.
    case kKindDvdRwRestricted:
    case kKindDvdRwSequential:
      return caps & D::capWriteDVDRW;
    case kKindDvdPlusRw:
      return caps & D::capWriteDVDPlusRW;
    case kKindDvdPlusR:
      return caps & D::capWriteDVDPlusR;
    case kKindDvdPlusRDl:
      return caps & D::capWriteDVDPlusRDL;
    case kKindBdR:
    case kKindBdRRrm:
      return caps & D::capWriteBDR;
    case kKindBdRe:
      return caps & D::capWriteBDRE;
    default:
      return false;
  }
}

}  // namespace

namespace {

// Whether the drive has a medium. A drive reports a medium change (a tray closed, a disc
// put in) once as a unit attention; that answer is not taken for "no medium".
bool HasMedium(TDiscBurner& burner) {
  // Makes up to three tries of 5000 ms each. Only a sense key of 6, in the low nibble of sense
  // byte 2, is retried; any other failure means no medium.
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (burner.TestUnitReady(5000)) return true;
    if ((burner.LastSense()[2] & 0x0F) != 0x06) return false;
  }
  return false;
}

enum class TTake { kTaken, kNotReady, kInUse, kReadOnly };

// Why a drive that was not taken is not ready, as a tail for "no medium in drive X".
std::string NotReadyNote(TDiscBurner& burner) {
  switch (burner.DriveState()) {
    case TSCSIDevice::TDriveState::TrayOpen:
      return ": its tray is open";
    case TSCSIDevice::TDriveState::BecomingReady:
      return ": the drive is not ready yet";
    default:
      return "";
  }
}

// Who holds a drive in use, as a tail for the in-use message; empty when the system
// does not tell.
std::string HolderNote(TDiscBurner& burner) {
  if (burner.DriveState() != TSCSIDevice::TDriveState::InUse || burner.DriveHolder().empty())
    return "";
  return ": " + burner.DriveHolder();
}

bool ChooseDrive(TDiscBurner& burner, const TGlobalOptions& options, TDriveUse use, int& status);

// Claims (or, for reading, checks) the selected drive and waits for its readiness.
TTake Take(TDiscBurner& burner, TDriveUse use, std::string& readOnly) {
  // For any use but reading, a read-only drive is refused and the drive is claimed. Reading only
  // checks that no other program holds it.
  if (use != TDriveUse::kRead) {
    if (readOnly = ReadOnlyNote(burner); !readOnly.empty()) return TTake::kReadOnly;
    if (!burner.ClaimDrive()) return burner.DriveInUse() ? TTake::kInUse : TTake::kNotReady;
    burner.ReadCapabilities();  // read again now that nobody else holds the drive
  } else if (burner.DriveInUse()) {
    return TTake::kInUse;
  }
  if (HasMedium(burner)) return TTake::kTaken;
  // After a failed medium check, a drive held by another program is reported as in use rather than
  // as not ready.
  return burner.DriveInUse() ? TTake::kInUse : TTake::kNotReady;
}

}  // namespace

std::string DriveStateText(TDiscBurner& burner) {
  using S = TSCSIDevice::TDriveState;
  switch (burner.DriveState()) {
    case S::Ready:
      return "ready";
    case S::InUse:
      return burner.DriveHolder().empty() ? "in use by another program"
                                          : "in use by another program: " + burner.DriveHolder();
    case S::TrayOpen:
      return "tray open";
    case S::NoDisc:
      return "no disc";
    case S::BecomingReady:
      return "not ready yet";
    case S::NotReady:
      break;
  }
  return "not ready (" + burner.LastErrorText() + ")";
}

void PrintNodeNotes(TDiscBurner& burner) {
  TTransport& transport = burner.Transport();
  // The node notes are printed only when the transport did not initialize or is the pass-through
  // one.
  if (transport.ASPIInitialized() && !transport.IsSpti()) return;
  for (const std::string& note : NodeAccessNotes(transport))
    std::fprintf(stderr, "melvaro-cli: %s\n", note.c_str());
}

bool SelectDrive(TDiscBurner& burner, const TGlobalOptions& options, std::string* entry) {
  if (!burner.InitializeASPI(options.transport != "library", options.library)) {
    PrintNodeNotes(burner);
    BadInput("no drive can be reached (no pass-through drive and no drive plug-in)");
    return false;
  }
  if (options.transport == "pass-through" && !burner.Transport().IsSpti()) {
    PrintNodeNotes(burner);
    BadInput("no pass-through drive found");
    return false;
  }
  const auto& list = burner.DeviceList();
  if (list.empty()) {
    PrintNodeNotes(burner);
    BadInput("no CD or DVD drive found");
    return false;
  }
  if (options.drive.empty()) return true;
  // The drive option matches an entry exactly, as the entry's text before a comma, or as a decimal
  // index. With entries "a,x" and "b,y", both "b" and "1" pick the second.
  for (size_t i = 0; i < list.size(); ++i) {
    const bool index = options.drive.find_first_not_of("0123456789") == std::string::npos &&
                       std::strtoul(options.drive.c_str(), nullptr, 10) == i;
    if (list[i] == options.drive || list[i].rfind(options.drive + ",", 0) == 0 || index) {
      burner.SelectDevice(list[i]);
      if (entry) *entry = list[i];
      return true;
    }
  }
  PrintNodeNotes(burner);
  BadInput("no drive " + options.drive);
  return false;
}

bool OpenDrive(TDiscBurner& burner, const TGlobalOptions& options, TDriveUse use, int& status) {
  // A failure ChooseDrive does not record itself leaves kBadInput; only the in-use paths write
  // kJobFailed.
  status = kBadInput;
  if (!ChooseDrive(burner, options, use, status)) return false;
  status = kDone;
  return true;
}

namespace {

bool ChooseDrive(TDiscBurner& burner, const TGlobalOptions& options, TDriveUse use, int& status) {
  std::string entry;
  if (!SelectDrive(burner, options, &entry)) return false;
  std::string readOnly;  // the note of a drive passed over because it cannot write
  // A named drive is used as soon as Take succeeds; its medium is not checked for writability.
  if (!options.drive.empty()) {
    switch (Take(burner, use, readOnly)) {
      case TTake::kTaken:
        return true;
      case TTake::kInUse:
        status = JobFailed(std::string(msg::kDriveInUse) + " (" + entry + ")" + HolderNote(burner));
        return false;
      case TTake::kReadOnly:
        BadInput(readOnly);
        return false;
      case TTake::kNotReady:
        BadInput("no medium in drive " + entry + NotReadyNote(burner));
        return false;
    }
  }
  const auto& list = burner.DeviceList();
  std::string inUse;
  for (const std::string& entry : list) {
    burner.SelectDevice(entry);
    std::string note;
    const TTake taken = Take(burner, use, note);
    if (taken == TTake::kReadOnly) readOnly = note;
    // Only the first drive in use is kept for the message, and its text already holds the closing
    // parenthesis.
    if (taken == TTake::kInUse && inUse.empty()) inUse = entry + ")" + HolderNote(burner);
    if (taken != TTake::kTaken) continue;
    if (use != TDriveUse::kWrite) return true;
    const uint8_t kind = burner.MediumKind();
    // For writing, a drive fits when it can write the medium kind and the disc either is
    // overwritable or has a status other than 2.
    const bool overwritable =
        kind == kKindDvdPlusRw || kind == kKindDvdRam || kind == kKindDvdRwRestricted;
    if (Writes(burner, kind) && (overwritable || burner.DiscStatus() != 2)) return true;
  }
  // When no drive fits, the selection is cleared. A drive in use then decides the status ahead of
  // the plain no-medium message.
  burner.SelectDevice("");
  if (!readOnly.empty()) std::fprintf(stderr, "melvaro-cli: %s\n", readOnly.c_str());
  if (!inUse.empty()) {
    status = JobFailed(std::string(msg::kDriveInUse) + " (" + inUse);
    return false;
  }
  BadInput(use == TDriveUse::kWrite ? "no drive holds a writable medium"
                                    : "no drive holds a medium");
  return false;
}

}  // namespace

}  // namespace melvaro::cli
