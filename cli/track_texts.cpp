#include "track_texts.h"

#include <filesystem>

namespace melvaro::cli {

audiocd::TCdTextTrack TextFromFileName(const std::string& path) {
  audiocd::TCdTextTrack text;
  text.title = std::filesystem::path(path).stem().string();
  return text;
}

TTrackTextReader TrackTextReader() {
  return TextFromFileName;
}

}  // namespace melvaro::cli
