/*
 * Reads a track file's tags into the list's text cells, and at burn time collects those cells back
 * into CD-Text. Both directions share the cell order fixed by kTitle.
 */
#include "common/track_texts.h"

#include <QFile>

#include "audio/audio_tags.h"

namespace melvaro {

namespace {
constexpr int kTitle = 4;  // the first cell after the time
}

QStringList TrackTextCells(const QString& path) {
  const audio::TAudioTags tags = audio::ReadAudioTags(QFile::encodeName(path).toStdString());
  const auto text = [](const std::string& s) { return QString::fromStdString(s); };
  // Artist and album artist each stand in for the other when one is empty.
  const std::string& performer = tags.artist.empty() ? tags.albumArtist : tags.artist;
  const std::string& albumPerformer = tags.albumArtist.empty() ? tags.artist : tags.albumArtist;
  return {text(tags.title),      text(performer),     text(tags.album),  text(albumPerformer),
          text(tags.songwriter), text(tags.composer), text(tags.comment)};
}

TDiscText DiscTextOfRows(const std::vector<QStringList>& rows) {
  TDiscText disc;
  for (const QStringList& cells : rows) {
    TTrackText track;
    // value() gives an empty string when a row has fewer cells than the index.
    track.title = cells.value(kTitle);
    track.performer = cells.value(kTitle + 1);
    track.songwriter = cells.value(kTitle + 4);
    track.composer = cells.value(kTitle + 5);
    track.message = cells.value(kTitle + 6);
    // The album's title and performer come from the first row whose cell is not empty.
    if (disc.album.isEmpty()) disc.album = cells.value(kTitle + 2);
    if (disc.performer.isEmpty()) disc.performer = cells.value(kTitle + 3);
    disc.tracks.push_back(track);
  }
  return disc;
}

}  // namespace melvaro
