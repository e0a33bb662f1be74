// cdtext: the CD-Text of the disc's lead-in (READ TOC/PMA/ATIP format 5), decoded.
#include <cstdio>
#include <string>
#include <vector>

#include "audiocd/cd_text.h"
#include "burner/disc_burner.h"
#include "commands.h"
#include "printable.h"

namespace melvaro::cli {

// Takes no arguments and opens a drive for reading. It prints each non-empty CD-Text field, and
// returns kDone also when the disc carries no CD-Text.
int CdText(const std::vector<std::string>& args, const TGlobalOptions& options) {
  if (!args.empty()) return Usage();
  TDiscBurner burner;
  ReportMessages(burner, options.debug);
  int status = kDone;
  if (!OpenDrive(burner, options, TDriveUse::kRead, status)) return status;
  std::vector<uint8_t> answer;
  if (!burner.ReadCdText(answer))
    return JobFailed("the drive gives no CD-Text: " + burner.LastErrorText());
  // The first four bytes are the response header, so an answer of four bytes or fewer holds no
  // packs. The decoder is given only the bytes after the header.
  if (answer.size() <= 4) {
    std::printf("no CD-Text\n");
    return kDone;
  }
  audiocd::TCdText text;
  std::string error;
  if (!audiocd::DecodeCdText(answer.data() + 4, answer.size() - 4, text, error))
    return JobFailed("the disc's CD-Text cannot be read: " + error);
  // Empty fields print nothing, and every value passes through Printable before it reaches the
  // terminal.
  auto line = [](const std::string& what, const std::string& value) {
    if (!value.empty()) std::printf("%s: %s\n", what.c_str(), Printable(value).c_str());
  };
  line("disc title", text.title);
  line("disc performer", text.performer);
  for (size_t i = 0; i < text.tracks.size(); ++i) {
    const audiocd::TCdTextTrack& t = text.tracks[i];
    // Tracks are numbered from 1 in the output, so index 0 prints as "track 1 title".
    const std::string track = "track " + std::to_string(i + 1) + " ";
    line(track + "title", t.title);
    line(track + "performer", t.performer);
    line(track + "songwriter", t.songwriter);
    line(track + "composer", t.composer);
    line(track + "message", t.message);
  }
  return kDone;
}

}  // namespace melvaro::cli
