// The CD-Text of the Audio CD list: per track the texts its file's tags give, the title
// and performer as the user edited them in the list, and the album's title and performer
// (from the first track whose tags name them).
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace melvaro {

struct TTrackText {
  QString title;
  QString performer;
  QString songwriter;
  QString composer;
  QString message;
};

struct TDiscText {
  QString album;
  QString performer;
  std::vector<TTrackText> tracks;
};

// The list's cells of a track file beyond its caption, name, type and time: the title and
// performer columns, then the album, the album's performer, the songwriter, the composer
// and the message (kept with the row, not shown), from the file's tags.
QStringList TrackTextCells(const QString& path);
// The disc's texts from the rows' cells (each row: caption, name, type, time, then the
// cells TrackTextCells gives).
TDiscText DiscTextOfRows(const std::vector<QStringList>& rows);

}  // namespace melvaro
