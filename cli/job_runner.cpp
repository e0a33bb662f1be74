/*
 * Runs one write job to its end on a queue dispatcher. The start function begins the job, and the
 * loop runs the burner's hand-overs until OnWriteDone fires. Meanwhile it draws a bar when stderr
 * is a terminal, or prints progress lines otherwise. The first Ctrl-C asks the burner to abort.
 * Before returning, it restores the previous SIGINT handler and clears the callback and
 * dispatcher.
 */
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>

#include "burner/disc_burner.h"
#include "options.h"
#include "platform/dispatcher.h"

namespace melvaro::cli {

namespace {

// Written by the SIGINT handler and read by the wait loop; sig_atomic_t keeps that write valid
// inside a handler.
volatile std::sig_atomic_t interrupted = 0;

void OnInterrupt(int) {
  interrupted = 1;
}

}  // namespace

std::string RunJob(TDiscBurner& burner, const std::function<bool()>& start,
                   const TGlobalOptions& options) {
  TQueueDispatcher dispatcher;
  burner.Dispatcher = &dispatcher;
  bool done = false;
  std::string error;
  burner.OnWriteDone = [&](TDiscBurner*, const std::string& e) {
    error = e;
    done = true;
  };
  interrupted = 0;
  auto previous = std::signal(SIGINT, OnInterrupt);
  const bool started = start();
  // The image size in MB from 2048-byte blocks; for example, 100000 blocks give 204.8 MB.
  const double total = static_cast<double>(burner.Compilation().ImageBlocks()) * 2048 / 1e6;
  const bool bar = isatty(2) && !options.progress;
  const auto began = std::chrono::steady_clock::now();
  bool aborting = false;
  while (started && !dispatcher.RunUntil([&] { return done; }, bar ? 250 : 1000)) {
    if (interrupted && !aborting) {
      aborting = true;
      std::fprintf(stderr, "\naborting...\n");
      burner.AbortOperation();
    }
    // Nothing is shown for an empty image, which also avoids dividing by zero, or while no job
    // runs.
    if (total <= 0 || !burner.JobRunning()) continue;
    const double written = static_cast<double>(burner.BytesWritten()) / 1e6;
    const int percent = static_cast<int>(written * 100 / total);
    if (bar) {
      const double seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
      const double speed = seconds > 0 ? written / seconds : 0;
      const int left = speed > 0 ? static_cast<int>((total - written) / speed) : 0;
      char line[41];
      // For example, 50% fills 20 of the 40 cells.
      const int filled = percent * 40 / 100;
      for (int i = 0; i < 40; ++i) line[i] = i < filled ? '#' : '-';
      line[40] = 0;
      std::fprintf(stderr, "\r[%s] %3d%% %.1f/%.1f MB %.1f MB/s %d:%02d left ", line, percent,
                   written, total, speed, left / 60, left % 60);
    } else {
      std::fprintf(stderr, "%s: %d%% %.1f/%.1f MB\n", burner.Verifying() ? "verifying" : "progress",
                   percent, written, total);
    }
  }
  if (bar && started) std::fprintf(stderr, "\r%90s\r", "");
  // The job is awaited before the old handler returns, so a Ctrl-C during the wind-down still only
  // sets the flag.
  burner.WaitForJob();
  std::signal(SIGINT, previous);
  burner.OnWriteDone = nullptr;
  burner.Dispatcher = nullptr;
  // A start that failed without reporting an error gets a fixed text. Otherwise the job's error is
  // returned, empty on success.
  if (!started && error.empty()) return "the job did not start";
  return error;
}

}  // namespace melvaro::cli
