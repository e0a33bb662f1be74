// melvaro-vrec: loads, ejects, inspects and dumps the media of the virtual recorder,
// and switches its faults.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "drive_config.h"
#include "drive_store.h"
#include "platform/atomic_file.h"
#include "platform/program_folder.h"
#include "recorder.h"
#include "wav_writer.h"

namespace {

using namespace melvaro;
using namespace melvaro::vrec;

// Printed for help and appended to parse and unknown-command errors; main prints it for --help or
// help before parsing or touching the drive folder.
const char* kUsage =
    "usage: melvaro-vrec COMMAND [OPTIONS]\n"
    "  init [--realistic]                write the default drives.ini (when there is none)\n"
    "                                    and empty drives; --realistic: drive timing as a\n"
    "                                    real recorder's, for demonstrations\n"
    "  drives                            list the drives\n"
    "  load --drive N --medium KIND      KIND: cd-r cd-rw dvd-r dvd-r-dl dvd-rw dvd-rw-ro\n"
    "                                    dvd+r dvd+r-dl dvd+rw dvd+rw-dl dvd-ram\n"
    "                                    bd-r bd-r-dl bd-re bd-re-dl\n"
    "                                    cd-rom:FILE dvd-rom:FILE bd-rom:FILE\n"
    "  eject --drive N [--open]          take the medium out; --open leaves the tray\n"
    "                                    open (NOT READY 3Ah/02h rather than 3Ah/01h)\n"
    "  status --drive N                  medium, disc state, formatting, sessions and\n"
    "                                    tracks\n"
    "  dump --drive N -o FILE            the user data area as 2048-byte blocks\n"
    "  export-audio --drive N -o DIR     the audio tracks as WAV files, each from its\n"
    "                                    index 1 to the next track's pause\n"
    "  export-cdtext --drive N -o FILE   the lead-in's CD-Text as a pack file: the 4-byte\n"
    "                                    header READ TOC format 5 answers with, then the\n"
    "                                    18-byte packs\n"
    "  fault --drive N NAME[=VALUE]...   no-medium unit-attention busy=K medium-error-at=LBA\n"
    "                                    write-error-at=LBA write-protect refuse-blank\n"
    "                                    corrupt-read=LBA flush-error close-error[=F]\n"
    "                                    refuse-write-parameters refuse-cue-sheet\n"
    "                                    gone gone-at=LBA clear\n"
    "The folder is MELVARO_VREC, else the program folder's vrec.\n";

// Writes the prefixed message to standard error and returns exit status 1, so each command can end
// with return Fail(...).
int Fail(const std::string& message) {
  std::cerr << "melvaro-vrec: " << message << "\n";
  return 1;
}

// The parsed command line: the command word, each recognised option keyed by its own spelling, and
// the remaining positional words, which only the fault command reads.
struct TArgs {
  std::string command;
  std::map<std::string, std::string> options;
  std::vector<std::string> rest;
};

// On failure sets error and returns false through the comma expressions. --drive, --medium and -o
// take the next word, and a repeated option keeps its last value. --realistic and --open are
// stored as "yes" so that count() tests them. Any other word starting with -- is rejected;
// everything else, including single-dash words other than -o, goes to rest.
bool Parse(int argc, char** argv, TArgs& args, std::string& error) {
  if (argc < 2) return error = "no command", false;
  args.command = argv[1];
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--drive" || a == "--medium" || a == "-o") {
      if (i + 1 >= argc) return error = a + " needs a value", false;
      args.options[a] = argv[++i];
    } else if (a == "--realistic" || a == "--open") {
      args.options[a] = "yes";
    } else if (a.rfind("--", 0) == 0) {
      return error = "unknown option " + a, false;
    } else {
      args.rest.push_back(a);
    }
  }
  return true;
}

// Accepts only a decimal number below count. An empty value, trailing characters such as "1x", or
// a number at or past count fails; "-1" wraps in strtoul to a huge value and fails the same test.
// main rejects an empty drive list first, so count - 1 in the message does not wrap.
bool DriveIndex(const TArgs& args, size_t count, size_t& index, std::string& error) {
  auto it = args.options.find("--drive");
  if (it == args.options.end()) return error = "--drive N is needed", false;
  char* end = nullptr;
  const unsigned long n = std::strtoul(it->second.c_str(), &end, 10);
  if (it->second.empty() || *end || n >= count)
    return error = "no drive " + it->second + " (drives 0 to " + std::to_string(count - 1) + ")",
           false;
  index = n;
  return true;
}

