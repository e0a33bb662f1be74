// Host files and folders put into a compilation as the burning lists and melvaro-cli
// mean them: files in the root, folders as disc folders of their name with everything
// below them; the first failure named with its kind and path.
#include "compilation/host_paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "compilation_fixture.h"

namespace melvaro::test {
namespace {

TEST_F(CompilationTest, HostFilesGoToTheRootAndFoldersKeepTheirWholeContents) {
  const std::string single = File("single.mp3", 10);
  File("Album/b.mp3", 20);
  File("Album/a.mp3", 30);
  File("Album/Disc 2/c.mp3", 40);
  std::filesystem::create_directories(folder + "/Album/Empty");

  THostPathFault fault;
  ASSERT_TRUE(InsertHostPath(c, single, "ROOT", &fault));
  ASSERT_TRUE(InsertHostPath(c, folder + "/Album//", "ROOT", &fault)) << "trailing / ignored";
  EXPECT_EQ(fault.kind, THostPathFault::None);

  const TFEntry* root = c.FindEntry(c.RootDir(), "single.mp3");
  ASSERT_TRUE(root);
  EXPECT_EQ(root->SourcePath, single);
  TDEntry* album = c.FindDirectory("\\Album");
  ASSERT_TRUE(album);
  EXPECT_EQ(album->LongName, "Album");
  // In name order: a.mp3 comes before b.mp3 although b.mp3 was made first.
  std::vector<std::string> names;
  for (const TFEntry* e = album->FirstEntry; e; e = e->Next) names.push_back(e->LongName);
  EXPECT_EQ(names, (std::vector<std::string>{"Disc 2", "Empty", "a.mp3", "b.mp3"}));
  ASSERT_TRUE(c.FindEntry(album, "a.mp3"));
  EXPECT_EQ(c.FindEntry(album, "a.mp3")->SourcePath, folder + "/Album/a.mp3");
  TDEntry* second = c.FindDirectory("\\Album\\Disc 2");
  ASSERT_TRUE(second);
  ASSERT_TRUE(c.FindEntry(second, "c.mp3"));
  EXPECT_EQ(c.FindEntry(second, "c.mp3")->SourcePath, folder + "/Album/Disc 2/c.mp3");
  EXPECT_TRUE(c.FindDirectory("\\Album\\Empty")) << "an empty folder is still a folder";
}

TEST_F(CompilationTest, HostPathFaultsNameTheirKindAndPath) {
  THostPathFault fault;
  EXPECT_FALSE(InsertHostPath(c, folder + "/nothing here/", "ROOT", &fault));
  EXPECT_EQ(fault.kind, THostPathFault::Missing);
  EXPECT_EQ(fault.path, folder + "/nothing here");
  EXPECT_FALSE(InsertHostPath(c, "", "ROOT", &fault));
  EXPECT_EQ(fault.kind, THostPathFault::Missing);

  // A file of 4 GiB (sparse) inside a folder goes in whole (as several extents).
  File("Big/a.txt", 5);
  const std::string huge = folder + "/Big/z.bin";
  std::ofstream(huge).close();
  std::filesystem::resize_file(huge, uint64_t{1} << 32);
  fault = {};
  EXPECT_TRUE(InsertHostPath(c, folder + "/Big", "ROOT", &fault));
  ASSERT_TRUE(c.FindEntry(c.FindDirectory("\\Big"), "z.bin"));
  EXPECT_EQ(c.FindEntry(c.FindDirectory("\\Big"), "z.bin")->IsoLength, int64_t{1} << 32);

  // With Rock Ridge a link to a folder, and one that names nothing, are links.
  File("Links/target/inner.txt", 2);
  std::filesystem::create_directory_symlink("target", folder + "/Links/to-target");
  std::filesystem::create_symlink("nowhere", folder + "/Links/dangling");
  ASSERT_TRUE(c.RockRidge);
  EXPECT_TRUE(InsertHostPath(c, folder + "/Links", "ROOT", &fault));
  TDEntry* links = c.FindDirectory("\\Links");
  ASSERT_TRUE(links);
  EXPECT_FALSE(c.FindDirectory("\\Links\\to-target")) << "the folder is not walked again";
  ASSERT_TRUE(c.FindEntry(links, "to-target"));
  EXPECT_EQ(c.FindEntry(links, "to-target")->LinkTarget, "target");
  ASSERT_TRUE(c.FindEntry(links, "dangling"));
  EXPECT_EQ(c.FindEntry(links, "dangling")->LinkTarget, "nowhere");

  // A disc folder that cannot be made: "\\" is an ordinary character in a Linux name but
  // ends a disc path.
  File("Back\\/inner.txt", 3);
  fault = {};
  EXPECT_FALSE(InsertHostPath(c, folder + "/Back\\", "ROOT", &fault));
  EXPECT_EQ(fault.kind, THostPathFault::DiscFolder);
  EXPECT_EQ(fault.path, "\\Back\\");
}

}  // namespace
}  // namespace melvaro::test
