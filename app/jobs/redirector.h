// TRedirector: runs one child process with its standard input, output and error on
// pipes. A pump thread (TRedirectorThread) waits on the output pipes and the child's end
// (a pidfd); every
// read, every callback and the end handling run on the main thread through the
// dispatcher, so handlers may touch windows.
//
// The command line is split into words at blanks; a word in double quotes keeps its
// blanks (a program folder with blanks stays one word; see SplitCommandLine). ApplicationName, when
// set, is the program run (the command line's first word is then its argv[0]). InititalPriority is
// the child's nice value (1 idle: 19, 2 normal: 0, 3 high: -10, 4 real-time: -20, as far as the
// system lets this user go); DefaultErrorMode and ShowWindowMode are kept for the callers and
// change nothing here. Failures are thrown as ERedirectorError with the texts below, "Error ..."
// texts followed by the system's error number.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/event.h"
#include "platform/worker.h"

namespace melvaro {

class TDispatcher;

class ERedirectorError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TRedirector {
 public:
  using TDataEvent = std::function<void(TRedirector* sender, const char* buffer, int size)>;
  using TNotify = std::function<void(TRedirector* sender)>;

  // Callbacks go through `dispatcher` (the program's main-thread dispatcher when null).
  explicit TRedirector(TDispatcher* dispatcher = nullptr);
  // With KillOnDestroy a running child is terminated and collected before this returns;
  // OnTerminated is not called then. Without it the child runs on and is collected in the
  // background when it ends.
  ~TRedirector();
  TRedirector(const TRedirector&) = delete;
  TRedirector& operator=(const TRedirector&) = delete;

  bool Active() const { return pid_ != 0; }
  const std::string& CommandLine() const { return commandLine_; }
  // Throws "Cannot change Commandline while process is active" unless no child runs or
  // the text equals (ignoring case) the current full command line.
  void SetCommandLine(const std::string& text);
  bool DefaultErrorMode() const { return defaultErrorMode_; }
  void SetDefaultErrorMode(bool value);
  int InititalPriority() const { return initialPriority_; }
  void SetInititalPriority(int value);
  // ApplicationName + " " + CommandLine when ApplicationName is set, else CommandLine.
  std::string FullCommandLine() const;

  // Starts the child; not to be called from OnTerminated. Throws "Process is already active", "No
  // commandline to run", a pipe error or "Error creating process : N".
  void Execute();
  // Throws "Cannot Terminate an inactive process"; otherwise ends the child.
  void Terminate(int exitCode);
  // The child's exit status once it has ended (-1 while it runs, 128 + signal when a
  // signal ended it).
  int ExitCode() const { return exitCode_; }

  std::string ApplicationName;
  std::string CurrentDirectory;
  std::vector<std::string> Environment;  // "NAME=value" entries; empty: inherit
  uint16_t ShowWindowMode = 0;
  bool KillOnDestroy = false;
  TDataEvent OnData;
  TDataEvent OnErrorData;
  TNotify OnTerminated;
  // The read failure that stopped the pump (not thrown: the reads run in the main
  // loop), empty otherwise.
  std::string LastError;

 private:
  void Pump();
  // The read steps and the end step, on the main thread.
  void ReadPipe(int fd, bool error);
  void EndStep();
  void ClosePipes();
  void Stop();
  // Collects a child the pump left behind: at once after a kill, else in the background.
  static void Reap(int child, int pidFd, bool killed);

  TDispatcher* dispatcher_;
  std::string commandLine_;
  bool defaultErrorMode_ = false;
  int initialPriority_ = 0;
  int pipes_[6] = {-1, -1, -1, -1, -1, -1};  // stdin r/w, stdout r/w, stderr r/w
  std::atomic<int> pid_{0};
  std::atomic<int> exitCode_{-1};
  std::atomic<bool> stop_{false};
  std::atomic<bool> destroying_{false};
  int pidFd_ = -1;   // the child, for waiting on its end (pidfd)
  TEvent wakePump_;  // set to make the pump look at stop_ again
  TWorker pump_;
};

// The command line's words: blanks separate, double quotes group; inside quotes \" and
// \\ stand for a quote and a backslash.
std::vector<std::string> SplitCommandLine(const std::string& text);
// A word in double quotes that SplitCommandLine gives back as it is.
std::string QuoteArgument(const std::string& word);

}  // namespace melvaro
