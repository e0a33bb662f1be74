// build-iso, burn and burn-iso, with the checks before a job and the verification after.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "burner/disc_burner.h"
#include "burner/image_volume.h"
#include "commands.h"
#include "compilation_input.h"
#include "printable.h"

namespace melvaro::cli {

namespace {

struct TJobOptions {
  std::string label = "MELVARO", boot, output, import, efiBoot;
  TBootMode bootMode = TBootMode::Automatic;
  uint16_t bootLoadSize = 4;
  bool bootInfoTable = false;
  uint16_t speed = 0;  // kB/s, 0 = the drive's maximum
  bool joliet = true, rockRidge = true, keepOwners = false, cached = false, testWrite = false,
       closeDisc = false, leaveOpen = false;
  bool opc = false, underrun = true, eject = false, verify = false, force = false;
  bool checksum = true;  // build-iso: the image's .sha256 beside it
  std::vector<std::string> paths;
};

bool Parse(const std::vector<std::string>& args, TJobOptions& o) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool value = i + 1 < args.size();
    if (a == "-o" && value)
      o.output = args[++i];
    else if (a == "--label" && value)
      o.label = args[++i];
    else if (a == "--boot" && value)
      o.boot = args[++i];
    else if (a == "--efi-boot" && value)
      o.efiBoot = args[++i];
    else if (a == "--boot-mode" && value) {
      if (!ParseBootMode(args[++i], o.bootMode) || o.bootMode == TBootMode::Automatic) return false;
    } else if (a == "--boot-load-size" && value) {
      const std::string v = args[++i];
      if (v.empty() || v.size() > 5 || v.find_first_not_of("0123456789") != std::string::npos ||
          std::stoi(v) < 1 || std::stoi(v) > 65535)
        return false;
      o.bootLoadSize = static_cast<uint16_t>(std::stoi(v));
    } else if (a == "--boot-info-table")
      o.bootInfoTable = true;
    else if (a == "--import" && value)
      o.import = args[++i];
    else if (a == "--speed" && value) {
      const std::string v = args[++i];
      if (v == "max")
        o.speed = 0;
      else if (!v.empty() && v.size() <= 5 &&
               v.find_first_not_of("0123456789") == std::string::npos && std::stoi(v) <= 65535)
        o.speed = static_cast<uint16_t>(std::stoi(v));
      else
        return false;
    } else if (a == "--no-joliet")
      o.joliet = false;
    else if (a == "--no-rock-ridge")
      o.rockRidge = false;
    else if (a == "--keep-owners")
      o.keepOwners = true;
    else if (a == "--cached")
      o.cached = true;
    else if (a == "--force")
      o.force = true;
    else if (a == "--test-write")
      o.testWrite = true;
    else if (a == "--close-disc")
      o.closeDisc = true;
    else if (a == "--leave-track-open")
      o.leaveOpen = true;
    else if (a == "--opc")
      o.opc = true;
    else if (a == "--no-underrun-protection")
      o.underrun = false;
    else if (a == "--eject")
      o.eject = true;
    else if (a == "--verify")
      o.verify = true;
    else if (a == "--no-checksum")
      o.checksum = false;
    else if (!a.empty() && a[0] == '-')
      return false;
    else
      o.paths.push_back(a);
  }
  if (!o.import.empty() && o.import != "last" &&
      (o.import.find_first_not_of("0123456789") != std::string::npos || o.import.size() > 3))
    return false;
  return true;
}