// Only the low two bits choose the name; for example 0x0E & 3 = 2 gives "complete".
std::string StateName(uint8_t status) {
  static const char* names[] = {"empty", "incomplete", "complete", "other"};
  return names[status & 3];
}

// Low two bits again, here with 3 meaning a complete last session.
std::string SessionStateName(uint8_t state) {
  static const char* names[] = {"empty", "incomplete", "damaged", "complete"};
  return names[state & 3];
}

// Milliseconds since the epoch, the clock that the background format's remaining time is taken
// against.
int64_t WallClockMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string BackgroundFormatText(const TMedium& m, int64_t nowMs) {
  // Rounds the remaining milliseconds up to whole seconds: 1500 ms shows as 2 s and 1 ms as 1 s,
  // and only 0 ms shows as 0.
  const uint32_t left = (m.BackgroundFormatRemainingMs(nowMs) + 999) / 1000;
  // Complete leaves the switch for the final return, which also covers any value no case lists.
  switch (m.backgroundFormat) {
    case TBackgroundFormat::None:
      return "not started";
    case TBackgroundFormat::Stopped:
      return "stopped, " + std::to_string(left) + " s to go";
    case TBackgroundFormat::Running:
      return "running, " + std::to_string(left) + " s to go";
    case TBackgroundFormat::Complete:
      break;
  }
  return "complete";
}

// The state beyond sessions and tracks: formatting, blanking, the layer break.
void PrintMediumState(const TMedium& m) {
  // Each line below prints only for the medium kinds it names, so most media print at most one or
  // two of them.
  if (m.IsPlusRw())
    std::cout << "background format: " << BackgroundFormatText(m, WallClockMs()) << "\n";
  if (m.kind == TMediumKind::DvdRwRo)
    std::cout << "formatted size: " << m.capacity << " of " << m.Info().capacity << " blocks\n";
  if (m.IsBdRe() && !m.formatted) std::cout << "formatted: no\n";
  // The spare areas are the kind's full capacity less the user area: a kind of 1000 blocks with a
  // user area of 900 shows spare areas of 100 blocks.
  if ((m.IsBdRe() && m.formatted) || m.IsBdR())
    std::cout << "user area: " << m.capacity << " blocks, "
              << (m.capacity < m.Info().capacity
                      ? "spare areas " + std::to_string(m.Info().capacity - m.capacity) + " blocks"
                      : std::string("no spare areas"))
              << "\n";
  if (m.minimallyBlanked) std::cout << "minimally blanked: disc-at-once recording only\n";
  // A layerZeroBlocks of zero counts as unset by the host, and LayerZeroCapacity's value is then
  // labelled the default.
  if (m.kind == TMediumKind::DvdPlusRDl)
    std::cout << "layer 0: " << m.LayerZeroCapacity() << " blocks"
              << (m.layerZeroBlocks ? ", set by the host" : ", default") << "\n";
}

// The lead-in's CD-Text as its packs hold it: for each kind of text of block 0 the
// strings in order (the disc's first, then track 1's and on; TAB repeats the previous).
void PrintCdText(const std::vector<uint8_t>& packs) {
  if (packs.empty()) return;
  // Packs are 18 bytes; a trailing partial pack is left out of both this count and the loop below.
  std::cout << "cd-text: " << packs.size() / 18 << " packs\n";
  static const char* kKinds[] = {"title",    "performer", "songwriter",
                                 "composer", "arranger",  "message"};
  // Pack types 0x80 to 0x85 index kKinds in order; other pack types are not shown.
  for (uint8_t kind = 0x80; kind <= 0x85; ++kind) {
    std::string bytes;
    // Bits 4 to 6 of byte 3 give the block number. Only block 0 is joined, taking the 12 text
    // bytes at offset 4 of each pack in pack order.
    for (size_t at = 0; at + 18 <= packs.size(); at += 18)
      if (packs[at] == kind && (packs[at + 3] & 0x70) == 0)
        bytes.append(reinterpret_cast<const char*>(&packs[at + 4]), 12);
    if (bytes.empty()) continue;
    while (!bytes.empty() && bytes.back() == '\0') bytes.pop_back();
    std::cout << "  " << kKinds[kind - 0x80] << ":";
    size_t start = 0;
    for (;;) {
      // Strings are NUL-separated. When no NUL remains, find gives npos, min clamps it to the
      // size, and the loop ends after that string; "A\0B" prints "A" then "B".
      const size_t end = std::min(bytes.find('\0', start), bytes.size());
      std::string text;
      for (unsigned char c : bytes.substr(start, end - start)) {
        // A TAB is printed as the two characters \t so that a repeated-string marker stays
        // visible.
        if (c == '\t') {
          text += "\\t";
        } else if (c < 0x80) {
          text += static_cast<char>(c);
        } else {  // ISO 8859-1 to UTF-8
          // A byte of 0x80 or above becomes two UTF-8 bytes: 0xE9 gives 0xC3 0xA9.
          text += static_cast<char>(0xC0 | (c >> 6));
          text += static_cast<char>(0x80 | (c & 0x3F));
        }
      }
      std::cout << " \"" << text << "\"";
      if (end >= bytes.size()) break;
      start = end + 1;
    }
    std::cout << "\n";
  }
}

