#include "audio_tags.h"

#include <aifffile.h>
#include <fileref.h>
#include <flacfile.h>
#include <mpegfile.h>
#include <oggflacfile.h>
#include <opusfile.h>
#include <tpropertymap.h>
#include <vorbisfile.h>
#include <wavfile.h>

#include <cstring>
#include <fstream>
#include <memory>

namespace melvaro::audio {

namespace {

std::string Utf8(const TagLib::String& text) {
  return text.to8Bit(true);
}

// The first value of a property, as UTF-8; empty when there is none.
std::string First(const TagLib::PropertyMap& properties, const char* key) {
  const auto it = properties.find(key);
  if (it == properties.end() || it->second.isEmpty()) return {};
  return Utf8(it->second.front());
}

bool Contains(const std::string& head, const char* text) {
  return head.find(text) != std::string::npos;
}

// The TagLib file for the kind the first bytes name; null when they name none of these.
std::unique_ptr<TagLib::File> FileByContent(const std::string& path) {
  std::string head(512, '\0');
  {
    std::ifstream in(path, std::ios::binary);
    if (!in) return nullptr;
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<size_t>(in.gcount()));
  }
  const char* name = path.c_str();
  if (head.rfind("fLaC", 0) == 0) return std::make_unique<TagLib::FLAC::File>(name, false);
  if (head.rfind("OggS", 0) == 0) {
    // The first page holds the codec's identification header.
    if (Contains(head, "OpusHead")) return std::make_unique<TagLib::Ogg::Opus::File>(name, false);
    if (Contains(head, "\x01vorbis"))
      return std::make_unique<TagLib::Ogg::Vorbis::File>(name, false);
    if (Contains(head,
                 "\x7f"
                 "FLAC"))
      return std::make_unique<TagLib::Ogg::FLAC::File>(name, false);
    return nullptr;
  }
  if (head.size() >= 12 && head.rfind("RIFF", 0) == 0 && head.compare(8, 4, "WAVE") == 0)
    return std::make_unique<TagLib::RIFF::WAV::File>(name, false);
  if (head.size() >= 12 && head.rfind("FORM", 0) == 0 &&
      (head.compare(8, 4, "AIFF") == 0 || head.compare(8, 4, "AIFC") == 0))
    return std::make_unique<TagLib::RIFF::AIFF::File>(name, false);
  return nullptr;
}

}  // namespace

TAudioTags ReadAudioTags(const std::string& path) {
  TAudioTags tags;
  try {
    std::unique_ptr<TagLib::File> owned = FileByContent(path);
    TagLib::FileRef ref;  // by the name's extension: MP3 and the rest
    TagLib::File* file = owned.get();
    if (!file) {
      ref = TagLib::FileRef(path.c_str(), false);
      file = ref.file();
    }
    if (!file || !file->isValid()) return tags;
    // The basic fields from the file's tags (ID3v2 before ID3v1 or APE), the others from
    // its unified properties.
    // A WAV file's tag() is its ID3 chunk alone: without one, its INFO list.
    const TagLib::Tag* tag = file->tag();
    if (auto* wav = dynamic_cast<TagLib::RIFF::WAV::File*>(file);
        wav && !wav->hasID3v2Tag() && wav->hasInfoTag())
      tag = wav->InfoTag();
    if (tag) {
      tags.title = Utf8(tag->title());
      tags.artist = Utf8(tag->artist());
      tags.album = Utf8(tag->album());
      tags.comment = Utf8(tag->comment());
    }
    const TagLib::PropertyMap properties = file->properties();
    tags.albumArtist = First(properties, "ALBUMARTIST");
    tags.composer = First(properties, "COMPOSER");
    tags.songwriter = First(properties, "LYRICIST");
  } catch (const std::exception&) {
    return TAudioTags();
  }
  return tags;
}

}  // namespace melvaro::audio
