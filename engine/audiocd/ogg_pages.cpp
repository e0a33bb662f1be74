/*
 * Checks an Ogg file page by page before it is decoded. The file is read in 64 KiB chunks with
 * pread into libogg's sync buffer, and each whole page is matched to its stream by serial number.
 * Each stream must count its pages from 0 without a gap and end with an end-of-stream page.
 */
#include "ogg_pages.h"

#include <ogg/ogg.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>

namespace melvaro::audiocd {

namespace {

// Owns the sync state, so every return frees its buffer.
struct TSync {
  ogg_sync_state state;
  TSync() { ogg_sync_init(&state); }
  ~TSync() { ogg_sync_clear(&state); }
  TSync(const TSync&) = delete;
  TSync& operator=(const TSync&) = delete;
};

struct TStream {
  long nextPage = 0;
  bool ended = false;
};

}  // namespace

bool CheckOggPages(int fd, std::string& error) {
  constexpr long kChunk = 65536;
  TSync sync;
  // A new serial starts at nextPage 0, so a stream whose first page is missing fails too.
  std::map<long, TStream> streams;  // by serial number
  bool anyPage = false;
  off_t at = 0;
  bool endOfFile = false;
  while (!endOfFile) {
    char* buffer = ogg_sync_buffer(&sync.state, kChunk);
    if (!buffer) {
      error = "the Ogg file cannot be read: out of memory";
      return false;
    }
    ssize_t n;
    do n = pread(fd, buffer, kChunk, at);
    while (n < 0 && errno == EINTR);
    if (n < 0) {
      error = std::string("the file cannot be read: ") + std::strerror(errno);
      return false;
    }
    at += n;
    endOfFile = n == 0;
    ogg_sync_wrote(&sync.state, n);
    for (;;) {
      ogg_page page;
      const int got = ogg_sync_pageout(&sync.state, &page);
      // 0 means no whole page is buffered yet. A negative result means libogg skipped bytes that
      // were no page, including a page whose checksum fails.
      if (got == 0) break;
      if (got < 0) {
        error = "the Ogg file is damaged: a page is missing or its checksum fails";
        return false;
      }
      anyPage = true;
      TStream& s = streams[ogg_page_serialno(&page)];
      // A page that comes after its stream's end-of-stream page fails as well.
      if (s.ended || ogg_page_pageno(&page) != s.nextPage) {
        error = "the Ogg file is damaged: a page is missing or out of order";
        return false;
      }
      s.nextPage = ogg_page_pageno(&page) + 1;
      s.ended = ogg_page_eos(&page) != 0;
    }
  }
  if (!anyPage) {
    error = "not an Ogg file";
    return false;
  }
  // Bytes left over are the start of a page the file has cut off.
  if (sync.state.fill > sync.state.returned) {
    error = "the Ogg file is cut short";
    return false;
  }
  for (const auto& [serial, s] : streams)
    if (!s.ended) {
      error = "the Ogg file is cut short: a stream has no last page";
      return false;
    }
  return true;
}

}  // namespace melvaro::audiocd