// The CD-Text as a pack file: the header READ TOC format 5 gives (data length, two
// reserved bytes), then the packs; written to a temporary file renamed over FILE.
int ExportCdText(TDriveStore& store, const std::string& file) {
  const TMedium* m = store.Medium();
  if (!m) return Fail("no medium in the drive");
  if (m->cdText.empty()) return Fail("the disc carries no CD-Text");
  std::string bytes(4, '\0');
  // The length counts the two reserved bytes and the packs but not itself. For example, 10 packs
  // of 180 bytes give 182, stored big-endian as 0x00 0xB6.
  const size_t length = m->cdText.size() + 2;
  bytes[0] = static_cast<char>(length >> 8 & 0xFF);
  bytes[1] = static_cast<char>(length & 0xFF);
  bytes.append(reinterpret_cast<const char*>(m->cdText.data()), m->cdText.size());
  std::string error;
  if (!WriteFileAtomically(file, bytes, false, &error)) return Fail(error);
  std::cout << "exported " << m->cdText.size() / 18 << " CD-Text packs to " << file << "\n";
  return 0;
}

// Prints a drive's identity, tray, medium and track layout. Status itself calls no save, so the
// settled background format below changes only what this printout shows.
int Status(const TDriveConfig& config, TDriveStore& store, size_t index) {
  std::cout << "drive " << index << ": " << config.vendor << " " << config.product << " "
            << config.revision << "\n";
  std::cout << "tray: " << (store.TrayOpen() ? "open" : "closed") << "\n";
  TMedium* m = store.Medium();
  if (!m) {
    std::cout << "medium: none\n";
    return 0;
  }
  // A background format whose time has come is shown complete; the drive records that
  // with its next command.
  m->SettleBackgroundFormat(WallClockMs());
  std::cout << "medium: " << m->Info().name << " (" << m->Info().display << ")"
            << (store.TrayOpen() ? ", tray open" : "") << "\n";
  // The overwrite suffix appears only for overwritable media, whose formatting the disc state
  // alone does not show.
  std::cout << "disc: " << StateName(m->DiscStatus()) << ", last session "
            << SessionStateName(m->LastSessionState())
            << (m->IsOverwrite() ? (m->formatted ? ", formatted" : ", unformatted") : "") << "\n";
  std::cout << "capacity: " << m->capacity << " blocks, recorded " << m->RecordedBlocks() << "\n";
  PrintMediumState(*m);
  // Overwritable media print as one closed session holding one data track over the whole capacity,
  // and only once formatted; unformatted ones print no sessions at all.
  if (m->IsOverwrite()) {
    if (m->formatted)
      std::cout << "session 1: start 0, size " << m->capacity << ", closed\n"
                << "  track 1: start 0, size " << m->capacity << ", mode data, next writable "
                << m->recordedEnd << "\n";
    return 0;
  }
  // Track numbers run on across sessions, so the second session's first track follows the first
  // session's last.
  int number = 0;
  for (size_t s = 0; s < m->sessions.size(); ++s) {
    const TSession& session = m->sessions[s];
    // A session spans from its first track's start to the greatest track end; a session with no
    // tracks shows start 0 and size 0.
    const uint32_t start = session.tracks.empty() ? 0 : session.tracks.front().start;
    uint32_t end = start;
    for (const TTrack& t : session.tracks) end = std::max(end, t.End());
    std::cout << "session " << s + 1 << ": start " << start << ", size " << end - start << ", "
              << (session.closed ? "closed" : "open") << (session.atOnce ? ", written at once" : "")
              << "\n";
    for (const TTrack& t : session.tracks) {
      ++number;
      if (session.atOnce) {
        // Index 0 (the pause) and index 1; track 1's pause lies before block 0.
        const int64_t index0 =
            &t == &session.tracks.front() ? -int64_t{session.firstPause} : int64_t{t.start};
        std::cout << "  track " << number << ": index 00 " << index0 << ", index 01 "
                  << t.IndexOne() << ", size " << t.Size() - t.pregap << ", pause "
                  << t.IndexOne() - index0 << ", mode audio\n";
        continue;
      }
      std::cout << "  track " << number << ": start " << t.start << ", size " << t.Size()
                << ", mode " << (t.audio ? "audio" : "data") << ", next writable ";
      // Shows no next writable address once the track is closed, the disc is complete or the track
      // is full.
      if (t.closed || m->complete || t.Full())
        std::cout << "none";
      else
        std::cout << t.NextWritable();
      if (t.reserved) std::cout << ", reserved";
      if (t.pregap) std::cout << ", pre-gap " << t.pregap;
      std::cout << "\n";
    }
  }
  PrintCdText(m->cdText);
  // When InvisibleTrackStart gives a start, the blocks from there to the capacity are shown as
  // free.
  if (const auto next = m->InvisibleTrackStart())
    std::cout << "next track: start " << *next << ", free " << m->capacity - *next << "\n";
  return 0;
}

