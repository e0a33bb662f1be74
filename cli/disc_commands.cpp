// info, ls, extract and erase: what is on the disc, and taking it off again.
#include <array>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "burner/disc_burner.h"
#include "commands.h"
#include "compilation/session_start.h"
#include "drive/messages.h"
#include "platform/dispatcher.h"
#include "platform/file_dates.h"
#include "printable.h"

namespace melvaro::cli {

namespace {

// Indexed by the low two bits of the state, so every value from 0 to 3 has a name and no wider
// value can run past the table.
const char* kDiscStates[] = {"empty", "incomplete", "complete", "other"};
const char* kSessionStates[] = {"empty", "incomplete", "damaged", "complete"};

// Joins the names of the set bits in table order, separated by single spaces, and returns "-" when
// none is set. For example, caps holding only the CD-R and DVD-R read bits gives "CD-R DVD-R".
std::string Flags(uint32_t caps, const std::vector<std::pair<uint32_t, const char*>>& names) {
  std::string out;
  for (const auto& [bit, name] : names)
    if (caps & bit) out += (out.empty() ? "" : " ") + std::string(name);
  return out.empty() ? "-" : out;
}

// After an import: the directories that could not be read are named, exit 1; so is a
// limit of the compilation reached (said once by the message sink).
int ImportStatus(TDiscBurner& burner) {
  for (const std::string& dir : burner.Compilation().UnreadDirectories)
    std::fprintf(stderr, "error: the directory %s cannot be read from the disc\n", dir.c_str());
  // Unread directories take precedence: when both problems occur, only the directory lines are
  // printed and the limit note is not.
  if (!burner.Compilation().UnreadDirectories.empty()) return kJobFailed;
  if (LimitReached()) {
    std::fprintf(stderr,
                 "error: the session holds more than the compilation can take; "
                 "not every entry is listed\n");
    return kJobFailed;
  }
  return kDone;
}

// "--session N|last": 255 for the last one.
bool SessionOption(const std::vector<std::string>& args, size_t& i, uint8_t& session) {
  // Called with i on "--session". On success, i is left on the value so the caller's ++i steps
  // past both words. A missing value or any other word fails.
  if (args[i] != "--session" || i + 1 >= args.size()) return false;
  const std::string& v = args[++i];
  // The value must be all digits and at most three of them. So "999" is clamped to 255 and means
  // the last session, while "1000" and "-1" fail.
  if (v == "last")
    session = 255;
  else if (!v.empty() && v.find_first_not_of("0123456789") == std::string::npos && v.size() < 4)
    session = static_cast<uint8_t>(std::min(255, std::stoi(v)));
  else
    return false;
  // 0 is refused because no session has that number.
  return session != 0;
}

// A track's first block and the number of blocks RecordedExtent finds recorded in it.
struct TTrackExtent {
  uint32_t start = 0, size = 0;
  bool open = false;  // still being written (or left so by an interrupted burn)
};

// The blocks a track holds: for a closed track its size; for one still open the
// track's size counts every block left to it, so the recorded part is measured up to
// the next writable block (or the last recorded one).
TTrackExtent RecordedExtent(const std::array<uint8_t, 40>& info) {
  // Copies four bytes with no reordering, so each field is taken in whatever byte order TrackInfo
  // holds it.
  auto field = [&](size_t at) {
    uint32_t v;
    std::memcpy(&v, &info[at], 4);
    return v;
  };
  TTrackExtent t;
  t.start = field(8);
  t.size = field(24);
  // Bit 0 of byte 7 marks the next writable address as valid, and bit 1 the last recorded address.
  const bool nwaValid = info[7] & 0x01, lraValid = info[7] & 0x02;
  const uint32_t free = field(16);
  // A track is open only with a valid next writable address and free blocks left. Its size is then
  // nwa minus start; for example, start 0 and nwa 12000 give 12000 blocks.
  t.open = nwaValid && free > 0;
  if (t.open) {
    const uint32_t nwa = field(12);
    if (nwa >= t.start) t.size = nwa - t.start;
  } else if (lraValid && field(28) >= t.start && field(28) - t.start + 1 < t.size &&
             (info[6] & 0x40) == 0 && free > 0) {
    // The last recorded address shortens a closed track only when it lies inside the track, bit
    // 0x40 of byte 6 is clear and free blocks remain. For example, start 100, last recorded 4099
    // and size 8000 give 4000 blocks.
    t.size = field(28) - t.start + 1;
  }
  return t;
}

// The session an ls or extract reads: refused when it is the one an interrupted burn
// left unfinished, whose files were never all written.
bool ReadableSession(TDiscBurner& burner, uint8_t session) {
  // With no unfinished session every request passes. Otherwise "last" (255) and any number at or
  // past the count are refused; with a count of 3, sessions 1 and 2 pass while 3 and last do not.
  if (!burner.UnfinishedSession()) return true;
  const int count = burner.SessionCount();
  return session != 255 && session < count;
}

// Formats the decoded fields as "YYYY-MM-DD hh:mm:ss". snprintf truncates rather than overruns if
// a field is out of range.
std::string DateText(TDateTime value) {
  const TDateFields f = DecodeDateTime(value);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", f.year, f.month, f.day, f.hour,
                f.minute, f.second);
  return text;
}

}  // namespace

