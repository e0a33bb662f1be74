// ImportSession: the file system of a recorded session read into the tree, every file
// an Imported entry at its extent; ExtractFile: one imported file copied off the disc.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <set>
#include <system_error>

#include "compilation/compilation.h"
#include "compilation/directory_reader.h"
#include "compilation/rock_reader.h"
#include "compilation/session_start.h"
#include "drive/messages.h"
#include "drive/scsi_device.h"
#include "platform/byte_order.h"
#include "platform/file_dates.h"

namespace melvaro {

namespace {

// Recording date of a directory record as a packed file date; 0 for anything that is
// no valid date and time (which the tree turns into the time of the import).
int32_t PackedDate(const uint8_t* d) {
  const int year = 1900 + d[0];
  if (year < 1980 || year > 2099 || d[1] < 1 || d[1] > 12 || d[2] < 1 || d[2] > 31 || d[3] > 23 ||
      d[4] > 59 || d[5] > 59)
    return 0;
  const int32_t packed =
      static_cast<int32_t>(static_cast<uint32_t>((year - 1980) << 9 | d[1] << 5 | d[2]) << 16 |
                           static_cast<uint32_t>(d[3] << 11 | d[4] << 5 | d[5] / 2));
  TDateTime valid;  // rejects days past the month's end
  return DosDateToDateTime(packed, valid) ? packed : 0;
}

constexpr int kMaxDepth = 100;

// A supplementary descriptor is a Joliet one when it names UCS-2 level 1, 2 or 3 in
// its escape sequences (bytes 88-119); other supplementary and enhanced descriptors
// hold names in encodings this reader does not know.
bool IsJoliet(const uint8_t* descriptor) {
  for (size_t at = 88; at + 3 <= 120; ++at)
    if (descriptor[at] == '%' && descriptor[at + 1] == '/' &&
        (descriptor[at + 2] == '@' || descriptor[at + 2] == 'C' || descriptor[at + 2] == 'E'))
      return true;
  return false;
}

}  // namespace

bool TCompilation::ImportSession(TSCSIDevice& d, uint8_t session, TDEntry* root) {
  ImportError.clear();
  UnreadDirectories.clear();
  ImportedSession = 0;
  if (!root) root = RootDir();
  // The start is looked for before the session is named, so that the name is the
  // session actually found; what the search reports follows that line.
  std::vector<std::string> found;
  TSessionStart where;
  const int result =
      FindSessionStart(d, session, where, [&](const std::string& line) { found.push_back(line); });
  if (result == 0) return false;  // a blank disc: nothing to import, nothing lost
  session = where.session;
  Message(">>> " + msg::Format(msg::kImportingSession, session), 1);
  for (const std::string& line : found) Message(line, 1);
  if (result < 0) {
    ImportError = std::string(msg::kErrorImportingSession) + " # " + std::to_string(session);
    Message(">>> " + ImportError, 4);
    return false;
  }
  const uint32_t start = where.block;
  // Damage that leaves files of the session out of the tree.
  auto damage = [&](const std::string& text) {
    if (ImportError.empty()) ImportError = text;
  };

  std::set<uint32_t> visited;  // directory extents read: a loop on the disc ends there
  const TBlockReader readBlock = [&](uint32_t block, uint8_t* data) {
    return d.ReadSectors(block, 1, 2048, data);
  };
  // With Rock Ridge, the primary tree is read with its POSIX names, modes, times and
  // links; relocated folders are read where their CL records stand.
  bool rock = false;
  std::vector<TDEntry*> relocationFolders;
  std::function<void(uint32_t, uint32_t, TDEntry*, bool, int, const std::string&)> readExtent =
      [&](uint32_t extent, uint32_t length, TDEntry* dir, bool joliet, int depth,
          const std::string& path) {
        if (depth > kMaxDepth || !visited.insert(extent).second) return;
        const uint32_t blocks = (length + 2047) / 2048;
        // A file of several extents: its records are joined into one entry. A chain that
        // breaks (extents apart, or no last extent) is damage: the file is left out, and
        // every other record of its name in the folder with it, so that no part of it
        // passes for the whole.
        TSearchRec pending;
        uint32_t pendingExtent = 0;
        int64_t pendingEnd = 0;
        bool hasPending = false;
        std::set<std::string> broken;
        auto enter = [&](TSearchRec& rec, uint32_t at) {
          AddFileEntry(dir, rec, false, rec.LinkTarget.empty() ? at : 0, "");
        };
        auto damaged = [&](const std::string& name, const char* what) {
          const std::string text =
              std::string(msg::kErrorImportingSession) + ": EXTENTS OF " + name + what;
          damage(text);
          Message(text, 4);
          broken.insert(name);
          hasPending = false;
        };
        for (uint32_t b = 0; b < blocks; ++b) {
          uint8_t block[2048] = {};
          if (!d.ReadSectors(extent + b, 1, 2048, block)) {
            UnreadDirectories.push_back((path.empty() ? "\\" : path) + " (block " +
                                        std::to_string(extent + b) + ")");
            const std::string text = std::string(msg::kErrorImportingSession) +
                                     ": CANNOT READ BLOCK " + std::to_string(extent + b) + " OF " +
                                     (path.empty() ? "\\" : path) + " [" + d.LastErrorText() + "]";
            damage(text);
            Message(">>> " + text, 4);
            break;
          }
          ReadDirectoryBlock(block, sizeof block, joliet, b == 0, [&](const TRecordedEntry& e) {
            TRockInfo info;
            if (rock)
              ReadRockRidge(reinterpret_cast<const uint8_t*>(e.systemUse.data()),
                            e.systemUse.size(), readBlock, info);
            if (info.relocated) return;  // read where its CL record stands
            if (e.nameTooLong && !info.hasName) {
              Message(std::string(msg::kImportNameTooLong) + "\n\r" + e.name, 4);
              return;
            }
            TSearchRec rec;
            rec.Name = info.hasName ? info.name : e.name;
            if (rec.Name.empty() || rec.Name == "." || rec.Name == ".." ||
                rec.Name.find('/') != std::string::npos) {
              Message(std::string(msg::kImportNameTooLong) + "\n\r" + rec.Name, 4);
              return;
            }
            rec.Size = e.length;
            rec.Time = PackedDate(e.date);
            rec.Attr = (e.flags & 0x01) ? faHidden : 0;
            if (info.hasPosix) {
              rec.Mode = info.mode;
              rec.Links = info.links;
              rec.Uid = info.uid;
              rec.Gid = info.gid;
              rec.Serial = info.serial;
            }
            if (info.hasTimes) {
              rec.ModifyTime = info.modifyTime;
              rec.AccessTime = info.accessTime;
              rec.ChangeTime = info.changeTime;
              if (!rec.Mode) rec.Mode = (e.flags & 0x02) ? 0040555 : 0100444;
            }
            if (info.hasLink && !info.link.empty() && !(e.flags & 0x02)) {
              rec.LinkTarget = info.link;
              rec.Mode = 0120000 | (rec.Mode & 07777 ? rec.Mode & 07777 : 0777);
              rec.Size = 0;
            }
            const bool folder = info.hasChild || (e.flags & 0x02);
            if (!folder && broken.count(rec.Name)) return;
            if (hasPending && (pending.Name != rec.Name || folder))
              damaged(pending.Name, " END WITHOUT THE LAST EXTENT");
            if (folder) {
              rec.Attr |= faDirectory;
              uint32_t childExtent = e.extent, childLength = e.length;
              if (info.hasChild) {
                // The relocated folder's "." record gives its length.
                uint8_t first[2048];
                if (!d.ReadSectors(info.childBlock, 1, 2048, first) || first[0] < 34) return;
                childExtent = info.childBlock;
                childLength = GetLe32(first + 10);
              }
              if (TDEntry* sub = AddDirectory(dir, rec)) {
                if (rock && depth == 0 && (rec.Name == "rr_moved" || rec.Name == ".rr_moved"))
                  relocationFolders.push_back(sub);
                readExtent(childExtent, childLength, sub, joliet, depth + 1,
                           path + "\\" + rec.Name);
              }
              return;
            }
            if (e.flags & 0x80) {  // more extents follow
              if (!hasPending) {
                pending = rec;
                pendingExtent = e.extent;
                pendingEnd = int64_t{e.extent} * 2048;
                hasPending = true;
                pending.Size = 0;
              }
              if (int64_t{e.extent} * 2048 != pendingEnd || e.length % 2048) {
                damaged(rec.Name, " ARE NOT CONTIGUOUS");
                return;
              }
              pending.Size += e.length;
              pendingEnd += e.length;
              return;
            }
            if (hasPending) {
              if (int64_t{e.extent} * 2048 == pendingEnd || e.length == 0) {
                pending.Size += e.length;
                enter(pending, pendingExtent);
                hasPending = false;
              } else {
                damaged(rec.Name, " ARE NOT CONTIGUOUS");
              }
              return;
            }
            enter(rec, e.extent);
          });
        }
        if (hasPending) damaged(pending.Name, " END WITHOUT THE LAST EXTENT");
      };

  // Rock Ridge: the SUSP indicator in the primary tree root's "." record.
  for (uint32_t block = start + 16; block <= start + 36 && !rock; ++block) {
    uint8_t descriptor[2048] = {};
    if (!d.ReadSectors(block, 1, 2048, descriptor)) continue;
    if (std::memcmp(descriptor + 1, "CD001", 5) != 0) continue;
    if (descriptor[0] == 255) break;
    if (descriptor[0] != 1) continue;
    uint8_t rootBlock[2048];
    if (!d.ReadSectors(GetLe32(descriptor + 158), 1, 2048, rootBlock) || rootBlock[0] < 34) break;
    const uint8_t* field;
    size_t size;
    SystemUseField(rootBlock, rootBlock[0], field, size);
    if (!HasSuspIndicator(field, size)) break;
    rock = true;
    readExtent(GetLe32(descriptor + 158), GetLe32(descriptor + 166), root, false, 0, "");
    // The relocation folder, once its folders are read in their places, is left out.
    for (TDEntry* folder : relocationFolders)
      if (!folder->FirstEntry) {
        TDEntry* gone = folder;
        RemoveDirectory(gone);
      }
    ImportedSession = session;
    return true;
  }
  for (bool joliet : {true, false}) {
    for (uint32_t block = start + 16; block <= start + 36; ++block) {
      uint8_t descriptor[2048] = {};
      if (!d.ReadSectors(block, 1, 2048, descriptor)) continue;
      if (std::memcmp(descriptor + 1, "CD001", 5) != 0) continue;
      if (descriptor[0] == 255) break;
      if (descriptor[0] != (joliet ? 2 : 1)) continue;
      if (joliet && (descriptor[6] != 1 || !IsJoliet(descriptor))) continue;
      readExtent(GetLe32(descriptor + 158), GetLe32(descriptor + 166), root, joliet, 0, "");
      ImportedSession = session;
      return true;
    }
  }
  ImportError = msg::Format(msg::kImportIsoNotFound, session);
  Message(">>> " + ImportError, 4);
  return false;
}

int TCompilation::ExtractFile(TSCSIDevice& d, const TFEntry* entry, const std::string& destName) {
  if (!entry) return 0;
  Message(">>> " + msg::FormatText(msg::kExtractingFile, {entry->LongName, destName}), 1);
  // Written beside its name under a name of its own (never a file that is there
  // already, such as the user's own NAME.part) and renamed over it once complete.
  std::string temp;
  int fd = -1;
  for (unsigned attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = destName + "." + std::to_string(getpid()) + "-" + std::to_string(attempt) + ".part";
    fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) throw std::system_error(errno, std::generic_category(), destName);
  FILE* out = fdopen(fd, "wb");
  if (!out) {
    const int error = errno;
    close(fd);
    unlink(temp.c_str());
    throw std::system_error(error, std::generic_category(), destName);
  }
  ReadFailureBlock.reset();
  std::vector<uint8_t> buffer(65536, 0);
  uint32_t block = entry->IsoLocation;
  int64_t remaining = entry->IsoLength;
  bool ok = true;
  while (remaining > 0 && ok) {
    const uint32_t take = static_cast<uint32_t>(std::min<int64_t>(remaining, 63488));
    const uint16_t blocks = static_cast<uint16_t>((take + 2047) / 2048);
    if (!d.ReadSectors(block, blocks, blocks * 2048u, buffer.data())) {
      // The block that failed, not the first of the read.
      uint32_t failed = block;
      std::string error = d.LastErrorText();
      for (uint16_t b = 0; b < blocks; ++b) {
        if (!d.ReadSectors(block + b, 1, 2048, buffer.data())) {
          failed = block + b;
          error = d.LastErrorText();
          break;
        }
      }
      ReadFailureBlock = failed;
      Message(">>> " + msg::FormatText(msg::kExtractingFile, {entry->LongName, destName}) +
                  ": CANNOT READ BLOCK " + std::to_string(failed) + " [" + error + "]",
              4);
      ok = false;
      break;
    }
    ok = std::fwrite(buffer.data(), 1, take, out) == take;
    block += blocks;
    remaining -= take;
  }
  ok = std::fclose(out) == 0 && ok;
  if (!ok) {
    unlink(temp.c_str());
    return 0;
  }
  const TDateFields f = DecodeDateTime(entry->DateTime);
  std::tm t{};
  t.tm_year = f.year - 1900, t.tm_mon = f.month - 1, t.tm_mday = f.day;
  t.tm_hour = f.hour, t.tm_min = f.minute, t.tm_sec = f.second, t.tm_isdst = -1;
  const timeval times[2] = {{std::mktime(&t), 0}, {std::mktime(&t), 0}};
  utimes(temp.c_str(), times);
  if (rename(temp.c_str(), destName.c_str()) != 0) {
    unlink(temp.c_str());
    throw std::system_error(errno, std::generic_category(), destName);
  }
  return 1;
}

}  // namespace melvaro