// Copies blocks [0, blocks) of the data file, keeping zero blocks as holes; written to
// a temporary file renamed over FILE at the end.
int Dump(TDriveStore& store, const std::string& file) {
  const TMedium* m = store.Medium();
  if (!m) return Fail("no medium in the drive");
  // Copies only RecordedBlocks, so the file ends with the recorded area, not at the capacity.
  const uint32_t blocks = m->RecordedBlocks();
  const std::string temp = file + ".part";
  // The temporary file is written with pwrite at each block's own offset, so skipped blocks leave
  // holes.
  const int out = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) return Fail("cannot create " + temp + ": " + std::strerror(errno));
  std::vector<uint8_t> chunk(32 * 2048);
  std::string error;
  bool ok = true;
  // Reads 32 blocks (64 KiB) at a time; 70 blocks are read as 32, 32 and 6. A failed read keeps
  // ReadData's error and stops.
  for (uint32_t at = 0; at < blocks && ok; at += 32) {
    const uint32_t n = std::min<uint32_t>(32, blocks - at);
    if (!store.ReadData(at, n, chunk.data(), &error)) {
      ok = false;
      break;
    }
    for (uint32_t i = 0; i < n; ++i) {
      const uint8_t* b = chunk.data() + size_t{i} * 2048;
      bool zero = true;
      // An all-zero block is not written; its range stays a hole that reads back as zeros.
      for (size_t k = 0; k < 2048 && zero; ++k) zero = b[k] == 0;
      if (zero) continue;
      if (pwrite(out, b, 2048, off_t{at + i} * 2048) != 2048) {
        error = "cannot write " + temp + ": " + std::strerror(errno);
        ok = false;
        break;
      }
    }
  }
  // Sets the size to blocks * 2048, so trailing zero blocks that were never written still count in
  // the file's length.
  if (ok && ftruncate(out, off_t{blocks} * 2048) != 0) {
    error = "cannot write " + temp + ": " + std::strerror(errno);
    ok = false;
  }
  // A close error is taken only when nothing failed earlier, so the first error's message is kept.
  if (close(out) != 0 && ok) {
    error = "cannot write " + temp + ": " + std::strerror(errno);
    ok = false;
  }
  if (ok && rename(temp.c_str(), file.c_str()) != 0) {
    error = "cannot replace " + file + ": " + std::strerror(errno);
    ok = false;
  }
  // Any failure removes the temporary file and leaves an existing FILE untouched.
  if (!ok) {
    unlink(temp.c_str());
    return Fail(error);
  }
  std::cout << "dumped " << blocks << " blocks to " << file << "\n";
  return 0;
}

