// Rock Ridge in the primary tree as the engine lays it out and writes it, read back with
// the session import's own Rock Ridge reader; the reader on hostile system use fields;
// files of 4 GiB and more in several extents.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <tuple>

#include "compilation/directory_reader.h"
#include "compilation/rock_reader.h"
#include "compilation_fixture.h"
#include "platform/byte_order.h"

namespace melvaro::test {
namespace {

// Pairs one directory record, as ReadDirectoryBlock reports it, with what ReadRockRidge parsed
// from that record's system use field.
struct TReadEntry {
  TRecordedEntry record;
  TRockInfo rock;
};

class RockRidgeTest : public CompilationTest {
 protected:
  // The records of the ISO directory extent at `block` (image block numbers), by
  // Rock Ridge name, every extent record in order.
  std::multimap<std::string, TReadEntry> Records(uint32_t block, uint32_t length) {
    // Continuation areas are served only from the header stream. A block whose end lies past the
    // stream fails the read, so areas placed after the header would go unresolved.
    const TBlockReader read = [&](uint32_t b, uint8_t* out) {
      if (size_t{b + 1} * 2048 > c.HeaderStream().size()) return false;
      std::memcpy(out, Block(b), 2048);
      return true;
    };
    std::multimap<std::string, TReadEntry> found;
    // One 2048-byte block is read per started unit of the extent length, so 4096 bytes means 2.
    // Only b == 0 is flagged as the extent's first block.
    for (uint32_t b = 0; b < (length + 2047) / 2048; ++b)
      ReadDirectoryBlock(Block(block + b), 2048, false, b == 0, [&](const TRecordedEntry& e) {
        TReadEntry r{e, {}};
        ReadRockRidge(reinterpret_cast<const uint8_t*>(e.systemUse.data()), e.systemUse.size(),
                      read, r.rock);
        // Records are keyed by the NM name when one was found, otherwise by the recorded name. A
        // multimap keeps several records under one name.
        found.emplace(r.rock.hasName ? r.rock.name : e.name, r);
      });
    return found;
  }
  std::multimap<std::string, TReadEntry> Root() {
    return Records(c.IsoDirArea, static_cast<uint32_t>(c.RootDir()->IsoDirSize));
  }
  // The header stream ends where the plan says: at the last area before the file data.
  void ExpectPlannedHeader() {
    // A negative PadBlocks counts as 0. The header must end exactly FirstFileBlock − StartBlock −
    // pad blocks from its start.
    const int64_t pad = c.PadBlocks > 0 ? c.PadBlocks : 0;
    EXPECT_EQ(static_cast<int64_t>(c.HeaderStream().size()),
              (int64_t{c.FirstFileBlock} - c.StartBlock - pad) * 2048);
  }
  std::string Link(const std::string& name, const std::string& target) {
    const std::string path = folder + "/" + name;
    // Makes a symbolic link in the test folder and returns its path for InsertFile.
    EXPECT_EQ(symlink(target.c_str(), path.c_str()), 0);
    return path;
  }
};

TEST_F(RockRidgeTest, NamesModesTimesAndLinksReadBack) {
  std::string long255;
  // 120 two-byte UTF-8 characters plus 15 ASCII ones make 255 bytes.
  for (int i = 0; i < 120; ++i) long255 += "\xC3\xA9";  // é
  long255 += "Z1234567890abcd";
  ASSERT_EQ(long255.size(), 255u);
  const std::string data = File(long255, 10);
  chmod(data.c_str(), 0700);
  const std::string plain = File("plain.txt", 3);
  chmod(plain.c_str(), 0644);
  struct stat st;
  ASSERT_EQ(stat(plain.c_str(), &st), 0);
  std::string longTarget;
  // 300 segments of 13 bytes plus "end" make 3903 bytes, more than one 2048-byte block.
  for (int i = 0; i < 300; ++i) longTarget += "segment-" + std::to_string(1000 + i) + "/";
  longTarget += "end";  // past one continuation block
  ASSERT_EQ(c.InsertFile("\\", data, false), 1);
  ASSERT_EQ(c.InsertFile("\\", plain, false), 1);
  ASSERT_EQ(c.InsertFile("\\", Link("to-plain", "plain.txt"), false), 1);
  ASSERT_EQ(c.InsertFile("\\", Link("far", longTarget), false), 1);
  ASSERT_EQ(c.InsertFile("\\", Link("abs", "/usr/../etc/./x"), false), 1);
  Header();
  ExpectPlannedHeader();
  EXPECT_GT(c.RockRidgeBytes, 2048) << "the long link needs a chain of areas";

  auto root = Root();
  ASSERT_EQ(root.count(long255), 1u);
  // The mode carries the regular-file type bits plus the 0700 set by chmod.
  EXPECT_EQ(root.find(long255)->second.rock.mode, 0100700u);
  EXPECT_EQ(root.find(long255)->second.record.length, 10u);
  ASSERT_EQ(root.count("plain.txt"), 1u);
  const TRockInfo& p = root.find("plain.txt")->second.rock;
  EXPECT_EQ(p.mode, 0100644u);
  EXPECT_EQ(p.uid, 0u) << "owners are not kept unless asked";
  EXPECT_EQ(p.modifyTime, st.st_mtime);
  EXPECT_EQ(p.links, 1u);
  ASSERT_EQ(root.count("to-plain"), 1u);
  EXPECT_EQ(root.find("to-plain")->second.rock.link, "plain.txt");
  // Only the file-type bits are compared; 0120000 marks a symbolic link.
  EXPECT_EQ(root.find("to-plain")->second.rock.mode & 0170000, 0120000u);
  EXPECT_EQ(root.find("to-plain")->second.record.length, 0u) << "a link has no data";
  ASSERT_EQ(root.count("far"), 1u);
  EXPECT_EQ(root.find("far")->second.rock.link, longTarget);
  ASSERT_EQ(root.count("abs"), 1u);
  // An absolute target keeps its ".." and "." components verbatim.
  EXPECT_EQ(root.find("abs")->second.rock.link, "/usr/../etc/./x");

  // The root's "." record starts with the SUSP indicator.
  const uint8_t* field;
  size_t size;
  // The root's "." record is the first in the ISO directory area, and its length byte bounds the
  // system use field being checked.
  SystemUseField(Block(c.IsoDirArea), Block(c.IsoDirArea)[0], field, size);
  EXPECT_TRUE(HasSuspIndicator(field, size));
  // Serial numbers are distinct.
  std::set<uint64_t> serials;
  for (const auto& [name, r] : root) serials.insert(r.rock.serial);
  EXPECT_EQ(serials.size(), root.size());

  // Ownership is read from the source file only once KeepOwnership is set and the layout runs
  // again.
  c.KeepOwnership = true;
  Header();
  EXPECT_EQ(Root().find("plain.txt")->second.rock.uid, st.st_uid);
}

TEST_F(RockRidgeTest, PlannedSizeIsTheWrittenSize) {
  // The names folder gets 40 files whose names run 181 or 182 characters. The deep folder gets 12
  // chains l0/…/li ending in a file f, one to twelve levels long.
  for (int i = 0; i < 40; ++i)
    File("names/" + std::string(180, 'a' + i % 26) + std::to_string(i), 5);
  for (int i = 0; i < 12; ++i)
    File(
        std::string("deep/") +
            [&] {
              std::string p;
              for (int j = 0; j <= i; ++j) p += "l" + std::to_string(j) + "/";
              return p;
            }() +
            "f",
        1);
  struct {
    bool rock, joliet;
  } cases[] = {{true, true}, {true, false}, {false, true}, {false, false}};
  for (const auto& k : cases) {
    SCOPED_TRACE(std::string(k.rock ? "Rock Ridge" : "no Rock Ridge") +
                 (k.joliet ? ", Joliet" : ""));
    // Each of the four Rock Ridge/Joliet combinations starts from a cleared compilation and
    // mirrors both folders into it.
    c.ClearCompilation(65535, 8191);
    c.RockRidge = k.rock;
    c.JolietFileSystem = k.joliet;
    for (const char* sub : {"names", "deep"}) {
      TDEntry* dir = c.ForceDirectory(std::string("\\") + sub);
      // The lambda recurses through the source folder, creating each subfolder with ForceDirectory
      // and inserting each file into its mirrored parent.
      std::function<void(TDEntry*, const std::string&)> add = [&](TDEntry* d,
                                                                  const std::string& from) {
        for (const auto& e : std::filesystem::directory_iterator(from)) {
          if (e.is_directory())
            add(c.ForceDirectory(d->ExactPath + "\\" + e.path().filename().string()), e.path());
          else
            ASSERT_EQ(c.InsertFile(d->ExactPath, e.path(), false), 1);
        }
      };
      add(dir, folder + "/" + sub);
    }
    const std::string image = folder + "/out.iso";
    // BuildImageDirect lays out and writes the whole image. Both the header length and the file
    // size must match the plan.
    c.BuildImageDirect(image);
    ExpectPlannedHeader();
    EXPECT_EQ(static_cast<int64_t>(std::filesystem::file_size(image)), c.ImageBlockCount * 2048);
    EXPECT_EQ(c.RockRidgeBytes > 0, k.rock);
    // Eight levels of ISO 9660 folders at most; the deeper ones moved with Rock Ridge.
    int deepest = 0;
    // Counting the root as 1 and deep as 2, \deep\l0…\l11 would reach level 14. With Rock Ridge,
    // relocation must hold every ISO level at 8 or below.
    for (const TDEntry* d : c.IsoOrder()) deepest = std::max<int>(deepest, d->IsoLevel);
    if (k.rock) EXPECT_LE(deepest, 8);
    EXPECT_TRUE(std::filesystem::remove(image));
  }
}

TEST_F(RockRidgeTest, DeepFoldersAreRelocatedAndFoundThroughTheirRecords) {
  // Counting the root as 1, a is level 2 and g is level 8. h would be 9, so it moves under
  // rr_moved at level 2 and becomes level 3; i is then only 4.
  TDEntry* d = c.ForceDirectory("\\a\\b\\c\\d\\e\\f\\g\\h\\i\\j");
  ASSERT_TRUE(d);
  ASSERT_EQ(c.InsertFile(d->ExactPath, File("leaf.txt", 4), false), 1);
  Header();
  ExpectPlannedHeader();
  const TDEntry* h = c.FindDirectory("\\a\\b\\c\\d\\e\\f\\g\\h");
  ASSERT_TRUE(h);
  EXPECT_TRUE(h->Relocated) << "the ninth level";
  EXPECT_EQ(h->IsoLevel, 3);
  EXPECT_FALSE(c.FindDirectory("\\a\\b\\c\\d\\e\\f\\g")->Relocated);
  EXPECT_FALSE(c.FindDirectory("\\a\\b\\c\\d\\e\\f\\g\\h\\i")->Relocated) << "counted again below";
  // g's listing holds h as a file record pointing at h's extent (CL).
  const TDEntry* g = c.FindDirectory("\\a\\b\\c\\d\\e\\f\\g");
  // IsoDirBlock is relative to IsoDirArea, hence the sum giving g's absolute extent.
  auto records = Records(c.IsoDirArea + g->IsoDirBlock, static_cast<uint32_t>(g->IsoDirSize));
  ASSERT_EQ(records.count("h"), 1u);
  const TReadEntry& item = records.find("h")->second;
  // The directory flag 0x02 is clear, so g lists h as a file whose CL entry points at h's real
  // extent.
  EXPECT_EQ(item.record.flags & 0x02, 0);
  ASSERT_TRUE(item.rock.hasChild);
  EXPECT_EQ(item.rock.childBlock, c.IsoDirArea + h->IsoDirBlock);
  // The relocation folder lists h with RE.
  auto root = Root();
  ASSERT_EQ(root.count("rr_moved"), 1u);
  const TReadEntry& moved = root.find("rr_moved")->second;
  auto inside = Records(moved.record.extent, moved.record.length);
  ASSERT_EQ(inside.count("h"), 1u);
  EXPECT_TRUE(inside.find("h")->second.rock.relocated);
}

// The path tables (little- and big-endian, both trees) list every directory by level,
// then by its parent's number, then by identifier, and name as parent the directory whose
// extent holds the directory's record: for a relocated folder, the relocation folder.
TEST_F(RockRidgeTest, PathTablesFollowTheTreesTheirRecordsMake) {
  // This creates 24 folders which, with the root and rr_moved, make 26 directories. Both \a\…\h
  // and \z\…\s reach the ninth level.
  for (const char* path : {"\\a\\b\\c\\d\\e\\f\\g\\h\\i\\j", "\\a\\b\\c\\d\\e\\f\\g\\h2\\k",
                           "\\z\\y\\x\\w\\v\\u\\t\\s\\r", "\\m\\n", "\\a\\b2"})
    ASSERT_TRUE(c.ForceDirectory(path)) << path;
  Header();
  ASSERT_TRUE(c.FindDirectory("\\z\\y\\x\\w\\v\\u\\t\\s")->Relocated);

  for (bool joliet : {false, true}) {
    SCOPED_TRACE(joliet ? "Joliet" : "ISO 9660");
    const uint8_t* descriptor = Block(joliet ? 17 : 16);
    ASSERT_EQ(descriptor[0], joliet ? 2 : 1);
    // The directories of the tree by extent: the extent holding each one's record, and
    // its level (the root is level 1).
    std::map<uint32_t, std::pair<uint32_t, int>> holder;
    // The root record embedded at 156 holds its extent at +2 and its data length at +10.
    const uint32_t rootExtent = GetLe32(descriptor + 156 + 2);
    holder[rootExtent] = {rootExtent, 1};
    std::vector<std::pair<uint32_t, uint32_t>> walk{{rootExtent, GetLe32(descriptor + 156 + 10)}};
    while (!walk.empty()) {
      const auto [extent, length] = walk.back();
      walk.pop_back();
      for (uint32_t b = 0; b < (length + 2047) / 2048; ++b)
        ReadDirectoryBlock(Block(extent + b), 2048, joliet, b == 0, [&](const TRecordedEntry& e) {
          // Only records with the directory flag are followed. A relocated folder is therefore
          // reached only through rr_moved, which then counts as its holder.
          if (!(e.flags & 0x02)) return;
          ASSERT_EQ(holder.count(e.extent), 0u) << e.name << " listed twice";
          // Each directory's level is its holder's level plus 1, with the root at 1.
          holder[e.extent] = {extent, holder[extent].second + 1};
          walk.emplace_back(e.extent, e.length);
        });
    }
    ASSERT_GT(holder.size(), 20u);

    const uint32_t size = GetLe32(descriptor + 132);
    for (bool bigEndian : {false, true}) {
      SCOPED_TRACE(bigEndian ? "M table" : "L table");
      const uint32_t at = bigEndian ? GetBe32(descriptor + 148) : GetLe32(descriptor + 140);
      const uint8_t* table = Block(at);
      auto get16 = [&](const uint8_t* p) { return bigEndian ? GetBe16(p) : GetLe16(p); };
      auto get32 = [&](const uint8_t* p) { return bigEndian ? GetBe32(p) : GetLe32(p); };
      std::vector<uint32_t> extents;  // by path-table number - 1
      std::tuple<int, uint32_t, std::vector<uint8_t>> last{0, 0, {}};
      for (size_t p = 0; p < size;) {
        const uint8_t n = table[p];
        ASSERT_GT(n, 0);
        ASSERT_LE(p + 8 + n, size);
        const uint32_t extent = get32(table + p + 2);
        const uint16_t parent = get16(table + p + 6);
        std::vector<uint8_t> id(table + p + 8, table + p + 8 + n);
        p += 8 + n + n % 2;
        extents.push_back(extent);
        const std::string where = "entry " + std::to_string(extents.size()) + " (" +
                                  std::string(id.begin(), id.end()) + ")";
        ASSERT_EQ(holder.count(extent), 1u) << where << " is no directory of the tree";
        ASSERT_GE(parent, 1u) << where;
        // A parent number must point back to an entry already read, so parents always precede
        // their children.
        ASSERT_LE(parent, extents.size()) << where << " names a later parent";
        EXPECT_EQ(extents[parent - 1], holder[extent].first)
            << where << " names a parent that does not hold its record";
        // Identifiers compare as if padded with spaces.
        id.resize(256, 0);
        // Spaces are written after the identifier to its full length. ISO identifiers get single
        // bytes, while Joliet ones get 0x00, ' ' pairs, the big-endian UCS-2 space; "B" thus sorts
        // before "B2".
        for (size_t i = n; i + 1 < id.size(); i += joliet ? 2 : 1) id[i + (joliet ? 1 : 0)] = ' ';
        std::tuple<int, uint32_t, std::vector<uint8_t>> key{holder[extent].second, parent, id};
        if (extents.size() > 1) {
          // Keys must rise strictly by level, then parent number, then padded identifier.
          EXPECT_LT(last, key) << where << " is out of order";
        }
        last = std::move(key);
      }
      EXPECT_EQ(extents.size(), holder.size()) << "every directory once";
    }
  }
}

TEST_F(RockRidgeTest, FilesOf4GiBAndMoreTakeSeveralExtents) {
  const std::string path = folder + "/huge.bin";
  std::ofstream(path).close();
  // 2^32 + 4097 bytes; resize_file makes the file sparse, so no data is written.
  const int64_t size = (int64_t{1} << 32) + 4097;
  std::filesystem::resize_file(path, static_cast<uintmax_t>(size));  // sparse
  ASSERT_EQ(c.InsertFile("\\", path, false), 1);
  ASSERT_EQ(c.InsertFile("\\", File("after.bin", 10), false), 1);
  EXPECT_TRUE(c.LeftOut().empty());
  Header();
  ExpectPlannedHeader();
  // The huge file rounds up to 2^21 + 3 blocks, and after.bin adds 1.
  EXPECT_EQ(c.TotalFileBlocks, (size + 2047) / 2048 + 1);
  for (bool joliet : {false, true}) {
    SCOPED_TRACE(joliet ? "Joliet" : "ISO 9660");
    std::vector<TRecordedEntry> parts;
    const uint32_t area = joliet ? c.JolietDirArea : c.IsoDirArea;
    ReadDirectoryBlock(Block(area), 2048, joliet, true, [&](const TRecordedEntry& e) {
      // The ISO tree records the name upper-cased, Joliet keeps its case.
      if (e.name == "huge.bin" || e.name == "HUGE.BIN") parts.push_back(e);
    });
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].flags & 0x80, 0x80);
    EXPECT_EQ(parts[1].flags & 0x80, 0);
    // 0xFFFFF800 is 2^32 − 2048, the largest multiple of 2048 that fits 32 bits. The second part
    // holds the remaining 6145 bytes.
    EXPECT_EQ(parts[0].length, 0xFFFFF800u);
    EXPECT_EQ(int64_t{parts[0].length} + parts[1].length, size);
    // The second extent starts right after the first one's 2^21 − 1 blocks.
    EXPECT_EQ(parts[1].extent, parts[0].extent + 0xFFFFF800u / 2048);
    EXPECT_EQ(parts[0].extent, c.FirstFileBlock);
  }
}

