// Whether a file holds MPEG audio at all: a file that merely ends in .mp3 (text, a
// picture, random bytes) holds no frame an encoder can decode into sound, though a
// decoder may still "succeed" on it and leave a few blocks of noise or silence.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace melvaro::audio {

// How far past the ID3v2 tag a first frame is looked for.
inline constexpr size_t kMpegSearchBytes = 4 << 20;

// Whether `data` (`count` bytes, without an ID3v2 tag in front) holds a valid MPEG audio
// frame: a frame sync with a header that decodes as valid (a known version and layer,
// a bit rate that is not free format, a sample rate, an emphasis that is not reserved),
// followed where that frame ends by a second valid header of the same version, layer
// and sample rate. When `atEnd` (the data reaches the file's end) a single frame that
// ends the data, or is followed only by an ID3v1 tag, counts too.
bool HoldsMpegAudio(const uint8_t* data, size_t count, bool atEnd);

// The same for a file: an ID3v2 tag at its start (with its footer) is skipped, and the
// first kMpegSearchBytes after it are searched. False when the file cannot be opened
// or read, or is not a regular file.
bool HoldsMpegAudio(const std::string& path);

}  // namespace melvaro::audio