// Prints, in this order: the drive, its identity and state; the kinds it reads and writes; its
// write modes and speeds; the medium and disc state; the sessions; the block counts; and, for BD
// media, the spare areas. Once the drive is open, the result is kDone.
int Info(const std::vector<std::string>& args, const TGlobalOptions& options) {
  if (!args.empty()) return Usage();
  TDiscBurner burner;
  ReportMessages(burner, options.debug);
  int status = kDone;
  if (!OpenDrive(burner, options, TDriveUse::kRead, status)) return status;
  using D = TSCSIDevice;
  const uint32_t caps = burner.DeviceCapabilities();
  std::printf("drive: %s\n", burner.DeviceName().c_str());
  std::printf("identity: %s\n", burner.InquiryName().c_str());
  std::printf("state: %s\n", DriveStateText(burner).c_str());
  std::printf("reads: %s\n", Flags(caps, {{D::capReadCDR, "CD-R"},
                                          {D::capReadCDRW, "CD-RW"},
                                          {D::capReadDVDROM, "DVD-ROM"},
                                          {D::capReadDVDR, "DVD-R"},
                                          {D::capReadDVDRW, "DVD-RW"},
                                          {D::capReadDVDRAM, "DVD-RAM"},
                                          {D::capReadDVDPlusR, "DVD+R"},
                                          {D::capReadDVDPlusRW, "DVD+RW"},
                                          {D::capReadDVDPlusRDL, "DVD+R-DL"},
                                          {D::capReadBD, "BD"}})
                                 .c_str());
  std::printf("writes: %s\n", Flags(caps, {{D::capWriteCDR, "CD-R"},
                                           {D::capWriteCDRW, "CD-RW"},
                                           {D::capWriteDVDR, "DVD-R"},
                                           {D::capWriteDVDRW, "DVD-RW"},
                                           {D::capWriteDVDRAM, "DVD-RAM"},
                                           {D::capWriteDVDPlusR, "DVD+R"},
                                           {D::capWriteDVDPlusRW, "DVD+RW"},
                                           {D::capWriteDVDPlusRDL, "DVD+R-DL"},
                                           {D::capWriteBDR, "BD-R"},
                                           {D::capWriteBDRE, "BD-RE"},
                                           {D::capTestWrite, "test-write"},
                                           {D::capUnderrunProtection, "underrun-protection"}})
                                  .c_str());
  const uint8_t modes = burner.SupportedWriteModes();
  // Bit 4 means TAO, bit 2 SAO and bit 1 raw. For example, modes 6 prints "TAO SAO ".
  std::printf("write modes: %s%s%s\n", modes & 4 ? "TAO " : "", modes & 2 ? "SAO " : "",
              modes & 1 ? "raw" : "");
  std::printf("speeds: read %u kB/s, write %u kB/s, current write %u kB/s\n", burner.MaxReadSpeed(),
              burner.MaxWriteSpeed(), burner.CurrentWriteSpeed());
  TDisc disc;
  burner.GetDiscInfo(disc);
  const uint8_t kind = burner.MediumKind();
  // In the medium's own speed factors: 1x is 176.4 kB/s on CD, 1385 on DVD, 4496 on BD.
  if (kind != kKindUnknown) {
    // Both speeds are shown divided by the unit of the medium kind; the line is left out when the
    // kind is unknown.
    const uint16_t current = burner.CurrentWriteSpeed(), max = burner.MaxWriteSpeed();
    std::printf("write speed: %.1fx (%u kB/s), at most %.1fx (%u kB/s)\n",
                current / SpeedUnit(kind), current, max / SpeedUnit(kind), max);
  }
  std::printf("medium: %s (%s)\n", std::string(MediumKindName(kind)).c_str(),
              disc.MediumName.c_str());
  std::printf("disc: %s, last session %s, %s\n", kDiscStates[disc.DiscState & 3],
              kSessionStates[disc.LastSessionState & 3],
              disc.Erasable ? "erasable" : "not erasable");
  const bool unfinished = burner.UnfinishedSession();
  if (unfinished) std::printf("%s\n", std::string(msg::kUnfinishedSession).c_str());
  // Sessions as the import finds them, also on drives that do not answer READ DISC
  // INFORMATION or READ TRACK INFORMATION.
  auto report = [&](const std::string& line) { burner.DoDebugMessage(line, 1); };
  TSessionStart last;
  // Searching with 255 finds the last session, and its number is taken as the session count. A
  // zero result shows 0 sessions.
  const int sessions = FindSessionStart(burner, 255, last, report) != 0 ? last.session : 0;
  std::printf("sessions: %d\n", sessions);
  // s stays below 255, the value that otherwise means "the last session".
  for (int s = 1; s <= sessions && s < 255; ++s) {
    // Track information comes first because it shows an unfinished track. When the drive does not
    // answer, the session search supplies the start. Only the last session then gets a size, from
    // READ CAPACITY; earlier sessions print size 0.
    if (burner.ReadTrackInformation(static_cast<uint8_t>(s))) {
      const TTrackExtent track = RecordedExtent(burner.TrackInfo());
      std::printf("  session %d: start %u, size %u%s\n", s, track.start, track.size,
                  track.open ? " (unfinished)" : "");
      continue;
    }
    TSessionStart at;
    // A session the search cannot locate is skipped and gets no line.
    if (FindSessionStart(burner, static_cast<uint8_t>(s), at, nullptr) <= 0) continue;
    uint32_t size = 0;
    if (uint32_t lastBlock, length;
        s == sessions && burner.ReadCapacity(lastBlock, length) && lastBlock >= at.block)
      size = lastBlock - at.block + 1;  // the last session runs to the disc's last block
    std::printf("  session %d: start %u, size %u\n", s, at.block, size);
  }
  const uint32_t used = burner.UsedBlocks(), free = burner.FreeBlocks(),
                 capacity = burner.DiscCapacity();
  std::printf("blocks: used %u, free %u, capacity %u\n", used, free, capacity);
  if (BdKind(kind)) {
    uint32_t user = 0;
    switch (burner.SpareAreas(user)) {
      case TSCSIDevice::TSpareAreas::Unformatted:
        std::printf("spare areas: unformatted\n");
        break;
      case TSCSIDevice::TSpareAreas::None:
        std::printf("spare areas: none (user area %u blocks)\n", user);
        break;
      case TSCSIDevice::TSpareAreas::Present:
        // With spares present, the spare size is one layer's block count, or two layers' when the
        // user area exceeds one layer, minus the user area. For example, a user area of
        // kBdLayerBlocks - 1000 prints 1000.
        std::printf("spare areas: %u blocks (user area %u blocks)\n",
                    (user > kBdLayerBlocks ? 2 : 1) * kBdLayerBlocks - user, user);
        break;
      default:
        std::printf("spare areas: unknown\n");
        break;
    }
  }
  return kDone;
}