// Writes each recorded audio track to trackNN.wav. NN counts every track across all sessions, data
// tracks included. An existing folder is reused. The first failing track ends the command, and
// files already written stay.
int ExportAudio(TDriveStore& store, const std::string& folder) {
  const TMedium* m = store.Medium();
  if (!m) return Fail("no medium in the drive");
  if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST)
    return Fail("cannot create " + folder + ": " + std::strerror(errno));
  int number = 0, exported = 0;
  // Holds 27 raw 2352-byte sectors, the most read per call.
  std::vector<uint8_t> sectors(27 * 2352);
  std::string error;
  for (const TSession& s : m->sessions)
    for (const TTrack& t : s.tracks) {
      ++number;
      if (!t.audio || !t.recorded) continue;
      char name[32];
      std::snprintf(name, sizeof name, "track%02d.wav", number);
      const std::string path = JoinPath(folder, name);
      const std::string temp = path + ".part";
      FILE* out = std::fopen(temp.c_str(), "wb");
      if (!out) return Fail("cannot create " + temp + ": " + std::strerror(errno));
      // From index 1 on: the pre-gap's silence is not part of the track's music.
      const uint32_t blocks = t.recorded - t.pregap;
      // Sizes the header for the audio alone: 1000 blocks give 2,352,000 bytes.
      const auto header = CdWaveHeader(blocks * 2352);
      bool ok = std::fwrite(header.data(), 1, header.size(), out) == header.size();
      for (uint32_t at = 0; at < blocks && ok; at += 27) {
        const uint32_t n = std::min<uint32_t>(27, blocks - at);
        // Reads from IndexOne + at, so the file's first sector is the track's index 1 and runs for
        // recorded - pregap blocks.
        ok = store.ReadAudio(t.IndexOne() + at, n, sectors.data(), &error) &&
             std::fwrite(sectors.data(), 1, size_t{n} * 2352, out) == size_t{n} * 2352;
      }
      // fclose runs even after a failed write, and its own failure also fails the track.
      ok = std::fclose(out) == 0 && ok;
      // The temporary file replaces trackNN.wav only when every step succeeded, and otherwise it
      // is removed. The message adds the store's error when a read set one.
      if (!ok || rename(temp.c_str(), path.c_str()) != 0) {
        unlink(temp.c_str());
        return Fail("cannot write " + path + (error.empty() ? "" : ": " + error));
      }
      std::cout << path << "\n";
      ++exported;
    }
  if (!exported) std::cout << "no audio tracks\n";
  return 0;
}

