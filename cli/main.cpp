// melvaro-cli: the engine's jobs from the command line.
//
// The command line is read here, in one grammar for every command (CLI11): global options
// before the command, the command's own options and operands after it, "--name VALUE"
// or "--name=VALUE", "--" before operands that begin with "-". Every command has its own
// --help, and an error names the option or operand at fault. A command's handler gets its
// arguments back in one plain form: the options given, then the operands.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>
#include <vector>

#include "audio/file_info_text.h"
#include "audio_file_info.h"
#include "burner/disc_burner.h"
#include "commands.h"

using namespace melvaro;

namespace melvaro::cli {

namespace {

using THandler = int (*)(const std::vector<std::string>&, const TGlobalOptions&);

// A command as the parser knows it: its options with the spelling its handler reads, and
// its operands.
struct TCommand {
  // The subcommand this entry stands for; the main CLI::App owns it, so the pointer stays valid as
  // long as that parser lives.
  CLI::App* app = nullptr;
  // The handler main calls with Arguments() and the global options when this command is the one
  // parsed.
  THandler run = nullptr;
  std::string operands;  // for the usage line
  // One registered option, paired with the single word its handler looks for.
  struct TGiven {
    CLI::Option* option;
    // The one name the handler receives whichever alias was typed, e.g. "-o" for "-o,--output" and
    // "--load" for "--load,--close".
    std::string spelling;
    // True for an option with a value, false for a flag. It decides whether Arguments adds a value
    // after the spelling, and whether a given option must also read true to count.
    bool value;
  };
  // Kept in the order the options were added, which is the order Arguments passes them on.
  std::vector<TGiven> options;
  // The positional options, in the order Operands added them, so a handler finds its operands in
  // that order after the options.
  std::vector<CLI::Option*> operandOptions;

  // CLI11 takes the comma-separated `names` as aliases; each builder returns the entry so that the
  // command definitions in main can chain calls.
  TCommand& Flag(const std::string& names, const std::string& spelling, const std::string& help) {
    options.push_back({app->add_flag(names, help), spelling, false});
    return *this;
  }
  // An option with a value; given more than once, the last one counts.
  TCommand& Value(const std::string& names, const std::string& spelling, const std::string& type,
                  const std::string& help, const CLI::Validator* check = nullptr) {
    // The type name only shows in the help text, e.g. "IMAGE" in "-o,--output IMAGE".
    CLI::Option* o = app->add_option(names, help)
                         ->type_name(type)
                         ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    // A validator that returns a non-empty text makes parse throw a ParseError that carries that
    // text and names the option.
    if (check) o->check(*check);
    options.push_back({o, spelling, true});
    return *this;
  }
  // Applies to the option added last, so it must follow right after the Value or Flag it belongs
  // to.
  TCommand& Required() {
    options.back().option->required();
    return *this;
  }
  TCommand& Operands(const std::string& name, int count, const std::string& help) {
    // required() demands at least one value; with a negative count there is no upper limit,
    // otherwise exactly `count` values, e.g. extract's DISC-PATH and DEST take one positional word
    // each, in that order.
    CLI::Option* o = app->add_option(name, help)->required();
    if (count < 0)
      o->expected(CLI::detail::expected_max_vector_size);  // one or more, all taken
    else
      o->expected(count);
    operandOptions.push_back(o);
    // Builds the operand part of the usage line, e.g. "DISC-PATH DEST" for extract and "PATH..."
    // for burn.
    operands += (operands.empty() ? "" : " ") + name + (count < 0 ? "..." : "");
    return *this;
  }

