/*
 * Builds the CD-Text of one audio track, and the disc's title and performer, from the tags that
 * audio::ReadAudioTags reads out of each file. The file name without its extension is the fallback
 * title. TrackTextReader hands burn-audio a callable that it applies to each track's file.
 * AlbumTextFromTags walks the files in track order and fills only the disc fields that are still
 * empty.
 */
#include "track_texts.h"

#include <filesystem>

#include "audio/audio_tags.h"

namespace melvaro::cli {

audiocd::TCdTextTrack TextFromFileName(const std::string& path) {
  audiocd::TCdTextTrack text;
  // stem() drops the folder and the last extension, e.g. "/music/01 Song.flac" gives "01 Song".
  text.title = std::filesystem::path(path).stem().string();
  return text;
}

TTrackTextReader TrackTextReader() {
  return [](const std::string& path) {
    const audio::TAudioTags tags = audio::ReadAudioTags(path);
    audiocd::TCdTextTrack text = TextFromFileName(path);
    if (!tags.title.empty()) text.title = tags.title;
    // Tracks prefer the artist over the album artist; AlbumTextFromTags below uses the opposite
    // order for the disc.
    text.performer = tags.artist.empty() ? tags.albumArtist : tags.artist;
    text.songwriter = tags.songwriter;
    text.composer = tags.composer;
    text.message = tags.comment;
    return text;
  };
}

void AlbumTextFromTags(const std::vector<std::string>& paths, audiocd::TCdText& text) {
  for (const std::string& path : paths) {
    // Stops reading files as soon as both fields are set, so text given on the command line
    // (--album, --performer) is never replaced.
    if (!text.title.empty() && !text.performer.empty()) return;
    const audio::TAudioTags tags = audio::ReadAudioTags(path);
    // An empty album tag leaves the title empty, so the next file gets its turn.
    if (text.title.empty()) text.title = tags.album;
    if (text.performer.empty())
      text.performer = tags.albumArtist.empty() ? tags.artist : tags.albumArtist;
  }
}

}  // namespace melvaro::cli
