// The kinds of job the program runs, and what a request for one holds.
#pragma once

#include <QString>
#include <cstdint>

namespace melvaro {

enum class TJobKind : uint8_t { DataDisc, BuildImage, BurnImage, AudioCd, Erase };

// The name a user knows a job by: the title of the window it runs in.
QString JobTitle(TJobKind kind);
// Whether a job of `kind` writes to a drive (every kind but building an image).
bool UsesDrive(TJobKind kind);
// Whether a job of `kind` runs on the engine's disc burner, which drives one drive at a
// time (every kind but an Audio CD, which has a writer of its own).
bool UsesDiscBurner(TJobKind kind);

}  // namespace melvaro