  // Flattens the parse into the handler's form, options first and then operands; e.g. "build-iso
  // -o x.iso --no-joliet a b" gives {"-o", "x.iso", "--no-joliet", "a", "b"}, in registration
  // order and not in the order typed.
  std::vector<std::string> Arguments() const {
    std::vector<std::string> args;
    for (const TGiven& o : options) {
      // Skips options not given, and flags given with a false value, so the handler only sees the
      // spelling of a flag that is on.
      if (o.option->count() == 0 || (!o.value && !o.option->as<bool>())) continue;
      args.push_back(o.spelling);
      // Only the last value goes to the handler, so repeated values never reach it.
      if (o.value) args.push_back(o.option->results().back());
    }
    // Each operand value in the order given, after every option.
    for (const CLI::Option* o : operandOptions)
      for (const std::string& value : o->results()) args.push_back(value);
    return args;
  }
};

// "max" or a speed in kB/s.
const CLI::Validator kSpeed(
    [](std::string& v) -> std::string {
      if (v == "max") return "";
      // At most five digits keeps std::stoi far from overflow before the range test; e.g. "70000"
      // passes the length check but fails the 65535 limit, "123456" fails the length, and "" or
      // "-1" fail the digit check.
      if (!v.empty() && v.size() <= 5 && v.find_first_not_of("0123456789") == std::string::npos &&
          std::stoi(v) <= 65535)
        return "";
      return "'" + v + "' is neither max nor a speed in kB/s up to 65535";
    },
    "", "speed");

// "last" or a session number.
CLI::Validator SessionCheck(bool zeroAllowed) {
  return CLI::Validator(
      [zeroAllowed](std::string& v) -> std::string {
        if (v == "last") return "";
        // At most three digits bounds stoi; "0" passes only when zeroAllowed, and a leading zero
        // such as "007" reads as 7.
        if (!v.empty() && v.size() <= 3 && v.find_first_not_of("0123456789") == std::string::npos &&
            (zeroAllowed || std::stoi(v) > 0))
          return "";
        return "'" + v + "' is neither last nor a session number";
      },
      "", "session");
}

const CLI::Validator kBootMode(
    [](std::string& v) -> std::string {
      // The names must match exactly; any other spelling or case is refused.
      if (v == "floppy" || v == "hard-disk" || v == "no-emulation") return "";
      return "'" + v + "' is none of floppy, hard-disk, no-emulation";
    },
    "", "boot mode");

const CLI::Validator kLoadSize(
    [](std::string& v) -> std::string {
      // Five digits, then 1 to 65535: "0" and "65536" are both refused with the same text.
      if (!v.empty() && v.size() <= 5 && v.find_first_not_of("0123456789") == std::string::npos &&
          std::stoi(v) >= 1 && std::stoi(v) <= 65535)
        return "";
      return "'" + v + "' is no sector count from 1 to 65535";
    },
    "", "sectors");

const CLI::Validator kSpares(
    [](std::string& v) -> std::string {
      // Only the two words are accepted; the help text of --spares explains what each selects.
      if (v == "default" || v == "none") return "";
      return "'" + v + "' is neither default nor none";
    },
    "", "spare areas");

// --import accepts session 0, while --session of ls and extract needs 1 or more or "last".
const CLI::Validator kImportSession = SessionCheck(true);
const CLI::Validator kSession = SessionCheck(false);

// Shown as the footer of the build-iso and burn help only.
const char* kPaths =
    "A PATH that is a file goes to the disc's root; a folder becomes a disc folder of its\n"
    "name with its whole contents.";
// The footer of the main help; commands clear it for their own help.
const char* kFooter =
    "--drive takes a devices entry, its H:T:L prefix or a zero-based index; without it the\n"
    "first drive holding a writable medium is used.\n"
    "'melvaro-cli COMMAND --help' tells a command's options.\n"
    "Exit status: 0 done, 1 the job failed, 2 bad usage or input.";

// The first operand of the command line, where the command should have been.
std::string FirstOperand(int argc, char** argv) {
  // Starts at 1 to skip the program name.
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // These global options take a value, so the word after them is skipped; otherwise "--drive 1
    // burnn" would report "1" rather than "burnn". The "--drive=1" form starts with '-' and is
    // skipped whole.
    if (a == "--drive" || a == "--transport" || a == "--library")
      ++i;
    else if (a.empty() || a[0] != '-')
      return a;
  }
  // No word outside the options was found; main then prints the parser's own message.
  return "";
}

}  // namespace

// Writes the general usage to standard error and returns kBadInput, so callers can return it
// directly.
int Usage() {
  std::fputs(
      "usage: melvaro-cli [--drive ID] [--transport auto|pass-through|library] [--library FILE]\n"
      "                   [--debug] [--progress] COMMAND [OPTIONS] [ARGS]\n"
      "'melvaro-cli --help' lists the commands, 'melvaro-cli COMMAND --help' tells one.\n",
      stderr);
  return kBadInput;
}

