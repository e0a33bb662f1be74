// audio-info for the files the audio CD writer decodes itself (WAV, AIFF, FLAC, Ogg
// Vorbis, Opus): their kind and layout, their exact length as CD audio, and the tags a
// CD-Text block would take.
#pragma once

#include <string>

namespace melvaro::cli {

// Whether audio-info takes `path` as such a file: one the decoder accepts, or one whose
// name says it is one (a damaged file then gets the decoder's reason).
bool IsDecodedAudioFile(const std::string& path);

// Prints the information; the exit status (kBadInput with the reason when the decoder
// refuses the file).
int DecodedAudioInfo(const std::string& path);

}  // namespace melvaro::cli
