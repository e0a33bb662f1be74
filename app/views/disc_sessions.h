// What the disc and sessions window shows: one line per recorded session of the disc
// (its number, where it starts as minutes:seconds:frames, its size in MB), the line of
// the free space after them, and the medium, capacity and used space.
#pragma once

#include <QString>
#include <cstdint>
#include <vector>

namespace melvaro {

class TSCSIDevice;

struct TSessionLine {
  QString text;
  // The disc's number for the session of this line; 0 for the free-space line and the
  // error line, which open nothing.
  int session = 0;
};

struct TDiscSessions {
  std::vector<TSessionLine> lines;
  bool discInformation = false;  // false: the disc could not be asked (no lines but the error)
  uint8_t mediumKind = 0;
  uint32_t capacityBlocks = 0;
  uint32_t usedBlocks = 0;
};

// Asks the current drive. Each session line starts at the session's first track (found
// through READ TRACK INFORMATION, which names a track's session; a drive that does not
// answer it is taken to hold one track per session) and carries the session's size: the
// sizes of its tracks, else the volume space size of the primary volume descriptor at
// its start + 16. A session whose start holds no volume descriptor shows "???? MB".
TDiscSessions ReadDiscSessions(TSCSIDevice& drive);

// "025:30:12": minutes (three digits), seconds and frames of a block address, counted
// with the 150 blocks of the first pre-gap as the MSF addresses of a TOC are.
QString MsfText(uint32_t block);
// Blocks in MB (512 blocks of 2048 bytes), rounded to the nearest, halves to even.
long BlocksToMb(uint32_t blocks);

}  // namespace melvaro
