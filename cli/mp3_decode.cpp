/*
 * Turns an MP3 file into a WAVE file by running an external encoder program in decode mode and
 * checking what it leaves behind. EncoderProgram picks the program, preferring an executable
 * "lame" in the program's own folder and otherwise the bare name, which posix_spawnp looks up on
 * PATH. DecodeMp3 starts that program with a fixed argument list, waits for it, and turns a failed
 * start, a failed exit or a missing output file into a message in `error`.
 */
#include "mp3_decode.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/program_folder.h"

extern char** environ;

namespace melvaro::cli {

std::string EncoderProgram() {
  // access with X_OK counts only a file this user may execute, so a "lame" there without the
  // execute bit falls back to the one on PATH.
  const std::string own = ProgramFolder() + "/lame";
  return access(own.c_str(), X_OK) == 0 ? own : "lame";
}

bool DecodeMp3(const std::string& encoder, const std::string& mp3, const std::string& wav,
               std::string& error) {
  std::vector<std::string> words = {encoder, "--decode", "--quiet", mp3, wav};
  std::vector<char*> argv;
  // The char pointers point into `words`, which outlives the spawn, so argv stays valid for
  // posix_spawnp.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard input of the child comes from /dev/null, so the encoder cannot wait on the terminal;
  // its output and errors still go where this program's do.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  // posix_spawnp returns an error number instead of setting errno; that number feeds strerror
  // below.
  const int spawned = posix_spawnp(&pid, encoder.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    error = "cannot run " + encoder + ": " + std::strerror(spawned);
    return false;
  }
  int status = 0;
  // A wait cut short by a signal is retried, so `status` belongs to the finished child and not to
  // an interrupted call.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    error = encoder + (WIFEXITED(status)
                           ? " failed with exit status " + std::to_string(WEXITSTATUS(status))
                           : " was stopped by signal " + std::to_string(WTERMSIG(status)));
    return false;
  }
  struct stat st {};
  // A missing file, or one of 44 bytes or fewer, counts as no WAVE file even when the exit status
  // was 0.
  if (stat(wav.c_str(), &st) != 0 || st.st_size <= 44) {
    error = encoder + " wrote no WAVE file";
    return false;
  }
  return true;
}

}  // namespace melvaro::cli