// Accepts only --session options, the last one given wins, and the default is the last session.
// Lists the imported tree depth-first with backslash paths: directories show <DIR> and a trailing
// backslash, and files show their length.
int Ls(const std::vector<std::string>& args, const TGlobalOptions& options) {
  uint8_t session = 255;
  for (size_t i = 0; i < args.size(); ++i)
    if (!SessionOption(args, i, session)) return Usage();
  TDiscBurner burner;
  ReportMessages(burner, options.debug);
  int status = kDone;
  if (!OpenDrive(burner, options, TDriveUse::kRead, status)) return status;
  // The unfinished-session check runs before the import, so no partial file system is listed.
  if (!ReadableSession(burner, session)) return JobFailed(std::string(msg::kUnfinishedSession));
  // The compilation is emptied first so the listing holds only the imported session's entries.
  burner.Compilation().ClearCompilation(kJobCapacities);
  if (!burner.ImportSession(session)) return JobFailed("no file system found in that session");
  // Wrapped in std::function so the lambda can call itself for each subdirectory. Paths begin with
  // a backslash, as in "\DOCS\a.txt".
  std::function<void(const TDEntry*, const std::string&)> list = [&](const TDEntry* dir,
                                                                     const std::string& path) {
    for (const TFEntry* e = dir->FirstEntry; e; e = e->Next) {
      const std::string p = path + "\\" + e->LongName;
      if (e->IsDirectory()) {
        std::printf("%12s %s %s\\\n", "<DIR>", DateText(e->DateTime).c_str(), Printable(p).c_str());
        list(e->Directory, p);
      } else {
        std::printf("%12lld %s %s\n", static_cast<long long>(e->IsoLength),
                    DateText(e->DateTime).c_str(), Printable(p).c_str());
      }
    }
  };
  list(burner.RootDir(), "");
  // A partial listing is still printed; the exit status then tells whether directories went unread
  // or a limit was met.
  return ImportStatus(burner);
}