// spec is "KIND" or "KIND:FILE". Pressed kinds need an image file; all other kinds start blank and
// refuse a ":" suffix.
int Load(TDriveStore& store, const std::string& spec) {
  // With no colon, substr(0, npos) takes the whole spec as the name.
  const size_t colon = spec.find(':');
  const std::string name = spec.substr(0, colon);
  const auto kind = KindByName(name);
  if (!kind) return Fail("unknown medium " + spec);
  const bool pressed = KindInfo(*kind).recording == TRecording::Pressed;
  std::string error;
  if (pressed) {
    if (colon == std::string::npos || colon + 1 == spec.size())
      return Fail(name + " needs an image: " + name + ":FILE");
    const std::string image = spec.substr(colon + 1);
    struct stat st;
    if (stat(image.c_str(), &st) != 0)
      return Fail("cannot open " + image + ": " + std::strerror(errno));
    // The image must be non-empty and whole blocks: a 4,096,000-byte file gives 2000 blocks.
    if (st.st_size == 0 || st.st_size % 2048 != 0)
      return Fail(image + " is not a whole number of 2048-byte blocks");
    const uint64_t blocks = st.st_size / 2048;
    // Each pressed kind has its own block limit; every kind other than CD-ROM and BD-ROM takes the
    // last value.
    const uint64_t limit = *kind == TMediumKind::CdRom   ? 405000
                           : *kind == TMediumKind::BdRom ? 2 * kBdLayerBlocks
                                                         : 4173824;
    if (blocks > limit) return Fail(image + " does not fit on a " + KindInfo(*kind).display);
    if (!store.InsertMedium(TMedium::Pressed(*kind, static_cast<uint32_t>(blocks)), image, &error))
      return Fail(error);
  } else {
    if (colon != std::string::npos) return Fail(name + " takes no image");
    if (!store.InsertMedium(TMedium::Blank(*kind), "", &error)) return Fail(error);
  }
  // A load arms a pending unit attention.
  if (store.Faults().unitAttention == TUnitAttention::Armed) {
    store.Faults().unitAttention = TUnitAttention::Pending;
    if (!store.SaveFaults(&error)) return Fail(error);
  }
  std::cout << "loaded " << KindInfo(*kind).display << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  TArgs args;
  std::string error;
  // Help is answered before parsing and before the drive folder is touched.
  if (argc >= 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "help")) {
    std::cout << kUsage;
    return 0;
  }
  if (!Parse(argc, argv, args, error)) return Fail(error + "\n" + kUsage);
  const std::string folder = VrecFolder();
  if (args.command == "init" && args.options.count("--realistic")) {
    // Written before InitFolder would write the fast defaults; an existing drives.ini
    // is kept either way.
    struct stat st;
    const std::string ini = JoinPath(folder, "drives.ini");
    // A failing stat is taken as no drives.ini; the realistic settings are then written, and an
    // existing file is left alone.
    if (stat(ini.c_str(), &st) != 0) {
      if (!InitFolder(folder, &error)) return Fail(error);
      if (!WriteFileAtomically(ini, FormatDrivesIni(RealisticDrives()), true, &error))
        return Fail(error);
    }
  }
  // Runs for every command, so the folder exists before the drive list is read.
  if (!InitFolder(folder, &error)) return Fail(error);
  const auto configs = LoadDriveConfigs(folder, &error);
  if (!configs) return Fail(error);
  if (configs->empty()) return Fail("drives.ini lists no drives");

  if (args.command == "init" || args.command == "drives") {
    for (size_t i = 0; i < configs->size(); ++i) {
      // Each drive's store is refreshed and listed; init also saves a state file for any drive
      // that has none and leaves existing ones alone.
      TDriveStore store(folder, static_cast<int>(i));
      if (!store.Refresh(&error)) return Fail(error);
      struct stat st;
      if (args.command == "init" && stat(store.StatePath().c_str(), &st) != 0 &&
          !store.SaveState(&error))
        return Fail(error);
      const TDriveConfig& c = (*configs)[i];
      std::cout << i << ": " << c.vendor << " " << c.product << " " << c.revision << ", medium "
                << (store.Medium() ? store.Medium()->Info().name : "none") << "\n";
    }
    if (args.command == "init") std::cout << "folder " << folder << "\n";
    return 0;
  }

  size_t index = 0;
  if (!DriveIndex(args, configs->size(), index, error)) return Fail(error);
  TDriveStore store(folder, static_cast<int>(index));
  // eject and load go on when Refresh fails, since each sets a new medium state; every other
  // command needs the stored state.
  if (!store.Refresh(&error) && args.command != "eject" && args.command != "load")
    return Fail(error);

  if (args.command == "load") {
    auto it = args.options.find("--medium");
    if (it == args.options.end()) return Fail("--medium KIND is needed");
    return Load(store, it->second);
  }
  if (args.command == "eject") {
    if (!store.RemoveMedium(&error)) return Fail(error);
    if (args.options.count("--open")) {
      // The tray is opened only after the medium is removed, and this state is saved separately;
      // without --open the tray stays as RemoveMedium left it.
      store.SetTrayOpen(true);
      if (!store.SaveState(&error)) return Fail(error);
    }
    std::cout << (args.options.count("--open") ? "ejected, tray open\n" : "ejected\n");
    return 0;
  }
  if (args.command == "status") return Status((*configs)[index], store, index);
  if (args.command == "dump" || args.command == "export-audio" || args.command == "export-cdtext") {
    auto it = args.options.find("-o");
    if (it == args.options.end()) return Fail("-o is needed");
    if (args.command == "export-cdtext") return ExportCdText(store, it->second);
    return args.command == "dump" ? Dump(store, it->second) : ExportAudio(store, it->second);
  }
  if (args.command == "fault") {
    // fault with no names only prints the current faults.
    if (args.rest.empty()) {
      const std::string now = store.Faults().Serialize();
      std::cout << (now.empty() ? "no faults" : now) << "\n";
      return 0;
    }
    // Names are applied in order. The first name Apply rejects ends the command before SaveFaults,
    // so none of this call's changes are stored.
    for (const std::string& f : args.rest)
      if (!store.Faults().Apply(f, &error)) return Fail(error);
    if (!store.SaveFaults(&error)) return Fail(error);
    const std::string now = store.Faults().Serialize();
    std::cout << (now.empty() ? "no faults" : now) << "\n";
    return 0;
  }
  return Fail("unknown command " + args.command + "\n" + kUsage);
}
