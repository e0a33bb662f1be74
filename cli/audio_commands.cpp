// burn-audio: an audio CD from WAV, AIFF, FLAC, Ogg Vorbis, Opus and MP3 files, written by
// the engine's audio CD writer track-at-once, or with --sao as one session at once
// (gapless with --pause 0, with CD-Text); the writer decodes all but MP3 itself, and MP3
// files are decoded with the encoder into a temporary folder first.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>

#include "audio/mpeg_audio_check.h"
#include "audiocd/audio_cd_errors.h"
#include "audiocd/audio_cd_writer.h"
#include "burner/disc_burner.h"
#include "commands.h"
#include "mp3_decode.h"
#include "printable.h"
#include "track_texts.h"

namespace melvaro::cli {

namespace {

const char* const kNoMpegAudio = "it holds no MPEG audio frame";

std::atomic<bool> interrupted{false};
void OnInterrupt(int) {
  interrupted = true;
}

bool IsMp3(const std::string& path) {
  if (path.size() < 4) return false;
  std::string ext = path.substr(path.size() - 4);
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return ext == ".mp3";
}

// Seconds from 0 to 10 with at most two decimals, as sectors (75 a second).
bool PauseSectors(const std::string& text, uint32_t& sectors) {
  const size_t dot = text.find('.');
  const std::string whole = text.substr(0, dot);
  const std::string part = dot == std::string::npos ? "" : text.substr(dot + 1);
  if (whole.empty() || whole.size() > 2 || part.size() > 2 ||
      whole.find_first_not_of("0123456789") != std::string::npos ||
      part.find_first_not_of("0123456789") != std::string::npos ||
      (dot != std::string::npos && part.empty()))
    return false;
  const uint32_t hundredths =
      std::stoul(whole) * 100 + (part.empty() ? 0 : std::stoul(part) * (part.size() == 1 ? 10 : 1));
  if (hundredths > 1000) return false;
  sectors = (hundredths * 75 + 50) / 100;
  return true;
}

// The decoded files' folder, removed with everything in it at the end.
struct TWorkFolder {
  std::string path;
  ~TWorkFolder() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
};

}  // namespace

int BurnAudio(const std::vector<std::string>& args, const TGlobalOptions& options) {
  int16_t speed = 0;  // CD speed steps, 0 = the fastest
  bool testWrite = false, eject = false, sao = false, cdText = false;
  uint32_t pause = audiocd::kTrackPause;
  bool pauseGiven = false;
  audiocd::TCdText text;
  bool discText = false;
  std::vector<std::string> files;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--speed" && i + 1 < args.size()) {
      const std::string v = args[++i];
      if (v == "max")
        speed = 0;
      else if (!v.empty() && v.size() <= 3 &&
               v.find_first_not_of("0123456789") == std::string::npos && std::stoi(v) > 0)
        speed = static_cast<int16_t>(std::stoi(v));
      else
        return BadInput("the audio write speed is max or a CD speed factor (16 for 16x): " + v);
    } else if (a == "--sao") {
      sao = true;
    } else if (a == "--pause" && i + 1 < args.size()) {
      if (!PauseSectors(args[++i], pause))
        return BadInput("the pause between tracks is 0 to 10 seconds: " + args[i]);
      pauseGiven = true;
    } else if (a == "--cd-text") {
      cdText = true;
    } else if ((a == "--album" || a == "--performer") && i + 1 < args.size()) {
      (a == "--album" ? text.title : text.performer) = args[++i];
      discText = true;
    } else if (a == "--test-write") {
      testWrite = true;
    } else if (a == "--eject") {
      eject = true;
    } else if (!a.empty() && a[0] == '-') {
      return Usage();
    } else {
      files.push_back(a);
    }
  }
  if (files.empty()) return Usage();
  if (!sao && (pauseGiven || cdText || discText))
    return BadInput("--pause, --cd-text, --album and --performer need --sao");
  for (const std::string& f : files)
    if (access(f.c_str(), R_OK) != 0) return BadInput(Printable("cannot read " + f));

  // The dispatcher outlives the writer and the drive object, whose ends may still run
  // hand-overs through it.
  TQueueDispatcher dispatcher;
  TDiscBurner burner;
  ReportMessages(burner, options.debug);
  int status = kDone;
  if (!OpenDrive(burner, options, TDriveUse::kWrite, status)) return status;

  // An MP3 file without a single MPEG audio frame fails its decode before any file is
  // decoded: the encoder would turn it into a few blocks of noise without a complaint.
  for (const std::string& f : files)
    if (IsMp3(f) && !audio::HoldsMpegAudio(f))
      return JobFailed(Printable("cannot decode " + f + ": " + kNoMpegAudio));

  // Every file becomes a track; MP3 files through a WAVE file of their own.
  audiocd::TAudioCdWriter writer(burner);
  TWorkFolder work;
  const std::string encoder = EncoderProgram();
  for (size_t i = 0; i < files.size(); ++i) {
    std::string wav = files[i];
    if (IsMp3(files[i])) {
      if (work.path.empty()) {
        char pattern[] = "/tmp/melvaro-audio-XXXXXX";
        if (!mkdtemp(pattern)) return JobFailed("cannot create a temporary folder");
        work.path = pattern;
      }
      wav = work.path + "/track" + std::to_string(i + 1) + ".wav";
      std::fprintf(stderr, "decoding %s\n", Printable(files[i]).c_str());
      std::string error;
      if (!DecodeMp3(encoder, files[i], wav, error))
        return JobFailed(Printable("cannot decode " + files[i] + ": " + error));
    }
    if (!writer.AddAudioTrack(wav, writer.TrackCount()))
      return BadInput(Printable(files[i] + ": " + writer.LastTrackError()));
  }
  if (cdText) {
    // The tracks' texts from the files as given (an MP3 file's tags, not its WAVE's).
    const TTrackTextReader read = TrackTextReader();
    for (const std::string& f : files) text.tracks.push_back(read(f));
    AlbumTextFromTags(files, text);
  }

  if (speed)
    burner.SetWriteSpeed(static_cast<uint16_t>(std::min(65535, (speed * 1764 + 5) / 10)));
  else
    burner.SetWriteSpeed(0xFFFF);
  writer.TestWrite = testWrite;
  writer.CloseDisc = true;
  writer.CloseSession = true;
  writer.SessionAtOnce = sao;
  writer.PauseSectors = pause;
  writer.CdText = text;
  writer.Dispatcher = &dispatcher;
  std::string failure;
  bool done = false, completed = false;
  writer.OnTrackWriteStart = [&](audiocd::TAudioCdWriter*, int16_t track, int32_t blocks) {
    std::printf("track %d: %d sectors\n", track, blocks);
    std::fflush(stdout);
  };
  writer.OnTrackPadded = [&](audiocd::TAudioCdWriter*, int16_t track, int32_t blocks) {
    std::printf("track %d: shorter than 4 seconds, %d sectors of silence added\n", track, blocks);
  };
  writer.OnTrackFileError = [&](audiocd::TAudioCdWriter*, int code, const std::string& name) {
    JobFailed(Printable(audiocd::FileErrorText(code) + name));
  };
  writer.OnWriteModeNote = [&](audiocd::TAudioCdWriter*, const std::string& note) {
    std::printf("note: %s\n", note.c_str());
    std::fflush(stdout);
  };
  writer.OnWriteError = [&](audiocd::TAudioCdWriter*, int code, int device) {
    failure = audiocd::WriteErrorText(code, device);
    // The drive's own words beside the error's text.
    if (code == audiocd::weDevice && !burner.LastErrorText().empty())
      failure += " (" + burner.LastErrorText() + ")";
  };
  writer.OnWritingComplete = [&](audiocd::TAudioCdWriter*) { done = completed = true; };
  writer.OnWritingCancelled = [&](audiocd::TAudioCdWriter*) { done = true; };

  interrupted = false;
  auto previous = std::signal(SIGINT, OnInterrupt);
  if (!writer.StartWriting()) {
    std::signal(SIGINT, previous);
    if (!writer.LastStartError().empty()) return BadInput(Printable(writer.LastStartError()));
    return JobFailed("the audio CD could not be started");
  }
  bool cancelled = false;
  while (!dispatcher.RunUntil([&] { return done; }, 200))
    if (interrupted && !cancelled) {
      cancelled = true;
      writer.CancelWriting();
    }
  writer.Wait();
  std::signal(SIGINT, previous);
  if (!completed) return JobFailed(failure.empty() ? "the burn was cancelled" : failure);
  std::printf("%s %zu audio tracks (%u sectors) on %s\n", testWrite ? "test-wrote" : "burnt",
              files.size(), writer.TotalSectors(), burner.DeviceName().c_str());
  if (eject) burner.EjectDisc();
  return kDone;
}

}  // namespace melvaro::cli