// Takes a disc path and a host destination, with --session allowed anywhere among them.
int Extract(const std::vector<std::string>& args, const TGlobalOptions& options) {
  uint8_t session = 255;
  std::vector<std::string> rest;
  for (size_t i = 0; i < args.size(); ++i) {
    // Only --session is read as an option here. Any other word, even one beginning with dashes,
    // counts as a path.
    if (args[i] == "--session") {
      if (!SessionOption(args, i, session)) return Usage();
    } else {
      rest.push_back(args[i]);
    }
  }
  if (rest.size() != 2) return Usage();
  TDiscBurner burner;
  ReportMessages(burner, options.debug);
  int status = kDone;
  if (!OpenDrive(burner, options, TDriveUse::kRead, status)) return status;
  if (!ReadableSession(burner, session)) return JobFailed(std::string(msg::kUnfinishedSession));
  burner.Compilation().ClearCompilation(kJobCapacities);
  if (!burner.ImportSession(session)) return JobFailed("no file system found in that session");
  std::string discPath = rest[0];
  // A missing leading backslash is added, so "DOCS\a.txt" and "\DOCS\a.txt" name the same file.
  if (discPath.empty() || discPath[0] != '\\') discPath = "\\" + discPath;
  // The last backslash splits folder from name. For "\a.txt", slash is 0 and the folder is the
  // root. For "\DOCS\a.txt", the folder is "\DOCS" and the name "a.txt".
  const size_t slash = discPath.find_last_of('\\');
  const TDEntry* dir =
      burner.Compilation().FindDirectory(slash == 0 ? "\\" : discPath.substr(0, slash));
  const TFEntry* entry = burner.Compilation().FindEntry(dir, discPath.substr(slash + 1));
  // A directory given as the path is refused just like a missing file.
  if (!entry || entry->IsDirectory()) {
    // A file may be missing because its directory could not be read.
    if (const int status = ImportStatus(burner); status != kDone) return status;
    return BadInput("no file " + rest[0] + " on the disc");
  }
  try {
    // ExtractFile signals success with 1. For any other value, a recorded unreadable block selects
    // the read message; otherwise the write message is used.
    if (burner.ExtractFile(entry, rest[1]) != 1)
      return JobFailed(burner.Compilation().ReadFailureBlock
                           ? "the file could not be read: block " +
                                 std::to_string(*burner.Compilation().ReadFailureBlock) +
                                 " cannot be read"
                           : "the file could not be written to " + rest[1]);
  } catch (const std::exception& e) {
    // Exceptions thrown during extraction exit as bad input.
    return BadInput(e.what());
  }
  // The size printed is the entry's recorded length.
  std::printf("%s: %lld bytes\n", rest[1].c_str(), static_cast<long long>(entry->IsoLength));
  return kDone;
}