int AudioInfo(const std::vector<std::string>& args, const TGlobalOptions&) {
  // Exactly one operand; anything else gets the general usage and status 2.
  if (args.size() != 1) return Usage();
  // Files in a format the engine decodes get their own report; every other file is read as MP3.
  if (IsDecodedAudioFile(args[0])) return DecodedAudioInfo(args[0]);
  audio::TAudioInfo info;
  try {
    // A load failure is reported as bad input (status 2), not as a failed job.
    info.Load(args[0]);
  } catch (const std::exception& e) {
    return BadInput(
        std::string("An error occurs when try to load the information of the MP3 file (") +
        e.what() + ")");
  }
  const auto text = audio::DescribeMp3(info);
  std::printf(
      "File: %s\nDuration: %s\nVersion: %s\nFlags: %s\nParameters: %s\nInternal: %s\n"
      "Tag: %s\n",
      args[0].c_str(), text.duration.c_str(), text.version.c_str(), text.flags.c_str(),
      text.parameters.c_str(), text.internal.c_str(), text.tagStatus.c_str());
  const auto& tag = info.Tag();
  // The tag lines only follow when a tag was found; the "Tag:" line above is printed either way.
  if (tag.Found())
    std::printf(
        "Title: %s\nArtist: %s\nAlbum: %s\nYear: %s\nComment: %s\nTrack: %d\n"
        "Genre: %s (%d)\n",
        tag.Title().c_str(), tag.Artist().c_str(), tag.Album().c_str(), tag.Year().c_str(),
        tag.Comment().c_str(), tag.Track(), std::string(tag.GenreText()).c_str(), tag.Genre());
  return kDone;
}

int Devices(const std::vector<std::string>& args, const TGlobalOptions& options) {
  // devices takes no operands.
  if (!args.empty()) return Usage();
  TDiscBurner burner;
  ReportMessages(burner, options.debug);
  // Stops here with status 2 when SelectDrive fails, after the message it prints.
  if (!SelectDrive(burner, options)) return kBadInput;
  // Each drive with its state: " [ready]", " [tray open]", " [in use by another
  // program: HOLDER]"...
  const std::vector<std::string> entries = burner.DeviceList();
  for (const std::string& entry : entries) {
    // Each entry is selected in turn so that DriveStateText reports that drive; the last entry
    // listed stays selected afterwards.
    burner.SelectDevice(entry);
    std::printf("%s [%s]\n", entry.c_str(), DriveStateText(burner).c_str());
  }
  PrintNodeNotes(burner);
  return kDone;
}

}  // namespace melvaro::cli

