// The texts of an audio file's tags, read with TagLib: ID3v1 and ID3v2 (MP3, and the ID3
// chunk of WAV and AIFF files), RIFF INFO (WAV), and Vorbis comments (FLAC, Ogg Vorbis,
// Opus). They are the texts a CD-Text block takes for a track.
#pragma once

#include <string>

namespace melvaro::audio {

// UTF-8 texts; a field the file does not give is empty.
struct TAudioTags {
  std::string title;
  std::string artist;
  std::string album;
  std::string albumArtist;
  std::string composer;
  std::string songwriter;  // the lyricist
  std::string comment;

  bool Empty() const {
    return title.empty() && artist.empty() && album.empty() && albumArtist.empty() &&
           composer.empty() && songwriter.empty() && comment.empty();
  }
  bool operator==(const TAudioTags&) const = default;
};

// The tags of the file at `path`; every field empty when the file cannot be read, holds
// no tags, or its tags are damaged. The kind of file is told by its content, and by its
// name's extension where the content does not tell (an MP3 file without an ID3v2 tag).
TAudioTags ReadAudioTags(const std::string& path);

}  // namespace melvaro::audio
