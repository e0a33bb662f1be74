// Copying imported files off the disc for the session browser: the engine's extraction,
// with the questions a user expects around it. An existing file is replaced only when
// the user says so; a failed copy leaves nothing at the destination (the engine writes
// beside it and renames at the end).
#pragma once

#include <QString>

class QWidget;

namespace melvaro {

class TDiscBurner;
struct TFEntry;

enum class TExtractResult { Extracted, Skipped, Cancelled, Failed };

struct TExtractOptions {
  // Offer Cancel besides Yes and No when asking about an existing file (extract all).
  bool mayCancel = false;
};

// Extracts `entry` to `destination` (a relative path is taken from the user's home
// folder). Asks before replacing an existing file ("Extract File", Yes / No [/ Cancel]);
// tells the user when the destination is a folder, cannot be written or the disc cannot
// be read. Failed after such a message.
TExtractResult ExtractEntry(TDiscBurner& burner, const TFEntry& entry, const QString& destination,
                            QWidget* parent, TExtractOptions options = {});

// The destination path as it will be written: absolute, relative paths from the home folder.
QString ExtractionPath(const QString& destination);

}  // namespace melvaro
