// The texts of an audio file for the CD-Text of its track and its disc, from the file's
// tags: TrackTextReader() gives the reader burn-audio --cd-text uses.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "audiocd/cd_text.h"

namespace melvaro::cli {

using TTrackTextReader = std::function<audiocd::TCdTextTrack(const std::string& path)>;

// A track's title is its file name without the extension when the tags give none.
audiocd::TCdTextTrack TextFromFileName(const std::string& path);
// The title, performer (the artist, else the album artist), songwriter, composer and
// message (the comment) the file's tags give; the file name as the title without one.
TTrackTextReader TrackTextReader();
// The disc's title and performer from the first file whose tags name an album, or an
// album artist or artist; the texts already given are kept.
void AlbumTextFromTags(const std::vector<std::string>& paths, audiocd::TCdText& text);

}  // namespace melvaro::cli