// Takes no arguments and claims the drive exclusively before checking for anything to close.
int CloseSession(const std::vector<std::string>& args, const TGlobalOptions& options) {
  if (!args.empty()) return Usage();
  TDiscBurner burner;
  ReportMessages(burner, options.debug);
  int status = kDone;
  if (!OpenDrive(burner, options, TDriveUse::kExclusive, status)) return status;
  // A track still open, or a session whose tracks are closed but which was left open (a
  // burn whose fixation failed): either keeps the disc from readers until it is closed.
  if (!burner.UnfinishedSession() && !burner.SessionLeftOpen())
    return BadInput(std::string(msg::kNoUnfinishedSession));
  if (!burner.CloseUnfinishedSession()) return JobFailed(burner.LastErrorText());
  std::printf("closed the unfinished session on %s\n", burner.DeviceName().c_str());
  return kDone;
}

// --full passes 0 to StartErase, otherwise 1 is passed. --progress prints the percentage once per
// wait of up to a second.
int Erase(const std::vector<std::string>& args, const TGlobalOptions& given) {
  // A copy, so --progress can be turned on for this command alone.
  TGlobalOptions options = given;
  bool full = false;
  for (const std::string& a : args) {
    if (a == "--full")
      full = true;
    else if (a == "--progress")
      options.progress = true;
    else
      return Usage();
  }
  // The dispatcher outlives the drive object, whose end waits for the erase thread and
  // runs the hand-overs it still has.
  TQueueDispatcher dispatcher;
  TDiscBurner burner;
  ReportMessages(burner, options.debug);
  int status = kDone;
  if (!OpenDrive(burner, options, TDriveUse::kExclusive, status)) return status;
  if (!burner.IsErasable()) return BadInput("the medium cannot be erased");
  // The dispatcher and the completion callback are set before StartErase, so a completion reported
  // at once is still caught.
  burner.Dispatcher = &dispatcher;
  bool done = false, failed = false;
  burner.OnEraseDone = [&](TSCSIDevice*, bool withError) {
    failed = withError;
    done = true;
  };
  // When the start fails, done tells whether the drive already answered and refused, or never
  // became ready.
  if (!burner.StartErase(full ? 0 : 1))
    return JobFailed(done ? "the drive refused to erase the disc" : "the drive is not ready");
  // RunUntil runs queued hand-overs until done or 1000 ms pass. Each false return produces one
  // progress line when --progress is on.
  while (!dispatcher.RunUntil([&] { return done; }, 1000))
    if (options.progress) std::fprintf(stderr, "progress: %d%%\n", burner.EraseProgress());
  if (failed) return JobFailed("the drive reports that the erase failed");
  std::printf("erased\n");
  return kDone;
}

