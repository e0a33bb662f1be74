// Multisession discs: a second session imports the first and shows every file of both;
// the import's details; extraction; discs whose directories are damaged; files recorded
// in several extents, whole and broken.
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <utility>
#include <vector>

#include "platform/byte_order.h"
#include "support/burn_fixture.h"

namespace melvaro::test {
namespace {

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new TVrecFolderEnvironment);

class Sessions : public Burn {
 protected:
  void SetUp() override {
    Burn::SetUp();
    // Session 2 brings new files next to the first session's, and one new folder.
    second = sources + "/Second";
    MakeFile("Second/Folder/added.txt", 5000);
    MakeFile("Second/added-at-top.bin", 70000);
    both = sources + "/Both";
    std::filesystem::copy(sources + "/Disc", both, std::filesystem::copy_options::recursive);
    std::filesystem::copy(second, both,
                          std::filesystem::copy_options::recursive |
                              std::filesystem::copy_options::overwrite_existing);
  }
  std::string second, both;
};

struct TSessionCase {
  const char* name;
  vrec::TMediumKind medium;
};

// Failure messages name the case rather than dump its bytes.
void PrintTo(const TSessionCase& c, std::ostream* os) {
  *os << c.name;
}

class SessionMedia : public Sessions, public ::testing::WithParamInterface<TSessionCase> {};

TEST_P(SessionMedia, TheSecondSessionShowsEveryFile) {
  Load(GetParam().medium);
  ASSERT_EQ(BurnCompilation(), "");
  const uint32_t first = burner->Compilation().StartBlock;
  burner->Compilation().ImportSessionNumber = 255;
  ASSERT_EQ(BurnCompilation(kDvdDrive, second), "");
  burner->Compilation().ImportSessionNumber = 0;
  const uint32_t start = burner->Compilation().StartBlock;
  EXPECT_GT(start, first);
  {
    std::lock_guard<std::mutex> hold(messagesLock);
    EXPECT_NE(std::find(messages.begin(), messages.end(), ">>> IMPORTING SESSION # 1"),
              messages.end());
  }
  CheckDisc(start, both);
  if (GetParam().medium == vrec::TMediumKind::DvdPlusRw) {
    // Overwritable media carry the newest descriptor set at block 0, where readers look.
    CheckDisc(0, both);
  } else {
    CheckDisc(first, sources + "/Disc");  // the first session is still whole
  }
  // isoinfo reads a file of the first session through the second one's Joliet tree.
  const std::string image = sources + "/disc.iso";
  const std::string command = "isoinfo -i '" + image + "' -T " + std::to_string(start) +
                              " -J -x '/Disc/Folder/data.bin;1' | cmp - '" + sources +
                              "/Disc/Folder/data.bin'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

INSTANTIATE_TEST_SUITE_P(Vrec, SessionMedia,
                         ::testing::Values(TSessionCase{"CdR", vrec::TMediumKind::CdR},
                                           TSessionCase{"DvdPlusR", vrec::TMediumKind::DvdPlusR},
                                           TSessionCase{"DvdR", vrec::TMediumKind::DvdR},
                                           TSessionCase{"DvdPlusRw", vrec::TMediumKind::DvdPlusRw}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Sessions, ImportDetailsAndExtraction) {
  Load(vrec::TMediumKind::CdR);
  ASSERT_EQ(BurnCompilation(), "");
  burner->Compilation().JolietFileSystem = false;
  burner->Compilation().RockRidge = false;
  ASSERT_EQ(BurnCompilation(kDvdDrive, second), "");  // ISO 9660 only
  burner->Compilation().JolietFileSystem = true;
  burner->Compilation().RockRidge = true;
  ASSERT_EQ(BurnCompilation(kDvdDrive, second), "");  // a third session

  // 255 is the last session.
  burner->Compilation().ClearCompilation(65535, 8191);
  {
    std::lock_guard<std::mutex> hold(messagesLock);
    messages.clear();
  }
  ASSERT_TRUE(burner->ImportSession(255));
  {
    std::lock_guard<std::mutex> hold(messagesLock);
    EXPECT_EQ(messages.front(), ">>> IMPORTING SESSION # 3");
  }
  // The ISO-only session: long names are the ISO names without ";1".
  burner->Compilation().ClearCompilation(65535, 8191);
  ASSERT_TRUE(burner->ImportSession(2));
  TDEntry* folder = burner->Compilation().FindDirectory("\\DISC\\FOLDER");
  ASSERT_TRUE(folder);
  EXPECT_TRUE(burner->Compilation().FindEntry(folder, "ADDED.TXT"));
  EXPECT_EQ(burner->Compilation().FindEntry(folder, "ADDED.TXT")->LongName, "ADDED.TXT");

  // The first session, through Joliet: names and structure, imported at their blocks.
  burner->Compilation().ClearCompilation(65535, 8191);
  ASSERT_TRUE(burner->ImportSession(1));
  const TFEntry* data = burner->Compilation().FindEntry(
      burner->Compilation().FindDirectory("\\Disc\\Folder"), "data.bin");
  ASSERT_TRUE(data);
  EXPECT_TRUE(data->Imported);
  EXPECT_EQ(data->ShortName, "DATA.BIN");
  EXPECT_EQ(data->IsoLength, 300000);
  EXPECT_TRUE(burner->Compilation().FindDirectory("\\Disc\\Folder\\Deeper"));
  EXPECT_EQ(burner->Compilation().CompilationSize, 0) << "imported files add nothing";

  const std::string dest = sources + "/extracted.bin";
  // A file of the name a temporary file might take is the user's, and stays.
  std::ofstream(dest + ".part") << "keep me";
  ASSERT_EQ(burner->ExtractFile(data, dest), 1);
  EXPECT_EQ(ReadFile(dest + ".part"), "keep me");
  EXPECT_EQ(ReadFile(dest), ReadFile(sources + "/Disc/Folder/data.bin"));
  struct stat st;
  ASSERT_EQ(stat(dest.c_str(), &st), 0);
  struct stat src;
  ASSERT_EQ(stat((sources + "/Disc/Folder/data.bin").c_str(), &src), 0);
  EXPECT_LE(std::llabs(static_cast<long long>(st.st_mtime - src.st_mtime)), 2)
      << "the recorded date, to the 2 seconds a file date keeps";

  // A block that cannot be read: reported, and no file is left.
  SetFaults("medium-error-at=" + std::to_string(data->IsoLocation + 40));
  EXPECT_EQ(burner->ExtractFile(data, sources + "/broken.bin"), 0);
  EXPECT_FALSE(std::filesystem::exists(sources + "/broken.bin"));
  EXPECT_FALSE(std::filesystem::exists(sources + "/broken.bin.part"));
  for (const auto& e : std::filesystem::directory_iterator(sources))
    EXPECT_EQ(e.path().filename().string().find("broken.bin."), std::string::npos)
        << "a temporary file was left: " << e.path();
}

// A drive that gives track starts from their pre-gap (-150 for the first track): the
// earlier session is still found, at the start the other answers and its file system
// agree on, and its files stay visible in the next.
TEST_F(Sessions, TrackStartsFromThePregapStillFindTheEarlierSession) {
  for (auto medium :
       {vrec::TMediumKind::CdR, vrec::TMediumKind::DvdR, vrec::TMediumKind::DvdPlusR}) {
    SCOPED_TRACE(vrec::KindInfo(medium).display);
    Load(medium, kPregapDrive);
    ASSERT_EQ(BurnCompilation(kPregapDrive), "");
    const uint32_t first = burner->Compilation().StartBlock;
    {
      std::lock_guard<std::mutex> hold(messagesLock);
      messages.clear();
    }
    burner->Compilation().ImportSessionNumber = 255;
    ASSERT_EQ(BurnCompilation(kPregapDrive, second), "");
    EXPECT_TRUE(burner->Compilation().ImportError.empty()) << burner->Compilation().ImportError;
    CheckDisc(burner->Compilation().StartBlock, both, kPregapDrive);
    {
      std::lock_guard<std::mutex> hold(messagesLock);
      const std::string used = ">>> SESSION 1 STARTS AT BLOCK " + std::to_string(first) + " FROM ";
      EXPECT_NE(std::find_if(messages.begin(), messages.end(),
                             [&](const std::string& m) { return m.rfind(used, 0) == 0; }),
                messages.end());
    }
    // A third session finds the second.
    MakeFile("Third/third.txt", 10);
    ASSERT_EQ(BurnCompilation(kPregapDrive, sources + "/Third"), "");
    burner->Compilation().ImportSessionNumber = 0;
    std::filesystem::copy(sources + "/Third", both,
                          std::filesystem::copy_options::recursive |
                              std::filesystem::copy_options::overwrite_existing);
    CheckDisc(burner->Compilation().StartBlock, both, kPregapDrive);
    std::filesystem::remove(both + "/third.txt");
    std::filesystem::remove_all(sources + "/Third");
  }
}

// A burn asked to keep the earlier files whose import fails writes nothing: the disc
// keeps what it holds.
TEST_F(Sessions, ABurnWhoseImportFailsWritesNothing) {
  Load(vrec::TMediumKind::CdR);
  burner->Compilation().RockRidge = false;  // the import reads the Joliet tree
  ASSERT_EQ(BurnCompilation(), "");
  // The first session's Joliet root directory, which the import reads, cannot be read.
  uint32_t root = 0;
  for (uint32_t block = 17; block < 32 && !root; ++block) {
    uint8_t descriptor[2048];
    ASSERT_TRUE(device->ReadSectors(block, 1, 2048, descriptor));
    if (descriptor[0] == 2) root = GetLe32(descriptor + 158);
  }
  ASSERT_NE(root, 0u);
  SetFaults("medium-error-at=" + std::to_string(root));
  const int sessions = device->SessionCount();
  burner->Compilation().ImportSessionNumber = 255;
  recorder->Clear();
  const std::string error = BurnCompilation(kDvdDrive, second);
  burner->Compilation().ImportSessionNumber = 0;
  EXPECT_EQ(error.rfind("ERROR IMPORTING SESSION: CANNOT READ BLOCK ", 0), 0u) << error;
  const auto ops = Ops();
  EXPECT_EQ(std::find(ops.begin(), ops.end(), "2A"), ops.end()) << "nothing written";
  SetFaults("");
  burner->Compilation().RockRidge = true;
  EXPECT_EQ(device->SessionCount(), sessions);

  // A session that holds no ISO 9660 volume at all (an image of other data).
  Load(vrec::TMediumKind::DvdPlusR);
  const std::string junk = sources + "/junk.img";
  std::ofstream(junk, std::ios::binary) << std::string(600 * 2048, 'x');
  results.clear();
  burner->SelectDevice(burner->DeviceList().at(kDvdDrive));
  ASSERT_EQ(Finish(burner->BurnImage(junk)), "");
  burner->Compilation().ImportSessionNumber = 255;
  recorder->Clear();
  EXPECT_EQ(BurnCompilation(kDvdDrive, second), "ERROR IMPORTING SESSION 1 (ISO IMAGE NOT FOUND)");
  burner->Compilation().ImportSessionNumber = 0;
  const auto after = Ops();
  EXPECT_EQ(std::find(after.begin(), after.end(), "2A"), after.end()) << "nothing written";
  // Without the import the same burn goes on: the user chose to leave the old files.
  EXPECT_EQ(BurnCompilation(kDvdDrive, second), "");
}

// A pressed disc made from an engine image whose directories were damaged on purpose.
class DamagedDisc : public Sessions {
 protected:
  std::string Image() {
    Compile();
    burner->Compilation().JolietFileSystem = false;
    burner->Compilation().RockRidge = false;
    burner->LayoutImage(true);
    const std::string image = sources + "/damaged.iso";
    burner->BuildImage(image, true);
    burner->Compilation().JolietFileSystem = true;
    burner->Compilation().RockRidge = true;
    return image;
  }
  // The root's ISO directory extent, in the image file's bytes.
  static size_t RootExtent(const std::string& bytes) {
    return size_t{GetLe32(reinterpret_cast<const uint8_t*>(bytes.data()) + 16 * 2048 + 158)} * 2048;
  }
  void Press(const std::string& bytes) {
    const std::string image = sources + "/pressed.iso";
    std::ofstream(image, std::ios::binary) << bytes;
    Load(vrec::TMediumKind::CdRom, kDvdDrive, image);
    burner->SelectDevice(burner->DeviceList().at(kDvdDrive));
    burner->Compilation().ClearCompilation(65535, 8191);
  }
};

TEST_F(DamagedDisc, ADirectoryPointingAtItsParentDoesNotLoop) {
  std::string bytes = ReadFile(Image());
  const size_t root = RootExtent(bytes);
  // The root's third record is the item of \DISC; point it back at the root.
  const size_t item = root + 68;
  ASSERT_EQ(bytes[item + 25] & 2, 2);
  PutLe32(reinterpret_cast<uint8_t*>(&bytes[item + 2]), static_cast<uint32_t>(root / 2048));
  Press(bytes);
  EXPECT_TRUE(burner->ImportSession(1));
  EXPECT_TRUE(burner->Compilation().FindDirectory("\\DISC"));
  EXPECT_LT(burner->Compilation().DirectoryCount(), 5u);
}

TEST_F(DamagedDisc, BadLengthsAndTimesAreReadSafely) {
  std::string bytes = ReadFile(Image());
  const size_t root = RootExtent(bytes);
  const size_t item = root + 68;
  auto* b = reinterpret_cast<uint8_t*>(&bytes[0]);
  // An hour of 25 in the folder item, and a record that claims to run past its block in
  // the folder's own extent.
  b[item + 18 + 3] = 25;
  const size_t folder = size_t{GetLe32(b + item + 2)} * 2048;
  b[folder + 68] = 250;
  b[folder + 68 + 32] = 240;
  Press(bytes);
  EXPECT_TRUE(burner->ImportSession(1));
  TDEntry* disc = burner->Compilation().FindDirectory("\\DISC");
  ASSERT_TRUE(disc) << "the import goes on past the invalid time";
  EXPECT_GT(burner->Compilation().FindEntry(burner->RootDir(), "DISC")->DateTime, 40000.0)
      << "an invalid date becomes the time of the import";
}

// A supplementary descriptor is read as Joliet only when its escape sequences name
// UCS-2; any other (or an enhanced descriptor, version 2) leaves the primary tree.
TEST_F(DamagedDisc, OnlyJolietEscapeSequencesMakeTheJolietTree) {
  Compile();
  burner->Compilation().RockRidge = false;  // the Joliet tree or the ISO 9660 names, nothing else
  burner->LayoutImage(true);
  const std::string image = sources + "/joliet.iso";
  burner->BuildImage(image, true);
  const std::string good = ReadFile(image);
  ASSERT_EQ(good[17 * 2048], 2) << "the Joliet descriptor";
  struct {
    const char* escape;
    uint8_t version;
    const char* name;
  } cases[] = {{"%/@", 1, "Disc"}, {"%/C", 1, "Disc"}, {"%/E", 1, "Disc"},
               {"%/F", 1, "DISC"}, {"%(B", 1, "DISC"}, {"%/@", 2, "DISC"}};
  for (const auto& k : cases) {
    SCOPED_TRACE(std::string(k.escape) + " version " + std::to_string(k.version));
    std::string bytes = good;
    std::memcpy(&bytes[17 * 2048 + 88], k.escape, 3);
    bytes[17 * 2048 + 6] = static_cast<char>(k.version);
    Press(bytes);
    ASSERT_TRUE(burner->ImportSession(1));
    ASSERT_TRUE(burner->RootDir()->FirstEntry);
    EXPECT_EQ(burner->RootDir()->FirstEntry->LongName, k.name);
  }
}

// \DISC rewritten as hand-made records: "." and "..", then `records`.
struct THandRecord {
  const char* id;
  uint32_t extent, length;
  uint8_t flags;
};

class MultiExtent : public DamagedDisc {
 protected:
  void SetUp() override {
    DamagedDisc::SetUp();
    burner->OnDebugMessage = [this](TSCSIDevice*, const std::string& m, uint8_t type) {
      std::lock_guard<std::mutex> hold(messagesLock);
      if (type == 4) damage.push_back(m);
    };
    image = ReadFile(Image());
    const auto* b = reinterpret_cast<const uint8_t*>(image.data());
    const size_t item = RootExtent(image) + 68;
    ASSERT_EQ(std::string(image, item + 33, 4), "DISC");
    folder = size_t{GetLe32(b + item + 2)} * 2048;
    // The folder's own records: where the files are.
    for (size_t at = folder; b[at] != 0 && at < folder + 2048; at += b[at])
      found[std::string(image, at + 33, b[at + 32])] = {GetLe32(b + at + 2), GetLe32(b + at + 10)};
    ASSERT_EQ(found.count("BIG.BIN;1"), 1u);
    ASSERT_EQ(found["BIG.BIN;1"].second, 1u << 20);
    ASSERT_EQ(found.count("README.TXT;1"), 1u);
    ASSERT_EQ(found.count("FOLDER"), 1u);
  }
  void PressWith(const std::vector<THandRecord>& records) {
    std::string bytes = image;
    auto* b = reinterpret_cast<uint8_t*>(&bytes[0]);
    size_t at = folder + b[folder];
    at += b[at];  // past "." and ".."
    std::memset(b + at, 0, folder + 2048 - at);
    for (const THandRecord& r : records) {
      const size_t n = std::strlen(r.id);
      const size_t length = 33 + n + (n % 2 == 0 ? 1 : 0);
      ASSERT_LE(at + length, folder + 2048);
      b[at] = static_cast<uint8_t>(length);
      PutLe32(b + at + 2, r.extent), PutBe32(b + at + 6, r.extent);
      PutLe32(b + at + 10, r.length), PutBe32(b + at + 14, r.length);
      b[at + 18] = 120, b[at + 19] = 6, b[at + 20] = 1;  // 2020-06-01
      b[at + 25] = r.flags;
      PutLe16(b + at + 28, 1), PutBe16(b + at + 30, 1);
      b[at + 32] = static_cast<uint8_t>(n);
      std::memcpy(b + at + 33, r.id, n);
      at += length;
    }
    Press(bytes);
    std::lock_guard<std::mutex> hold(messagesLock);
    damage.clear();
  }
  std::string image;
  size_t folder = 0;
  std::map<std::string, std::pair<uint32_t, uint32_t>> found;  // identifier: extent, length
  std::vector<std::string> damage;                             // messages of type 4
};

// A file recorded in several extents is imported as one entry of the whole length and
// extracted whole.
TEST_F(MultiExtent, AFileOfSeveralExtentsIsReadWhole) {
  const uint32_t big = found["BIG.BIN;1"].first;
  const auto [readme, readmeLength] = found["README.TXT;1"];
  PressWith({{"BIG.BIN;1", big, 100 * 2048, 0x80},
             {"BIG.BIN;1", big + 100, 200 * 2048, 0x80},
             {"BIG.BIN;1", big + 300, (1u << 20) - 300 * 2048, 0},
             {"README.TXT;1", readme, readmeLength, 0}});
  ASSERT_TRUE(burner->ImportSession(1));
  EXPECT_TRUE(damage.empty()) << damage.front();
  TDEntry* disc = burner->Compilation().FindDirectory("\\DISC");
  ASSERT_TRUE(disc);
  const TFEntry* file = burner->Compilation().FindEntry(disc, "BIG.BIN");
  ASSERT_TRUE(file);
  EXPECT_TRUE(file->Imported);
  EXPECT_EQ(file->IsoLocation, big);
  EXPECT_EQ(file->IsoLength, 1 << 20);
  EXPECT_TRUE(burner->Compilation().FindEntry(disc, "README.TXT"));
  const std::string dest = sources + "/big-extracted.bin";
  ASSERT_EQ(burner->ExtractFile(file, dest), 1);
  EXPECT_EQ(ReadFile(dest), ReadFile(sources + "/Disc/big.bin"));
}

// A chain of extents that breaks on a damaged disc leaves the file out, reported as
// damage; no part of it enters the tree as the whole file, and the folder's other
// entries are read.
TEST_F(MultiExtent, ABrokenChainLeavesTheFileOut) {
  const uint32_t big = found["BIG.BIN;1"].first;
  const auto [readme, readmeLength] = found["README.TXT;1"];
  const auto [sub, subLength] = found["FOLDER"];
  const THandRecord readmeRecord{"README.TXT;1", readme, readmeLength, 0};
  const THandRecord folderRecord{"FOLDER", sub, subLength, 2};
  const uint32_t tail = (1u << 20) - 300 * 2048;
  struct {
    const char* name;
    std::vector<THandRecord> records;
  } cases[] = {
      {"a middle extent apart",
       {{"BIG.BIN;1", big, 100 * 2048, 0x80},
        {"BIG.BIN;1", big + 150, 200 * 2048, 0x80},
        {"BIG.BIN;1", big + 350, tail - 50 * 2048, 0},
        readmeRecord}},
      {"the last extent apart",
       {{"BIG.BIN;1", big, 100 * 2048, 0x80}, {"BIG.BIN;1", big + 101, 4096, 0}, readmeRecord}},
      {"a middle extent not of whole blocks",
       {{"BIG.BIN;1", big, 100 * 2048 - 1, 0x80},
        {"BIG.BIN;1", big + 100, 200 * 2048, 0},
        readmeRecord}},
      {"another file before the last extent",
       {{"BIG.BIN;1", big, 100 * 2048, 0x80},
        readmeRecord,
        {"BIG.BIN;1", big + 100, 200 * 2048, 0}}},
      {"a folder before the last extent",
       {{"BIG.BIN;1", big, 100 * 2048, 0x80}, folderRecord, readmeRecord}},
      {"no last extent at the folder's end",
       {readmeRecord, {"BIG.BIN;1", big, 100 * 2048, 0x80}, {"BIG.BIN;1", big + 100, 4096, 0x80}}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    PressWith(k.records);
    ASSERT_TRUE(burner->ImportSession(1));
    TDEntry* disc = burner->Compilation().FindDirectory("\\DISC");
    ASSERT_TRUE(disc);
    EXPECT_FALSE(burner->Compilation().FindEntry(disc, "BIG.BIN"))
        << "a part taken for the whole file";
    EXPECT_TRUE(burner->Compilation().FindEntry(disc, "README.TXT"));
    std::lock_guard<std::mutex> hold(messagesLock);
    EXPECT_EQ(damage.size(), 1u) << "the damage is reported once";
    for (const std::string& m : damage)
      EXPECT_EQ(m.find("ERROR IMPORTING SESSION: EXTENTS OF BIG.BIN "), 0u) << m;
  }
}

}  // namespace
}  // namespace melvaro::test
