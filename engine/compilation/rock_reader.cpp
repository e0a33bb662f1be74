/*
 * Decodes the Rock Ridge entries of a recorded directory record into a TRockInfo. SystemUseField
 * finds where the record's system use field starts, HasSuspIndicator checks the root's SP entry,
 * and ReadRockRidge walks the entries, following CE continuation areas through the caller's block
 * reader. Within one ReadRockRidge call, NM and SL pieces carry their "continues" state across
 * entries and areas, so a name or link split over several entries is joined. TF dates go through
 * ShortTime or LongTime.
 */
#include "compilation/rock_reader.h"

#include <time.h>

#include <set>
#include <utility>
#include <vector>

#include "platform/byte_order.h"

namespace melvaro {

namespace {

// A 7-byte recorded date (offset in 15-minute units) as seconds since the epoch.
int64_t ShortTime(const uint8_t* p) {
  struct tm t {};
  t.tm_year = p[0];
  t.tm_mon = p[1] - 1;
  t.tm_mday = p[2];
  t.tm_hour = p[3];
  t.tm_min = p[4];
  t.tm_sec = p[5];
  // Any field out of range makes the whole date 0 instead of letting timegm normalise it.
  if (p[1] < 1 || p[1] > 12 || p[2] < 1 || p[2] > 31 || p[3] > 23 || p[4] > 59 || p[5] > 60)
    return 0;
  const int64_t utc = static_cast<int64_t>(timegm(&t));
  // The offset is a signed byte of 15-minute steps east of UTC: a value of 4 (UTC+1) subtracts
  // 3600 seconds.
  return utc - int64_t{static_cast<int8_t>(p[6])} * 15 * 60;
}

// A 17-byte date ("yyyymmddhhmmsscc" and the offset) as seconds since the epoch.
int64_t LongTime(const uint8_t* p) {
  // Returns -1 on any non-digit, which the range checks below then reject.
  auto digits = [&](int at, int n) {
    int v = 0;
    for (int i = 0; i < n; ++i) {
      if (p[at + i] < '0' || p[at + i] > '9') return -1;
      v = v * 10 + (p[at + i] - '0');
    }
    return v;
  };
  struct tm t {};
  const int year = digits(0, 4), month = digits(4, 2), day = digits(6, 2);
  const int hour = digits(8, 2), minute = digits(10, 2), second = digits(12, 2);
  if (year < 1900 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 ||
      minute < 0 || minute > 59 || second < 0 || second > 60)
    return 0;
  t.tm_year = year - 1900, t.tm_mon = month - 1, t.tm_mday = day;
  t.tm_hour = hour, t.tm_min = minute, t.tm_sec = second;
  return static_cast<int64_t>(timegm(&t)) - int64_t{static_cast<int8_t>(p[16])} * 15 * 60;
}

struct TLinkState {
  bool continued = false;  // the last component read continues in the next one
  // Set from bit 0 of the previous SL entry's flags; when set, the next SL entry extends the same
  // link instead of starting a new one.
  bool entryContinues = false;
};

void ReadLink(const uint8_t* p, size_t n, TRockInfo& info, TLinkState& state) {
  if (n < 1) return;
  const uint8_t flags = p[0];
  size_t at = 1;
  // A new link, unless the previous SL entry said it continues.
  if (!state.entryContinues) {
    info.link.clear();
    state.continued = false;
  }
  info.hasLink = true;
  while (at + 2 <= n) {
    const uint8_t cflags = p[at];
    const uint8_t length = p[at + 1];
    // A component that would run past the entry ends the reading of this entry.
    if (at + 2 + length > n) break;
    const uint8_t* data = p + at + 2;
    at += 2 + length;
    std::string part;
    // Flag 0x08 is the root, 0x04 the parent and 0x02 the current folder; these carry no text of
    // their own.
    if (cflags & 0x08)
      part = "/";
    else if (cflags & 0x04)
      part = "..";
    else if (cflags & 0x02)
      part = ".";
    else
      part.assign(reinterpret_cast<const char*>(data), length);
    // A "/" goes between components unless the previous one continues or the link already ends in
    // "/": "usr" then "lib" give "usr/lib", while the root then "bin" give "/bin".
    if (!state.continued && !info.link.empty() && info.link.back() != '/') info.link += '/';
    info.link += part;
    // The continue bit counts only on a plain text component.
    state.continued = (cflags & 0x01) && !(cflags & 0x0E);
    if (info.link.size() > kMaxRockLink) info.link.resize(kMaxRockLink);
  }
  state.entryContinues = flags & 0x01;
}

}  // namespace

void SystemUseField(const uint8_t* record, size_t length, const uint8_t*& field, size_t& size) {
  field = record;
  size = 0;
  if (length < 34) return;
  const size_t id = record[32];
  // The identifier is padded to an even record offset: a one-byte identifier ("." record) gives
  // 34, a 12-byte one gives 33 + 12 + 1 = 46.
  const size_t start = 33 + id + (id % 2 == 0 ? 1 : 0);
  if (start >= length) return;
  field = record + start;
  size = length - start;
}

bool HasSuspIndicator(const uint8_t* field, size_t size) {
  // Checks the signature, an entry length of at least 7 and the check bytes; the version byte is
  // not looked at.
  return size >= 7 && field[0] == 'S' && field[1] == 'P' && field[2] >= 7 && field[4] == 0xBE &&
         field[5] == 0xEF;
}

void ReadRockRidge(const uint8_t* field, size_t size, const TBlockReader& read, TRockInfo& info) {
  std::set<std::pair<uint32_t, uint32_t>> seen;  // continuation areas followed
  std::vector<uint8_t> area(2048);
  TLinkState link;
  bool nameContinues = false;
  int continuations = 0;
  const uint8_t* p = field;
  size_t n = size;
  while (true) {
    bool next = false;
    uint32_t nextBlock = 0, nextOffset = 0, nextLength = 0;
    size_t at = 0;
    // Each entry is a two-byte signature, a length byte counting the 4-byte head, a version byte,
    // then its payload.
    while (at + 4 <= n) {
      const uint8_t* e = p + at;
      const size_t length = e[2];
      if (length < 4 || at + length > n) break;  // padding, or an entry past the field
      const uint8_t* d = e + 4;
      const size_t dn = length - 4;
      const uint16_t sig = static_cast<uint16_t>(e[0] << 8 | e[1]);
      at += length;
      switch (sig) {
        case 'S' << 8 | 'T':
          // Ends this field or area; a CE met earlier in it is still followed.
          n = 0;  // the end of the entries
          break;
        case 'C' << 8 | 'E':
          if (dn >= 24) {
            next = true;
            // Each both-endian field is 8 bytes; only the little-endian half is read.
            nextBlock = GetLe32(d);
            nextOffset = GetLe32(d + 8);
            nextLength = GetLe32(d + 16);
          }
          break;
        case 'N' << 8 | 'M':
          if (dn >= 1) {
            info.any = true;
            if (!nameContinues) info.name.clear();
            // With the current or parent flag set, the piece adds no text.
            if (!(d[0] & 0x06)) info.name.append(reinterpret_cast<const char*>(d + 1), dn - 1);
            info.hasName = true;
            nameContinues = d[0] & 0x01;
            if (info.name.size() > kMaxRockName) info.name.resize(kMaxRockName);
          }
          break;
        case 'P' << 8 | 'X':
          if (dn >= 32) {
            info.any = info.hasPosix = true;
            info.mode = GetLe32(d);
            info.links = GetLe32(d + 8);
            info.uid = GetLe32(d + 16);
            info.gid = GetLe32(d + 24);
            info.serial = dn >= 40 ? GetLe32(d + 32) : 0;
          }
          break;
        case 'T' << 8 | 'F':
          if (dn >= 1) {
            const uint8_t flags = d[0];
            const size_t width = (flags & 0x80) ? 17 : 7;
            size_t t = 1;
            int64_t times[4] = {};
            for (int bit = 0; bit < 4; ++bit) {
              if (!(flags & (1 << bit))) continue;
              if (t + width > dn) break;
              times[bit] = width == 17 ? LongTime(d + t) : ShortTime(d + t);
              t += width;
            }
            info.any = info.hasTimes = true;
            info.modifyTime = times[1];
            // Access and change time fall back to the modification time when the TF entry does not
            // record them.
            info.accessTime = (flags & 0x04) ? times[2] : times[1];
            info.changeTime = (flags & 0x08) ? times[3] : times[1];
          }
          break;
        case 'S' << 8 | 'L':
          info.any = true;
          ReadLink(d, dn, info, link);
          break;
        case 'C' << 8 | 'L':
          if (dn >= 8) {
            info.any = info.hasChild = true;
            info.childBlock = GetLe32(d);
          }
          break;
        case 'R' << 8 | 'E':
          info.any = info.relocated = true;
          break;
        default:
          break;
      }
    }
    if (!next || ++continuations > kMaxContinuations) return;
    // An area must lie within its block: offset 2000 with length 100 is rejected, since only 48
    // bytes remain.
    if (nextOffset >= 2048 || nextLength > 2048 - nextOffset) return;
    if (!seen.insert({nextBlock, nextOffset}).second) return;  // a loop of areas
    if (!read(nextBlock, area.data())) return;
    p = area.data() + nextOffset;
    n = nextLength;
  }
}

}  // namespace melvaro
