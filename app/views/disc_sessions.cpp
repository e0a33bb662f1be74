#include "views/disc_sessions.h"

#include <array>
#include <cmath>
#include <cstring>
#include <map>

#include "drive/scsi_device.h"
#include "platform/byte_order.h"

namespace melvaro {

namespace {

struct TTocTrack {
  uint8_t number = 0;
  uint32_t start = 0;
};

// READ TOC format 0 with block addresses: the tracks from `first` on, then the lead-out.
// A disc holds up to 99 tracks, more than one answer of at most 255 bytes (the engine's
// limit) can carry, so the TOC is read in parts: while the data length of the TOC header
// says more follows, again from the track after the last one returned.
bool ReadTocTracks(TSCSIDevice& d, uint8_t first, std::vector<TTocTrack>& tracks) {
  uint8_t from = first;
  for (bool any = false;; any = true) {
    std::array<uint8_t, 4 + 31 * 8> answer{};  // the header and 31 descriptors
    if (!d.ReadTOC(0, answer.data(), 0, false, from, static_cast<int>(answer.size()))) return any;
    // Bytes 0-1: the data length after them; byte 3 the last track; then 8-byte
    // descriptors from byte 4.
    const size_t whole = GetBe16(answer.data()) + 2u;
    const size_t length = std::min(whole, answer.size());
    int last = -1;
    for (size_t at = 4; at + 8 <= length; at += 8) {
      const uint8_t number = answer[at + 2];
      if (number != 0xAA && number < from) continue;  // a drive that began again
      tracks.push_back({number, GetBe32(&answer[at + 4])});
      if (number != 0xAA) last = number;
    }
    // The rest follows the last track returned, when the answer could not hold it all.
    if (whole <= answer.size() || last < from || last >= answer[3] || last >= 99) return true;
    from = static_cast<uint8_t>(last + 1);
  }
}

uint32_t TrackInfo32(const TSCSIDevice& d, size_t at) {
  uint32_t v;  // the engine keeps these fields in host order
  std::memcpy(&v, &d.TrackInfo()[at], 4);
  return v;
}

QString Padded(long value, int width) {
  return QString::number(value).rightJustified(width, QLatin1Char(' '));
}

}  // namespace

QString MsfText(uint32_t block) {
  const uint64_t msf = uint64_t{block} + 150;
  return QStringLiteral("%1:%2:%3")
      .arg(msf / 4500, 3, 10, QLatin1Char('0'))
      .arg(msf / 75 % 60, 2, 10, QLatin1Char('0'))
      .arg(msf % 75, 2, 10, QLatin1Char('0'));
}

long BlocksToMb(uint32_t blocks) {
  return std::lrint(blocks / 512.0);  // the default rounding mode: to nearest, halves to even
}

TDiscSessions ReadDiscSessions(TSCSIDevice& d) {
  TDiscSessions result;
  TDisc disc;
  d.GetDiscInfo(disc);
  if (!disc.Ready) {
    // Why there is nothing to show, where the drive tells.
    QString line = QStringLiteral("     Error getting session information");
    switch (d.DriveState()) {
      case TSCSIDevice::TDriveState::InUse:
        line = QStringLiteral("     The drive is in use by another program");
        if (!d.DriveHolder().empty())
          line += QStringLiteral(": ") + QString::fromStdString(d.DriveHolder());
        break;
      case TSCSIDevice::TDriveState::TrayOpen:
        line = QStringLiteral("     The tray is open: there is no disc in the drive");
        break;
      case TSCSIDevice::TDriveState::NoDisc:
        line = QStringLiteral("     There is no disc in the drive");
        break;
      default:
        break;
    }
    result.lines.push_back({line, 0});
    return result;
  }
  result.discInformation = true;

  std::vector<TTocTrack> toc;
  ReadTocTracks(d, 0, toc);
  // The tracks of each session, in track order, with their sizes.
  struct TSessionTracks {
    uint32_t start = 0;
    uint64_t size = 0;
    bool sizeKnown = true;
  };
  std::map<int, TSessionTracks> sessions;
  for (const TTocTrack& t : toc) {
    if (t.number == 0xAA || t.number == 0) continue;
    int session = t.number;  // a drive without track information: one track per session
    uint32_t size = 0;
    if (d.ReadTrackInformation(t.number)) {
      const auto& info = d.TrackInfo();
      session = info[3] | info[33] << 8;
      size = TrackInfo32(d, 24);
    }
    auto [it, first] = sessions.try_emplace(session);
    if (first) it->second.start = t.start;
    it->second.size += size;
    if (size == 0) it->second.sizeKnown = false;
  }

  for (int s = disc.FirstSession; s >= 1 && s <= disc.LastSession; ++s) {
    const auto it = sessions.find(s);
    if (it == sessions.end()) continue;  // no track of it in the TOC
    const TSessionTracks& tracks = it->second;
    QString line = QStringLiteral("  ") + QStringLiteral("%1").arg(s, 3, 10, QLatin1Char('0')) +
                   QStringLiteral("      ") + MsfText(tracks.start) + QStringLiteral("  ");
    std::array<uint8_t, 2048> pvd{};
    const bool read = d.ReadSectors(tracks.start + 16, 1, 2048, pvd.data());
    const bool descriptor = read && pvd[0] == 1 && std::memcmp(&pvd[1], "CD001", 5) == 0;
    const uint32_t volumeBlocks = descriptor ? GetLe32(&pvd[80]) : 0;
    if (volumeBlocks != 0) {
      const uint64_t blocks = tracks.sizeKnown && tracks.size ? tracks.size : volumeBlocks;
      line += Padded(BlocksToMb(static_cast<uint32_t>(std::min<uint64_t>(blocks, UINT32_MAX))), 4) +
              QStringLiteral(" MB");
    } else {
      line += QStringLiteral("???? MB");
    }
    result.lines.push_back({line, s});
  }

  std::vector<TTocTrack> leadOut;
  QString leadOutText = QStringLiteral("00:00:00");
  if (ReadTocTracks(d, 0xAA, leadOut)) {
    for (const TTocTrack& t : leadOut)
      if (t.number == 0xAA) leadOutText = MsfText(t.start);
  }
  result.lines.push_back({QStringLiteral(" Free      ") + leadOutText + QStringLiteral("  ") +
                              Padded(BlocksToMb(d.FreeBlocks()), 4) + QStringLiteral(" MB"),
                          0});

  d.GetDiscInfo(disc);
  result.mediumKind = d.MediumKind();
  result.capacityBlocks = d.DiscCapacity();
  result.usedBlocks = d.UsedBlocks();
  return result;
}

}  // namespace melvaro
