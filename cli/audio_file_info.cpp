/*
 * Decides which files audio-info hands to the audio CD writer's decoder, and prints their format,
 * exact CD length and tags. IsDecodedAudioFile picks the file; DecodedAudioInfo reads its format
 * first and stops there when the decoder refuses it.
 */
#include "audio_file_info.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "audio/audio_tags.h"
#include "audiocd/wav_source.h"
#include "options.h"
#include "printable.h"

namespace melvaro::cli {

bool IsDecodedAudioFile(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  // Lowercased so that ".WAV" or ".Flac" match the list as well.
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  for (const char* e : {".wav", ".aif", ".aiff", ".flac", ".ogg", ".oga", ".opus"})
    if (ext == e) return true;
  // A name outside the list still counts when the decoder itself accepts the file.
  return audiocd::IsCdAudioFile(path);
}

int DecodedAudioInfo(const std::string& path) {
  audiocd::TWavFormat f;
  std::string error;
  if (!audiocd::ReadWavFormat(path, f, error)) return BadInput(Printable(path + ": " + error));
  const uint64_t frames = f.CdFrames();
  std::printf("File: %s\nFormat: %s\nSample rate: %u Hz\nChannels: %u\n", Printable(path).c_str(),
              audiocd::AudioFileKindName(f.kind), f.rate, unsigned{f.channels});
  // Seconds are whole frames over kCdRate, and the remainder is scaled to milliseconds: one and a
  // half times kCdRate frames prints as 1.500 s.
  std::printf("Length: %llu CD frames, %u sectors (%llu.%03llu s)\n",
              static_cast<unsigned long long>(frames), f.CdSectors(),
              static_cast<unsigned long long>(frames / audiocd::kCdRate),
              static_cast<unsigned long long>(frames % audiocd::kCdRate * 1000 / audiocd::kCdRate));
  const audio::TAudioTags tags = audio::ReadAudioTags(path);
  const std::pair<const char*, const std::string*> fields[] = {
      {"Title", &tags.title},       {"Artist", &tags.artist},
      {"Album", &tags.album},       {"Album artist", &tags.albumArtist},
      {"Composer", &tags.composer}, {"Songwriter", &tags.songwriter},
      {"Comment", &tags.comment}};
  // Empty tags are left out, so a file without tags prints no tag lines.
  for (const auto& [name, value] : fields)
    if (!value->empty()) std::printf("%s: %s\n", name, Printable(*value).c_str());
  return kDone;
}

}  // namespace melvaro::cli
