// A walk over the pages of an Ogg file (RFC 3533) that finds damage before any of it is
// decoded: a page whose checksum fails, a gap in a stream's page numbers, bytes between
// pages that are no page, and a file cut short before the last page of every stream.
// Decoders skip such places and play on, so the music would lose a piece without a word.
#pragma once

#include <string>

namespace melvaro::audiocd {

// Reads the open file `fd` from its start (with pread, so the file offset is left as it
// is). True when every page is whole and every stream ends with its end-of-stream page;
// false with `error` set (a sentence for the user) otherwise.
bool CheckOggPages(int fd, std::string& error);

}  // namespace melvaro::audiocd