int main(int argc, char** argv) {
  using namespace melvaro::cli;
  // Parse fills these fields through the variables bound below, before any handler runs.
  TGlobalOptions options;
  CLI::App app("melvaro-cli: data discs, audio CDs, images and erasing on CD and DVD recorders",
               "melvaro-cli");
  app.footer(kFooter);
  // Exactly one command; a command line without one makes parse throw, and the ParseError branch
  // below handles it.
  app.require_subcommand(1);
  app.add_option("--drive", options.drive, "the drive: a devices entry, its H:T:L or an index")
      ->type_name("ID");
  app.add_option("--transport", options.transport, "how drives are reached (default auto)")
      ->type_name("auto|pass-through|library")
      ->check(CLI::IsMember({"auto", "pass-through", "library"}).description(""));
  app.add_option("--library", options.library, "the drive plug-in to load")->type_name("FILE");
  app.add_flag("--debug", options.debug, "every debug line of the engine on standard error");
  app.add_flag("--progress", options.progress, "progress as one plain line per second");

  std::vector<TCommand> commands;
  // Returns a reference into `commands`, which stays valid only while the vector does not
  // reallocate.
  auto command = [&](const char* name, const char* help, THandler run) -> TCommand& {
    TCommand c;
    c.app = app.add_subcommand(name, help);
    // An empty footer per command, so only the main help shows kFooter; build-iso and burn set
    // kPaths afterwards.
    c.app->footer("");
    c.run = run;
    commands.push_back(std::move(c));
    return commands.back();
  };
  // The image options shared by build-iso and burn, so both handlers get the same option words.
  auto imageOptions = [](TCommand& c) {
    c.Value("--label", "--label", "TEXT", "the volume label (default MELVARO)")
        .Flag("--no-joliet", "--no-joliet", "ISO 9660 names only, without the Joliet tree")
        .Flag("--no-rock-ridge", "--no-rock-ridge",
              "no Rock Ridge: no POSIX names, permissions and links; links are followed")
        .Flag("--keep-owners", "--keep-owners",
              "record the files' owner and group (otherwise 0) in Rock Ridge")
        .Value("--boot", "--boot", "FILE", "an El Torito boot image for BIOS machines")
        .Value("--boot-mode", "--boot-mode", "floppy|hard-disk|no-emulation",
               "how the BIOS sees the boot image (default: floppy for a 1.2, 1.44 or 2.88 MB "
               "image, else no emulation)",
               &kBootMode)
        .Value("--boot-load-size", "--boot-load-size", "N",
               "512-byte sectors the BIOS loads of a no-emulation image (default 4)", &kLoadSize)
        .Flag("--boot-info-table", "--boot-info-table",
              "patch the boot-info table into a no-emulation image (isolinux, GRUB)")
        .Value("--efi-boot", "--efi-boot", "FILE",
               "an EFI system partition image (FAT, holding EFI/BOOT/BOOTX64.EFI)");
  };
  // 14 commands are registered below, under this capacity, so push_back never reallocates and the
  // references `c` and the chained calls stay valid; more than 18 commands would need a larger
  // reserve.
  commands.reserve(18);  // the references below stay valid

  command("devices", "the drives, one entry per line", Devices);
  command("info", "the drive, its capabilities and speeds, the medium and disc", Info);
  {
    TCommand& c = command("build-iso", "build an image file from files and folders", BuildIso);
    // Required() right after -o makes only the image file option mandatory.
    c.Value("-o,--output", "-o", "IMAGE", "the image file to write").Required();
    imageOptions(c);
    c.Flag("--cached", "--cached", "write through the read-ahead cache and the write thread")
        .Flag("--no-checksum", "--no-checksum",
              "do not write IMAGE.sha256 (the image's SHA-256, as sha256sum -c reads it)")
        .Operands("PATH", -1, "files and folders for the image");
    c.app->footer(kPaths);
  }
  {
    TCommand& c = command("burn", "burn files and folders as a data session", Burn);
    imageOptions(c);
    // The speed is checked by kSpeed here, unlike burn-audio's --speed, whose value reaches the
    // handler as typed.
    c.Value("--speed", "--speed", "max|KBPS", "the write speed (default the drive's)", &kSpeed)
        .Flag("--test-write", "--test-write", "simulate: the laser stays off")
        .Flag("--close-disc", "--close-disc", "close the disc: no session can follow")
        .Flag("--leave-track-open", "--leave-track-open", "do not close the track")
        .Flag("--opc", "--opc", "power calibration before writing")
        .Flag("--no-underrun-protection", "--no-underrun-protection",
              "switch the drive's buffer underrun protection off")
        .Value("--import", "--import", "last|N",
               "carry the files of an earlier session into the new one", &kImportSession)
        .Flag("--verify", "--verify", "read the session back and compare it with what was written")
        .Flag("--eject", "--eject", "eject the disc at the end")
        .Operands("PATH", -1, "files and folders for the session");
    c.app->footer(kPaths);
  }
  {
    TCommand& c = command("burn-iso", "burn an image file", BurnIso);
    c.Value("--speed", "--speed", "max|KBPS", "the write speed (default the drive's)", &kSpeed)
        .Flag("--verify", "--verify", "read the disc back and compare it with the image written")
        .Flag("--eject", "--eject", "eject the disc at the end")
        .Flag("--force", "--force",
              "burn an image that holds neither an ISO 9660 nor a UDF volume (refused "
              "otherwise)")
        .Operands("IMAGE", 1, "the image file");
  }
  command("burn-audio",
          "burn an audio CD from WAV, AIFF, FLAC, Ogg Vorbis, Opus and MP3 files, one track each",
          BurnAudio)
      .Value("--speed", "--speed", "max|N", "the write speed as a CD speed factor (16 for 16x)")
      .Flag("--test-write", "--test-write", "simulate: the laser stays off")
      .Flag("--sao", "--sao",
            "write the disc in one session at once (disc-at-once) rather than track by track")
      .Value("--pause", "--pause", "SECONDS",
             "with --sao: the pause before each track after the first, 0 to 10 (default 2); "
             "0 joins the tracks without a gap")
      .Flag("--cd-text", "--cd-text", "with --sao: CD-Text, each track's from its file")
      .Value("--album", "--album", "TEXT", "with --sao: the disc's title in the CD-Text")
      .Value("--performer", "--performer", "TEXT",
             "with --sao: the disc's performer in the CD-Text")
      .Flag("--eject", "--eject", "eject the disc at the end")
      .Operands("FILE", -1, "audio files, in the order of the tracks");
  command("cdtext", "the CD-Text of the disc in the drive", CdText);
  // erase and format have their own --progress after the command name; their handlers find it in
  // the arguments, apart from the global options.progress.
  command("erase", "erase a rewritable disc", Erase)
      .Flag("--full", "--full", "erase the whole disc rather than quickly")
      .Flag("--progress", "--progress",
            "the drive's progress as one plain line per second (as the global --progress)");
  command("format", "format a BD-RE, or give a blank BD-R spare areas", Format)
      .Value("--spares", "--spares", "default|none",
             "spare areas for defect management: the drive's default size (format 30h) or "
             "none (format 31h); without it the quick format 00h",
             &kSpares)
      .Flag("--full", "--full", "certify the whole disc (format 30h, slow) instead of quickly")
      .Flag("--progress", "--progress",
            "the drive's progress as one plain line per second (as the global --progress)");
  command("close-session", "close the session an interrupted burn left unfinished", CloseSession);
  command("eject", "open the tray", Eject)
      .Flag("--load,--close", "--load", "close the tray instead")
      .Flag("--toggle", "--toggle",
            "as a desktop's eject button: close the tray when it is open, else open it");
  command("ls", "the tree of a recorded session", Ls)
      .Value("--session", "--session", "N|last", "the session (default the last)", &kSession);
  // Two single operands, so the first positional word is DISC-PATH and the second is DEST.
  command("extract", "copy a file off a recorded session", Extract)
      .Value("--session", "--session", "N|last", "the session (default the last)", &kSession)
      .Operands("DISC-PATH", 1, "the file on the disc, as \\folder\\name")
      .Operands("DEST", 1, "where to write it");
  command("audio-info",
          "the MPEG and ID3 information of an MP3 file; the format, exact length and tags of "
          "a WAV, AIFF, FLAC, Ogg Vorbis or Opus file",
          AudioInfo)
      .Operands("FILE", 1, "the audio file");

  // Stays null unless a registered command was parsed.
  const TCommand* run = nullptr;
  std::vector<std::string> args;
  try {
    app.parse(argc, argv);
    for (const TCommand& c : commands)
      if (c.app->parsed()) {
        // Arguments runs inside the try, so a flag value that does not convert to bool lands in
        // the ParseError branch as well.
        args = c.Arguments();  // a flag's value is converted here
        run = &c;
      }
  } catch (const CLI::CallForHelp& e) {
    // Prints the help that was asked for, of the main program or of one command, and returns its
    // success status.
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    // The commands parsed before the error; empty when the error came before any command name.
    const auto chosen = app.get_subcommands();
    const TCommand* c = nullptr;
    for (const TCommand& each : commands)
      if (!chosen.empty() && each.app == chosen.front()) c = &each;
    // The error lies within a command's part, so the message names that command and gives its own
    // usage line with its operands; status 2.
    if (c) {
      std::fprintf(stderr,
                   "melvaro-cli %s: %s\nusage: melvaro-cli [GLOBAL OPTIONS] %s [OPTIONS]%s%s\n"
                   "'melvaro-cli %s --help' tells the options.\n",
                   c->app->get_name().c_str(), e.what(), c->app->get_name().c_str(),
                   c->operands.empty() ? "" : " ", c->operands.c_str(), c->app->get_name().c_str());
      return kBadInput;
    }
    // e.g. "melvaro-cli --drive 1 burnn x": no command matched, FirstOperand returns "burnn", and
    // "no command burnn" is printed; with no arguments at all it is empty, and the parser's own
    // text is printed.
    const std::string operand = FirstOperand(argc, argv);
    if (chosen.empty() && !operand.empty())
      std::fprintf(stderr, "melvaro-cli: no command %s\n", operand.c_str());
    else
      std::fprintf(stderr, "melvaro-cli: %s\n", e.what());
    return Usage();
  }
  // Runs the chosen handler; the Usage branch only applies when no command was found.
  return run ? run->run(args, options) : Usage();
}