// Formats a BD-RE or BD-R, quick by default. "--spares none" formats without spare areas, and
// --full cannot go with it.
int Format(const std::vector<std::string>& args, const TGlobalOptions& given) {
  using F = TSCSIDevice::TBdFormat;
  TGlobalOptions options = given;
  F format = F::Quick;
  bool full = false;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--full")
      full = true;
    else if (args[i] == "--progress")
      options.progress = true;
    else if (args[i] == "--spares" && i + 1 < args.size())
      format = args[++i] == "none" ? F::WithoutSpares : F::WithSpares;
    else
      return Usage();
  }
  if (full && format == F::WithoutSpares)
    return BadInput(
        "--full certifies the disc into its spare areas: it cannot go with --spares none");
  TDiscBurner burner;
  ReportMessages(burner, options.debug);
  int status = kDone;
  if (!OpenDrive(burner, options, TDriveUse::kExclusive, status)) return status;
  const uint8_t kind = burner.MediumKind();
  if (kind != kKindBdRe && kind != kKindBdR)
    return BadInput("the " + std::string(MediumKindName(kind)) + " in " + burner.DeviceName() +
                    " is not a BD-RE or a BD-R: nothing was formatted");
  // shown keeps the last percent, so a repeated value prints once. Negative values are never
  // printed but are still recorded.
  int shown = -1;
  const bool formatted = burner.FormatBd(format, full, [&](int percent) {
    if (options.progress && percent >= 0 && percent != shown)
      std::fprintf(stderr, "progress: %d%%\n", percent);
    shown = percent;
  });
  if (!formatted) return JobFailed(burner.LastErrorText());
  uint32_t blocks = 0;
  // blocks receives the user area after formatting. Every answer other than None is reported as
  // "spare areas", including Unformatted and unknown.
  const auto spares = burner.SpareAreas(blocks);
  std::printf("formatted: %u blocks, %s\n", blocks,
              spares == TSCSIDevice::TSpareAreas::None ? "no spare areas" : "spare areas");
  return kDone;
}

}  // namespace melvaro::cli

namespace melvaro::cli {

// Without arguments it ejects; --load closes the tray, and --toggle moves it either way.
int Eject(const std::vector<std::string>& args, const TGlobalOptions& options) {
  bool load = false, toggle = false;
  for (const std::string& a : args) {
    if (a == "--load")
      load = true;
    else if (a == "--toggle")
      toggle = true;
    else
      return Usage();
  }
  if (load && toggle) return BadInput("--load closes the tray, --toggle moves it: give one");
  TDiscBurner burner;
  ReportMessages(burner, options.debug);
  // SelectDrive picks a drive only when one is named, and it has already refused an empty list, so
  // front() has an entry.
  if (!SelectDrive(burner, options)) return kBadInput;
  if (options.drive.empty()) burner.SelectDevice(burner.DeviceList().front());
  if (burner.DriveInUse())  // never open the tray under another program's job
    return JobFailed(std::string(msg::kDriveInUse) + " (" + burner.DeviceName() + ")");
  if (toggle) {
    switch (burner.ToggleTray()) {
      case TSCSIDevice::TTrayMove::Closed:
        std::printf("loaded %s\n", burner.DeviceName().c_str());
        return kDone;
      case TSCSIDevice::TTrayMove::Opened:
        std::printf("ejected %s\n", burner.DeviceName().c_str());
        return kDone;
      case TSCSIDevice::TTrayMove::Failed:
        break;
    }
    // A failed toggle is reported as the drive being in use if that is now the case, and otherwise
    // with the drive's last error.
    if (burner.DriveInUse())
      return JobFailed(std::string(msg::kDriveInUse) + " (" + burner.DeviceName() + ")");
    return JobFailed("the tray of " + burner.DeviceName() + " did not move (" +
                     burner.LastErrorText() + ")");
  }
  // Removal is allowed before ejecting so that a prevented removal does not keep the disc in;
  // loading skips this.
  if (!load) burner.AllowMediumRemoval(true);
  // EjectMedium(true) ejects, and EjectMedium(false) closes the tray.
  if (!burner.EjectMedium(!load))
    return JobFailed(std::string(load ? "the tray of " : "the disc in ") + burner.DeviceName() +
                     (load ? " did not close" : " was not ejected") + " (" +
                     burner.LastErrorText() + ")");
  std::printf("%s %s\n", load ? "loaded" : "ejected", burner.DeviceName().c_str());
  return kDone;
}

}  // namespace melvaro::cli
