// MP3 files decoded to WAVE files by the encoder program (lame), for burn-audio.
#pragma once

#include <string>

namespace melvaro::cli {

// The encoder: the program folder's lame when there is one, else lame on PATH.
std::string EncoderProgram();

// Runs `encoder --decode --quiet MP3 WAV` and waits for it. False with `error` set when
// it cannot be run, ends with a failure, or leaves no WAVE file behind.
bool DecodeMp3(const std::string& encoder, const std::string& mp3, const std::string& wav,
               std::string& error);

}  // namespace melvaro::cli
