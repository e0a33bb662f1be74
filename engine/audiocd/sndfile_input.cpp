#include "sndfile_input.h"

#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include "ogg_pages.h"

namespace melvaro::audiocd {

namespace {

// libsndfile keeps the error of a failed open in one process-wide variable: opens are
// taken one at a time so that each reads its own.
std::mutex openLock;

const char* const kNotAccepted = "not a WAV, AIFF, FLAC, Ogg Vorbis or Opus file";

// The kind of a file by its first bytes; Wave for every file that none of them starts.
bool KindByMagic(const uint8_t* head, size_t length, TAudioFileKind& kind) {
  if (length >= 4 && std::memcmp(head, "fLaC", 4) == 0) {
    kind = TAudioFileKind::Flac;
  } else if (length >= 4 && std::memcmp(head, "OggS", 4) == 0) {
    kind = TAudioFileKind::OggVorbis;  // or Opus: libsndfile tells
  } else if (length >= 12 && std::memcmp(head, "FORM", 4) == 0 &&
             (std::memcmp(head + 8, "AIFF", 4) == 0 || std::memcmp(head + 8, "AIFC", 4) == 0)) {
    kind = TAudioFileKind::Aiff;
  } else {
    return false;
  }
  return true;
}

uint16_t BitsOf(int subtype) {
  switch (subtype) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
      return 8;
    case SF_FORMAT_PCM_16:
      return 16;
    case SF_FORMAT_PCM_24:
      return 24;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
      return 32;
    case SF_FORMAT_DOUBLE:
      return 64;
    default:
      return 0;  // a codec: no sample size of its own
  }
}

}  // namespace

const char* AudioFileKindName(TAudioFileKind kind) {
  switch (kind) {
    case TAudioFileKind::Wave:
      return "WAV";
    case TAudioFileKind::Aiff:
      return "AIFF";
    case TAudioFileKind::Flac:
      return "FLAC";
    case TAudioFileKind::OggVorbis:
      return "Ogg Vorbis";
    case TAudioFileKind::Opus:
      return "Opus";
  }
  return "audio";
}

TSndFileInput::~TSndFileInput() {
  if (file_) sf_close(file_);
}

bool TSndFileInput::Open(const std::string& path, std::string& error) {
  if (file_) sf_close(file_);
  file_ = nullptr;
  frames_ = framesRead_ = 0;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = std::string("cannot open the file: ") + std::strerror(errno);
    return false;
  }
  uint8_t head[12] = {};
  ssize_t got;
  do got = pread(fd, head, sizeof head, 0);
  while (got < 0 && errno == EINTR);
  TAudioFileKind kind;
  if (got < 0 || !KindByMagic(head, static_cast<size_t>(got), kind)) {
    error =
        got < 0 ? std::string("the file cannot be read: ") + std::strerror(errno) : kNotAccepted;
    // Some taggers put an ID3v2 tag before a FLAC stream, where the format has no place
    // for one: the decoder plays such a file but cannot seek in it, so its end cannot be
    // checked.
    if (got == sizeof head && std::memcmp(head, "ID3", 3) == 0) {
      const uint64_t tagSize =
          10 + (uint64_t{head[6] & 0x7Fu} << 21 | uint64_t{head[7] & 0x7Fu} << 14 |
                uint64_t{head[8] & 0x7Fu} << 7 | uint64_t{head[9] & 0x7Fu});
      char after[4] = {};
      if (pread(fd, after, 4, static_cast<off_t>(tagSize)) == 4 &&
          std::memcmp(after, "fLaC", 4) == 0)
        error =
            "the FLAC file starts with an ID3v2 tag, which FLAC files do not take; "
            "without the tag it can be written";
    }
    close(fd);
    return false;
  }
  if (kind == TAudioFileKind::OggVorbis && !CheckOggPages(fd, error)) {
    close(fd);
    return false;
  }
  SF_INFO info{};
  {
    const std::lock_guard lock(openLock);
    file_ = sf_open_fd(fd, SFM_READ, &info, SF_TRUE);  // closes fd, even when it fails
    if (!file_) {
      error = std::string("the ") +
              (kind == TAudioFileKind::OggVorbis ? "Ogg" : AudioFileKindName(kind)) +
              " file is damaged or of a kind that cannot be decoded: " +
              sf_error_number(sf_error(nullptr));
      return false;
    }
  }
  const int major = info.format & SF_FORMAT_TYPEMASK;
  const int subtype = info.format & SF_FORMAT_SUBMASK;
  if (major == SF_FORMAT_OGG && subtype == SF_FORMAT_OPUS) kind = TAudioFileKind::Opus;
  const bool known = (kind == TAudioFileKind::Aiff && major == SF_FORMAT_AIFF) ||
                     (kind == TAudioFileKind::Flac && major == SF_FORMAT_FLAC) ||
                     (major == SF_FORMAT_OGG && subtype == SF_FORMAT_VORBIS) ||
                     kind == TAudioFileKind::Opus;
  auto fail = [&](const std::string& text) {
    sf_close(file_);
    file_ = nullptr;
    error = text;
    return false;
  };
  if (!known) return fail(kNotAccepted);
  kind_ = kind;
  const std::string name = AudioFileKindName(kind);
  if (info.channels != 1 && info.channels != 2)
    return fail(std::to_string(info.channels) + " channels; a CD track takes one or two");
  if (info.samplerate < 1000 || info.samplerate > 768000)
    return fail("a sample rate of " + std::to_string(info.samplerate) + " Hz is not supported");
  // A stream whose end was never found (a cut Ogg file) or whose header gives no length.
  if (info.frames <= 0 || info.frames == SF_COUNT_MAX)
    return fail(info.frames == 0 ? "the file holds no samples"
                                 : "the " + name + " file does not tell its length");
  rate_ = static_cast<uint32_t>(info.samplerate);
  channels_ = static_cast<uint16_t>(info.channels);
  bits_ = BitsOf(subtype);
  float_ = bits_ == 0 || subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE;
  if (bits_ == 0) bits_ = 32;
  frames_ = static_cast<uint64_t>(info.frames);
  // The last sample must decode: a file cut short after its header fails here.
  float last[2];
  if (sf_seek(file_, info.frames - 1, SEEK_SET) < 0 || sf_readf_float(file_, last, 1) != 1)
    return fail("the " + name + " file is damaged or cut short: it ends before its last sample");
  if (sf_seek(file_, 0, SEEK_SET) != 0)
    return fail("the " + name + " file is damaged: it cannot be read from its start");
  sf_command(file_, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
  return true;
}

int64_t TSndFileInput::Read(float* samples, uint32_t frames, std::string& error) {
  if (!file_) {
    error = "no file is open";
    return -1;
  }
  const uint64_t wanted = std::min<uint64_t>(frames, frames_ - framesRead_);
  uint64_t done = 0;
  while (done < wanted) {
    const sf_count_t n =
        sf_readf_float(file_, samples + done * channels_, static_cast<sf_count_t>(wanted - done));
    if (n <= 0) break;
    done += static_cast<uint64_t>(n);
  }
  framesRead_ += done;
  if (done < wanted) {
    const int code = sf_error(file_);
    error = std::string("the ") + AudioFileKindName(kind_) + " file is damaged: " +
            (code ? sf_error_number(code) : "it ends before its last sample");
    return -1;
  }
  return static_cast<int64_t>(done);
}

}  // namespace melvaro::audiocd
