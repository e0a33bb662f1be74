// The platform pieces the engine's threads rely on: the event, the main-thread
// dispatcher, whole-file replacement.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/device_claim.h"
#include "platform/dispatcher.h"
#include "platform/event.h"
#include "platform/file_holders.h"
#include "platform/image_destination.h"

namespace melvaro {
namespace {

// A manual-reset event: a wait with 0 only polls, a set survives any number of successful waits,
// and only Reset clears it again.
TEST(Event, ManualResetWithTimedWaits) {
  TEvent event;
  EXPECT_FALSE(event.WaitFor(0));
  EXPECT_FALSE(event.WaitFor(20)) << "nobody sets it";
  std::thread setter([&] { event.Set(); });
  EXPECT_TRUE(event.WaitFor(-1));
  setter.join();
  EXPECT_TRUE(event.WaitFor(0)) << "stays set until reset";
  EXPECT_TRUE(event.IsSet());
  event.Reset();
  EXPECT_FALSE(event.IsSet());
  // A plug-in sets it by writing to the descriptor.
  const uint64_t one = 1;
  // The handle is a descriptor that takes an 8-byte counter value, so writing 1 to it sets the
  // event without any call to Set.
  ASSERT_EQ(write(event.Handle(), &one, sizeof one), 8);
  EXPECT_TRUE(event.WaitFor(0));
}

// Invoke from a worker thread blocks that worker until the main thread has run the function, and
// on the main thread itself it runs inline.
TEST(Dispatcher, WorkFromAThreadRunsOnTheMainThreadAndIsWaitedFor) {
  TQueueDispatcher dispatcher;
  std::atomic<bool> returned{false};
  bool ranOnMain = false;
  int value = 0;
  std::thread worker([&] {
    dispatcher.Invoke([&] {
      ranOnMain = dispatcher.OnMainThread();
      value = 42;
    });
    returned = true;  // only after the main thread ran the function
  });
  // RunUntil runs queued work on this thread, the main one, until the predicate holds or the
  // timeout passes; the worker's Invoke is answered only inside this loop, so without it the
  // worker would never get to set returned.
  EXPECT_TRUE(dispatcher.RunUntil([&] { return returned.load(); }, 10000));
  worker.join();
  EXPECT_TRUE(ranOnMain);
  EXPECT_EQ(value, 42);
  int direct = 0;
  dispatcher.Invoke([&] { direct = 1; });
  EXPECT_EQ(direct, 1) << "on the main thread itself it runs at once";
  // The direct Invoke ran inline and queued nothing, so no pending work is left.
  EXPECT_EQ(dispatcher.ProcessPending(), 0);
}

// ClaimFile returns a holder whose lifetime is the claim, and Claimed checks the same path from
// outside.
TEST(DeviceClaim, OneHolderAtATime) {
  char pattern[] = "/tmp/melvaro-claim-test-XXXXXX";
  const std::string folder = mkdtemp(pattern);
  const std::string path = folder + "/drive0.lock";
  TDeviceClaim::TResult result;
  EXPECT_FALSE(TDeviceClaim::Claimed(path)) << "no lock file yet";
  auto first = TDeviceClaim::ClaimFile(path, result);
  ASSERT_TRUE(first);
  EXPECT_EQ(result, TDeviceClaim::TResult::Held);
  EXPECT_TRUE(TDeviceClaim::Claimed(path));
  // The second claim fails with InUse even from this process, so the lock is not per process.
  EXPECT_FALSE(TDeviceClaim::ClaimFile(path, result)) << "a second holder, even in this process";
  EXPECT_EQ(result, TDeviceClaim::TResult::InUse);
  first.reset();
  EXPECT_FALSE(TDeviceClaim::Claimed(path)) << "the lock ends with its holder";
  EXPECT_TRUE(TDeviceClaim::ClaimFile(path, result));
  // A lock file in a folder that does not exist cannot be made, which is reported as Failed rather
  // than InUse.
  EXPECT_FALSE(TDeviceClaim::ClaimFile(folder + "/missing/x.lock", result));
  EXPECT_EQ(result, TDeviceClaim::TResult::Failed);
  std::filesystem::remove_all(folder);
}

// Another program holding a file open is named with its process id; this process and
// programs with other files open are not; a file nobody holds has no holder.
TEST(FileHolders, ProgramsWithTheFileOpenAreNamed) {
  char pattern[] = "/tmp/melvaro-holders-XXXXXX";
  const std::string folder = mkdtemp(pattern);
  const std::string held = folder + "/held.bin", other = folder + "/other.bin";
  std::ofstream(held) << "held";
  std::ofstream(other) << "other";
  auto holder = [](const std::string& path) {
    const pid_t pid = fork();
    // The child shell opens the file as descriptor 3 and then execs sleep, which keeps it open;
    // _exit(127) is reached only if execl fails, so the child never returns into the test.
    if (pid == 0) {
      execl("/bin/sh", "sh", "-c", ("exec 3<'" + path + "'; exec sleep 30").c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    return pid;
  };
  // The second child holds a different file, so it must not appear among the holders of held.
  const pid_t first = holder(held), second = holder(other);
  ASSERT_GT(first, 0);
  ASSERT_GT(second, 0);
  // Opened after the children were made, so that they do not inherit it: this process's
  // own descriptor is left out.
  std::ifstream ownCopy(held);
  // The shells become sleep with the file still open; wait until they have.
  std::vector<TFileHolder> found;
  // Up to 500 tries 10 ms apart, since the holder is only named sleep after the shell's exec.
  for (int i = 0; i < 500; ++i) {
    found = FileHolders(held);
    if (found.size() == 1 && found[0].name == "sleep") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].pid, first);
  EXPECT_EQ(found[0].name, "sleep");
  EXPECT_EQ(HoldersText(held), "sleep (process " + std::to_string(first) + ")");
  // The child is killed and reaped so that its process entry is gone before the check.
  kill(first, SIGKILL);
  waitpid(first, nullptr, 0);
  EXPECT_TRUE(FileHolders(held).empty()) << "gone with its program";
  EXPECT_EQ(HoldersText(held), "");
  ASSERT_EQ(FileHolders(other).size(), 1u);
  EXPECT_EQ(FileHolders(other)[0].pid, second);
  kill(second, SIGKILL);
  waitpid(second, nullptr, 0);
  // A path that does not exist gives an empty list, not an error.
  EXPECT_TRUE(FileHolders(folder + "/missing").empty());
  EXPECT_TRUE(MountPoints(held).empty()) << "a regular file is mounted nowhere";
  std::filesystem::remove_all(folder);
}

// A mounted block device is found where findmnt, an independent reader of the mount
// table, finds it mounted.
TEST(FileHolders, MountPointsOfABlockDevice) {
  // With -rn, findmnt prints one unheadered SOURCE TARGET pair per line in raw form.
  FILE* list = popen("findmnt -rn -o SOURCE,TARGET 2>/dev/null", "r");
  ASSERT_TRUE(list);
  std::string source;
  std::vector<std::string> targets;
  char line[4096];
  while (std::fgets(line, sizeof line, list)) {
    char from[2048], to[2048];
    if (std::sscanf(line, "%2047s %2047s", from, to) != 2) continue;
    struct stat st {};
    if (std::string(from).rfind("/dev/", 0) != 0 || stat(from, &st) != 0 || !S_ISBLK(st.st_mode))
      continue;
    if (source.empty()) source = from;
    // Only mounts of the first block device found are compared, and targets with \x escapes are
    // left out, since raw output escapes characters such as spaces that way and the text would not
    // match a real path.
    if (source == from && std::string(to).find("\\x") == std::string::npos) targets.push_back(to);
  }
  pclose(list);
  // A system with no mounted block device has nothing to compare, so the test is skipped.
  if (source.empty() || targets.empty()) GTEST_SKIP() << "no block device is mounted here";
  const std::vector<std::string> found = MountPoints(source);
  for (const std::string& target : targets)
    EXPECT_NE(std::find(found.begin(), found.end(), target), found.end())
        << source << " " << target;
  EXPECT_NE(HoldersText(source).find("mounted at " + targets[0]), std::string::npos);
}

// Each refused path is checked only by a substring of its error, and a refused Open leaves no
// descriptor.
TEST(ImageDestination, CheckedResolvedAndReplacedWhole) {
  char pattern[] = "/tmp/melvaro-dest-test-XXXXXX";
  const std::string folder = mkdtemp(pattern);
  std::string error;
  struct TCase {
    std::string path;
    const char* says;
  } refused[] = {{"/dev/null", "not a regular file"},
                 {folder, "Is a directory"},
                 {folder + "/", "Is a directory"},
                 {folder + "/missing/x.iso", "No such file"}};
  for (const auto& c : refused) {
    TImageDestination d;
    EXPECT_FALSE(d.Open(c.path, error)) << c.path;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_EQ(d.Fd(), -1);
  }
  std::ofstream(folder + "/old.iso") << "old";
  // link.iso is a relative symlink, and Open resolves it, so Path is old.iso and the symlink
  // itself survives the commit.
  std::filesystem::create_symlink("old.iso", folder + "/link.iso");
  // A file already named like a temporary must be neither used nor overwritten.
  std::ofstream(folder + "/link.iso.part") << "someone else's";
  {
    TImageDestination a, b;
    ASSERT_TRUE(a.Open(folder + "/link.iso", error)) << error;
    ASSERT_TRUE(b.Open(folder + "/link.iso", error)) << error;
    EXPECT_EQ(a.Path(), folder + "/old.iso");
    EXPECT_NE(a.TempPath(), b.TempPath()) << "each job has a name of its own";
    ASSERT_EQ(write(a.Fd(), "new", 3), 3);
    // a's commit replaces old.iso with its temporary, and b's Discard afterwards removes only b's
    // own temporary.
    ASSERT_TRUE(a.Commit(error)) << error;
    ASSERT_EQ(write(b.Fd(), "lost", 4), 4);
    const std::string temp = b.TempPath();
    ASSERT_TRUE(std::filesystem::exists(temp));
    b.Discard();
    EXPECT_FALSE(std::filesystem::exists(temp));
  }
  EXPECT_TRUE(std::filesystem::is_symlink(folder + "/link.iso"));
  EXPECT_EQ(ReadWholeFile(folder + "/old.iso").value_or(""), "new");
  EXPECT_EQ(ReadWholeFile(folder + "/link.iso.part").value_or(""), "someone else's");
  size_t files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder)) ++files;
  // old.iso, link.iso and link.iso.part.
  EXPECT_EQ(files, 3u) << "no temporary file is left";
  std::filesystem::remove_all(folder);
}

TEST(AtomicFile, ReplacesWholeOrNotAtAll) {
  char pattern[] = "/tmp/melvaro-file-test-XXXXXX";
  const std::string folder = mkdtemp(pattern);
  const std::string path = folder + "/Option.ini";
  std::string error;
  ASSERT_TRUE(WriteFileAtomically(path, "[General]\nA=1\n", true, &error)) << error;
  ASSERT_TRUE(WriteFileAtomically(path, "[General]\nA=2\n", false, &error)) << error;
  EXPECT_EQ(ReadWholeFile(path).value_or(""), "[General]\nA=2\n");
  // A failed write names its path in the error.
  EXPECT_FALSE(WriteFileAtomically(folder + "/missing/x.ini", "x", true, &error));
  EXPECT_NE(error.find("missing/x.ini"), std::string::npos) << error;
  // A target that cannot be replaced (a folder) keeps its place and leaves no temporary.
  std::filesystem::create_directory(folder + "/taken");
  // A folder in the target's place cannot be replaced, so the call fails and the folder stays.
  EXPECT_FALSE(WriteFileAtomically(folder + "/taken", "x", false, &error));
  EXPECT_TRUE(std::filesystem::is_directory(folder + "/taken"));
  size_t entries = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(folder)) ++entries;
  EXPECT_EQ(entries, 2u) << "Option.ini and the folder only";
  // A missing file yields an empty optional.
  EXPECT_FALSE(ReadWholeFile(folder + "/none"));
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace melvaro
