// The texts of an audio file for the CD-Text of its track. The one place where the
// files' tags come in: TrackTextReader() gives the reader burn-audio --cd-text uses.
#pragma once

#include <functional>
#include <string>

#include "audiocd/cd_text.h"

namespace melvaro::cli {

using TTrackTextReader = std::function<audiocd::TCdTextTrack(const std::string& path)>;

// Until the files' tags are read, a track's title is its file name without the
// extension, and the other texts stay empty.
audiocd::TCdTextTrack TextFromFileName(const std::string& path);
TTrackTextReader TrackTextReader();

}  // namespace melvaro::cli