// kDone, or the exit status with the message printed: kBadInput for a path or boot
// image that cannot be used, kJobFailed naming every file the compilation had to leave
// out (nothing is written then).
int Compile(TDiscBurner& burner, const TJobOptions& o) {
  burner.Compilation().ClearCompilation(kJobCapacities);
  burner.Compilation().IdVolume = o.label;
  burner.Compilation().JolietFileSystem = o.joliet;
  burner.Compilation().RockRidge = o.rockRidge;
  burner.Compilation().KeepOwnership = o.keepOwners;
  burner.Compilation().BootImagePath = o.boot;
  burner.Compilation().EfiBootImagePath = o.efiBoot;
  burner.Compilation().BootImageEnabled = !o.boot.empty() || !o.efiBoot.empty();
  burner.Compilation().BootMode = o.bootMode;
  burner.Compilation().BootLoadSize = o.bootLoadSize;
  burner.Compilation().BootInfoTable = o.bootInfoTable;
  // A boot image that is also one of the files given is that file on the disc.
  burner.Compilation().BootImageInTree = true;
  if (const std::string problem = BootImageProblem(o.boot, o.bootMode, o.bootInfoTable, o.efiBoot);
      !problem.empty())
    return BadInput(problem);
  std::string error;
  if (!AddPaths(burner.Compilation(), o.paths, &error)) return BadInput(error);
  for (const auto& file : burner.Compilation().LeftOut())
    JobFailed(Printable("not added to the disc: " + file.path + " (" + file.reason + ")"));
  return burner.Compilation().LeftOut().empty() ? kDone : kJobFailed;
}

void Eject(TDiscBurner& burner) {
  burner.EjectDisc();
}

// The verify's outcome, once the burn has ended: the success line with the digest on
// standard output, or the block that differs or cannot be read on standard error.
// kDone when it passed, else kJobFailed.
int ReportVerify(const TDiscBurner& burner) {
  const TVerifyResult v = burner.LastVerify();
  using O = TVerifyResult::TOutcome;
  switch (v.outcome) {
    case O::Ok:
      std::printf("Verify OK: %u blocks, SHA-256 %s\n", v.blocks, v.sha256.c_str());
      return kDone;
    case O::Differs:
      std::fprintf(stderr, "verify: block %u differs (%s)\n", v.block, Printable(v.place).c_str());
      return kJobFailed;
    case O::Unreadable:
      std::fprintf(stderr, "verify: block %u cannot be read (%s): %s\n", v.block,
                   Printable(v.place).c_str(), v.driveText.c_str());
      return kJobFailed;
    case O::Aborted:
      std::fprintf(stderr, "verify: aborted by the user\n");
      return kJobFailed;
    case O::None:
      break;
  }
  return kDone;
}

// The end of a burn: its line, then the verify's. A burn whose verify ended, whatever
// it found, wrote its session; the job's own error (a source that could not be read
// whole) still fails it after a verify that passed.
int BurnEnded(const TDiscBurner& burner, const std::string& error, const std::string& burnt) {
  const TVerifyResult::TOutcome outcome = burner.LastVerify().outcome;
  if (!error.empty() && outcome == TVerifyResult::TOutcome::None) return JobFailed(error);
  std::printf("%s\n", burnt.c_str());
  if (outcome == TVerifyResult::TOutcome::None) return kDone;
  const int status = ReportVerify(burner);
  return status == kDone && !error.empty() ? JobFailed(error) : status;
}

}  // namespace

int BuildIso(const std::vector<std::string>& args, const TGlobalOptions& options) {
  TJobOptions o;
  if (!Parse(args, o) || o.output.empty() || o.paths.empty()) return Usage();
  TDiscBurner burner;  // no drive: the transport stays down
  ReportMessages(burner, options.debug);
  if (const int status = Compile(burner, o); status != kDone) return status;
  burner.LayoutImage(true);
  burner.WriteChecksum = o.checksum;
  std::string error;
  try {
    error = RunJob(
        burner, [&] { return burner.BuildImage(o.output, !o.cached) != 0; }, options);
  } catch (const std::exception& e) {
    return JobFailed(e.what());
  }
  if (!error.empty()) return JobFailed(error);
  std::printf("%s: %lld blocks\n", o.output.c_str(),
              static_cast<long long>(burner.Compilation().ImageBlocks()));
  if (o.checksum)
    std::printf("%s.sha256: SHA-256 %s\n", o.output.c_str(), burner.LastImageSha256().c_str());
  return kDone;
}