// The reader on hostile fields: loops of continuation areas, areas past their block,
// entries past their field, endless chains.
TEST(RockReader, HostileSystemUseFieldsEnd) {
  uint8_t block[2048] = {};
  // Writes a 28-byte CE entry with its block, offset and length each in both byte orders.
  auto ce = [](uint8_t* p, uint32_t blockNo, uint32_t offset, uint32_t length) {
    p[0] = 'C', p[1] = 'E', p[2] = 28, p[3] = 1;
    PutLe32(p + 4, blockNo), PutBe32(p + 8, blockNo);
    PutLe32(p + 12, offset), PutBe32(p + 16, offset);
    PutLe32(p + 20, length), PutBe32(p + 24, length);
  };
  // Writes an NM entry of 5 + text bytes, with byte 4 set to 1 when the name continues. Returns
  // the entry's size.
  auto nm = [](uint8_t* p, const char* text, bool more) {
    const size_t n = std::strlen(text);
    p[0] = 'N', p[1] = 'M', p[2] = static_cast<uint8_t>(5 + n), p[3] = 1, p[4] = more ? 1 : 0;
    std::memcpy(p + 5, text, n);
    return 5 + n;
  };
  int reads = 0;
  // Every block holds a name piece and a CE to the next block: an endless chain.
  const TBlockReader endless = [&](uint32_t b, uint8_t* out) {
    ++reads;
    std::memset(out, 0, 2048);
    const size_t n = nm(out, "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", true);
    // The CE length n + 28 covers this block's own NM and CE entries.
    ce(out + n, b + 1, 0, static_cast<uint32_t>(n + 28));
    return true;
  };
  size_t n = nm(block, "a", true);
  // Here 67 equals the 39-byte NM of 34 x's plus a 28-byte CE, the area each endless block holds.
  ce(block + n, 100, 0, 67);
  TRockInfo info;
  ReadRockRidge(block, n + 28, endless, info);
  // Continuation reads stop after kMaxContinuations, and the name stays within kMaxRockName.
  EXPECT_EQ(reads, kMaxContinuations);
  EXPECT_LE(info.name.size(), kMaxRockName);

  // A CE pointing at itself is followed once.
  reads = 0;
  const TBlockReader self = [&](uint32_t, uint8_t* out) {
    ++reads;
    std::memset(out, 0, 2048);
    ce(out, 7, 0, 28);
    return true;
  };
  ce(block, 7, 0, 28);
  info = {};
  ReadRockRidge(block, 28, self, info);
  EXPECT_EQ(reads, 1);

  // An area past its block's end is not read; an entry longer than its field ends it.
  reads = 0;
  // The area would run from 2000 to 2100, past the block's 2048 bytes, so it is never fetched.
  ce(block, 7, 2000, 100);
  ReadRockRidge(block, 28, self, info);
  EXPECT_EQ(reads, 0);
  info = {};
  n = nm(block, "name", false);
  // The field is one byte shorter than the length NM declares, so the entry is dropped and no name
  // is set.
  ReadRockRidge(block, n - 1, self, info);
  EXPECT_FALSE(info.hasName);
  ReadRockRidge(block, n, self, info);
  EXPECT_EQ(info.name, "name");
}

}  // namespace
}  // namespace melvaro::test
