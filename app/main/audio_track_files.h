// The files the Audio CD list takes, by their names' extensions: MP3 files (decoded by
// the encoder before the burn) and the WAV, AIFF, FLAC, Ogg Vorbis and Opus files that
// the Audio CD writer reads itself. The same list makes the explorer's mask and the
// filter of the Add Files dialog.
#pragma once

#include <QString>

namespace melvaro {

// Whether `path` ends in one of the extensions, in any case.
bool IsAudioTrackName(const QString& path);
// "*.wav;*.mp3;*.flac;..." for the explorer's file list, which matches in any case.
QString AudioTrackMask();
// "Audio files (*.wav *.WAV *.mp3 ...);;All files (*)" for the file dialog.
QString AudioTrackFilter();

}  // namespace melvaro