int Burn(const std::vector<std::string>& args, const TGlobalOptions& options) {
  TJobOptions o;
  if (!Parse(args, o) || o.paths.empty() || !o.output.empty() || o.cached) return Usage();
  TDiscBurner burner;
  ReportMessages(burner, options.debug);
  if (const int status = Compile(burner, o); status != kDone) return status;
  int status = kDone;
  if (!OpenDrive(burner, options, TDriveUse::kWrite, status)) return status;
  std::string error;
  const uint8_t kind = burner.MediumKind();
  if (kind == kKindUnknown && burner.CurrentProfile() != 0)
    return BadInput("the " + std::string(MediumNameOfProfile(burner.CurrentProfile())) + " in " +
                    burner.DeviceName() + " cannot be written by Melvaro");
  if (kind == kKindCdRom || kind == kKindDvdRom || kind == kKindBdRom || kind == kKindUnknown)
    return BadInput("the medium in " + burner.DeviceName() + " cannot be written");
  if (burner.DiscStatus() == 2 && !OverwritableMedium(kind))
    return BadInput("the disc is closed: no further session can be added");
  burner.TestWrite = o.testWrite;
  burner.FinalizeDisc = o.closeDisc;
  burner.FinalizeTrack = !o.leaveOpen;
  burner.PerformOPC = o.opc;
  burner.UnderrunProtection = o.underrun;
  if (o.speed) burner.SetWriteSpeed(o.speed);
  if (!o.import.empty())
    burner.Compilation().ImportSessionNumber =
        o.import == "last" ? 255 : static_cast<uint16_t>(std::stoi(o.import));
  // The plan for the disc, to check the space before anything is written.
  burner.BurnPreparing = true;
  burner.LayoutImage(false);
  burner.BurnPreparing = false;
  // The earlier files were asked to stay visible: without them nothing is written.
  if (!burner.Compilation().ImportError.empty()) {
    for (const std::string& dir : burner.Compilation().UnreadDirectories)
      std::fprintf(stderr, "error: the directory %s cannot be read from the disc\n", dir.c_str());
    return JobFailed("the earlier session cannot be imported whole (" +
                     burner.Compilation().ImportError + "): nothing was written");
  }
  const uint32_t capacity = burner.DiscCapacity();
  if (capacity > 0 && burner.Compilation().VolumeEnd > capacity)
    return BadInput("not enough free space: the session ends at block " +
                    std::to_string(burner.Compilation().VolumeEnd) + ", the disc holds " +
                    std::to_string(capacity));
  burner.Verify = o.verify && !o.testWrite;
  error = RunJob(
      burner, [&] { return burner.BurnCompilation(); }, options);
  status = BurnEnded(burner, error,
                     "burnt " + std::to_string(burner.Compilation().ImageBlockCount) +
                         " blocks from block " + std::to_string(burner.Compilation().StartBlock) +
                         " on " + burner.DeviceName());
  if (status == kDone && o.eject) Eject(burner);
  return status;
}

int BurnIso(const std::vector<std::string>& args, const TGlobalOptions& options) {
  TJobOptions o;
  if (!Parse(args, o) || o.paths.size() != 1 || !o.output.empty()) return Usage();
  const std::string image = o.paths[0];
  if (access(image.c_str(), R_OK) != 0) return BadInput("cannot read " + image);
  // Some other file picked by mistake would spend the disc for nothing. What is no
  // regular file, or an empty one, is left to the burn's own checks, which name it.
  struct stat file {};
  if (!o.force && stat(image.c_str(), &file) == 0 && S_ISREG(file.st_mode) && file.st_size > 0) {
    const TImageVolume volume = FindImageVolume(image);
    if (volume == TImageVolume::Unreadable) return BadInput("cannot read " + image);
    if (volume == TImageVolume::None)
      return BadInput(Printable(image) +
                      " holds neither an ISO 9660 nor a UDF volume: nothing was written "
                      "(--force burns it all the same)");
  }
  TDiscBurner burner;
  ReportMessages(burner, options.debug);
  int status = kDone;
  if (!OpenDrive(burner, options, TDriveUse::kWrite, status)) return status;
  if (o.speed) burner.SetWriteSpeed(o.speed);
  burner.Verify = o.verify;
  const std::string error = RunJob(
      burner, [&] { return burner.BurnImage(image); }, options);
  status = BurnEnded(burner, error,
                     "burnt " + std::to_string(burner.Compilation().ImageBlockCount) +
                         " blocks on " + burner.DeviceName());
  if (status == kDone && o.eject) Eject(burner);
  return status;
}

}  // namespace melvaro::cli
