#include "jobs/redirector.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string_view>

#include "platform/dispatcher.h"
#include "platform/qt_dispatcher.h"

namespace melvaro {

namespace {

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// Blanks: the space, tabs, line breaks and the other white-space characters alike.
constexpr const char* kBlanks = " \t\n\r\v\f";

bool IsBlank(char c) {
  return std::string_view(kBlanks).find(c) != std::string_view::npos;
}

std::string Trim(const std::string& s) {
  const size_t b = s.find_first_not_of(kBlanks);
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(kBlanks) - b + 1);
}

[[noreturn]] void Raise(const std::string& text, int error) {
  throw ERedirectorError(text + std::to_string(error));
}

// The nice value of an InititalPriority; false: leave the priority alone.
bool NiceOf(int priority, int& nice) {
  static const int kNice[] = {19, 0, -10, -20};
  if (priority < 1 || priority > 4) return false;
  nice = kNice[priority - 1];
  return true;
}

int Available(int fd) {
  int n = 0;
  if (fd < 0 || ioctl(fd, FIONREAD, &n) != 0) return 0;
  return n;
}

// A descriptor that becomes readable when the child ends (Linux 5.3); -1 where the
// kernel has none.
int OpenPidFd(pid_t pid) {
  return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

// Waits until the child of `pidFd` has ended or timeoutMs have passed (negative: no
// limit); true when it has ended.
bool WaitForEnd(int pidFd, int timeoutMs) {
  pollfd end = {pidFd, POLLIN, 0};
  int r;
  while ((r = poll(&end, 1, timeoutMs)) < 0 && errno == EINTR) {
  }
  return r > 0;
}

}  // namespace

std::vector<std::string> SplitCommandLine(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false, quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\' && quoted && i + 1 < text.size() && (text[i + 1] == '"' || text[i + 1] == '\\')) {
      word += text[++i];  // an escaped quote or backslash inside quotes
    } else if (c == '"') {
      quoted = !quoted;
      inWord = true;
    } else if (IsBlank(c) && !quoted) {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(word);
  return words;
}

std::string QuoteArgument(const std::string& word) {
  std::string quoted = "\"";
  for (char c : word) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + '"';
}

TRedirector::TRedirector(TDispatcher* dispatcher) : dispatcher_(dispatcher) {}

TRedirector::~TRedirector() {
  destroying_ = true;
  const pid_t child = pid_;
  const bool killed = child != 0 && KillOnDestroy;
  if (killed) {
    OnTerminated = nullptr;
    stop_ = true;
    kill(child, SIGTERM);
  }
  stop_ = true;
  wakePump_.Set();
  // The pump may be handing a read over: those run here (they do nothing now) while the
  // pump ends.
  pump_.Wait();
  ClosePipes();
  // The pump leaves without waiting for a child that still runs; nobody else would
  // collect it.
  if (child != 0 && exitCode_ < 0) {
    Reap(child, pidFd_, killed);
    pidFd_ = -1;  // the reaper owns it now
  }
  if (pidFd_ >= 0) close(pidFd_);
}

void TRedirector::Reap(int child, int pidFd, bool killed) {
  int status = 0;
  if (killed) {
    // The child was told to end: it is gone when the runner is. One that ignores the
    // request has two seconds to end on its own, then it is killed.
    if (pidFd < 0 || !WaitForEnd(pidFd, 2000)) kill(child, SIGKILL);
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (pidFd >= 0) close(pidFd);
    return;
  }
  // A child left running is collected whenever it ends, without holding up the caller.
  std::thread([child, pidFd] {
    int s = 0;
    while (waitpid(child, &s, 0) < 0 && errno == EINTR) {
    }
    if (pidFd >= 0) close(pidFd);
  }).detach();
}

std::string TRedirector::FullCommandLine() const {
  return Trim(ApplicationName).empty() ? commandLine_ : ApplicationName + " " + commandLine_;
}

void TRedirector::SetCommandLine(const std::string& text) {
  if (Active() && Lower(text) != Lower(FullCommandLine()))
    throw ERedirectorError("Cannot change Commandline while process is active");
  commandLine_ = text;
}

void TRedirector::SetDefaultErrorMode(bool value) {
  if (Active() && value != defaultErrorMode_)
    throw ERedirectorError("Cannot change DefaultErrorMode while process is active");
  defaultErrorMode_ = value;
}

void TRedirector::SetInititalPriority(int value) {
  if (Active()) throw ERedirectorError("Cannot change InititalPriority while process is active");
  initialPriority_ = value;
}

void TRedirector::ClosePipes() {
  for (int& fd : pipes_) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}

void TRedirector::Execute() {
  if (Active()) throw ERedirectorError("Process is already active");
  const std::string full = FullCommandLine();
  if (Trim(full).empty()) throw ERedirectorError("No commandline to run");
  pump_.Wait();  // the previous child's pump, finished
  std::vector<std::string> words = SplitCommandLine(commandLine_);
  const bool ownProgram = !Trim(ApplicationName).empty();
  if (words.empty() && !ownProgram) throw ERedirectorError("No commandline to run");
  const std::string program = ownProgram ? ApplicationName : words.front();
  if (words.empty()) words.push_back(program);
  try {
    static const char* const kCreate[] = {
        "Error on STDIN pipe creation : ", "Error on STDOUT pipe creation : ",
        "Error on STDERR pipe creation : "};
    for (int i = 0; i < 3; ++i)
      if (pipe2(&pipes_[2 * i], O_CLOEXEC) != 0) Raise(kCreate[i], errno);
    int report[2];  // the child's exec failure, if any
    if (pipe2(report, O_CLOEXEC) != 0) Raise("Error creating process : ", errno);
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : Environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    int nice = 0;
    const bool setNice = NiceOf(initialPriority_, nice);
    const pid_t pid = fork();
    if (pid < 0) {
      const int e = errno;
      close(report[0]);
      close(report[1]);
      Raise("Error creating process : ", e);
    }
    if (pid == 0) {
      // The child: only async-signal-safe calls until exec.
      dup2(pipes_[0], 0);
      dup2(pipes_[3], 1);
      dup2(pipes_[5], 2);
      if (setNice) setpriority(PRIO_PROCESS, 0, nice);
      int e = 0;
      if (!CurrentDirectory.empty() && chdir(CurrentDirectory.c_str()) != 0) e = errno;
      if (e == 0) {
        if (Environment.empty())
          execvp(program.c_str(), argv.data());
        else
          execve(program.c_str(), argv.data(), envp.data());
        e = errno;
      }
      (void)!write(report[1], &e, sizeof e);
      _exit(127);
    }
    close(report[1]);
    int childError = 0;
    ssize_t got;
    while ((got = read(report[0], &childError, sizeof childError)) < 0 && errno == EINTR) {
    }
    close(report[0]);
    if (got == sizeof childError) {
      int status;
      waitpid(pid, &status, 0);
      Raise("Error creating process : ", childError);
    }
    // The child's ends belong to the child alone.
    for (int i : {0, 3, 5}) {
      close(pipes_[i]);
      pipes_[i] = -1;
    }
    exitCode_ = -1;
    stop_ = false;
    wakePump_.Reset();
    LastError.clear();
    pid_ = pid;
    if (pidFd_ >= 0) close(pidFd_);
    pidFd_ = OpenPidFd(pid);
    pump_.Start(dispatcher_ ? dispatcher_ : &MainThreadDispatcher(),
                [this](std::stop_token) { Pump(); });
  } catch (...) {
    ClosePipes();
    pid_ = 0;
    throw;
  }
}

void TRedirector::Terminate(int exitCode) {
  (void)exitCode;  // a signal ends the child here; ExitCode() then tells it
  if (!Active()) throw ERedirectorError("Cannot Terminate an inactive process");
  kill(pid_, SIGTERM);
}

void TRedirector::Pump() {
  int out = pipes_[2], err = pipes_[4];
  auto pass = [&] {
    // A redirector being destroyed takes no more data: what the child left in the pipes
    // would be handed over, not read, and handed over again for ever.
    if (destroying_) return true;
    bool idle = true;
    if (Available(out) > 0) {
      pump_.Raise([this, out] { ReadPipe(out, false); });
      idle = false;
    }
    if (Available(err) > 0) {
      pump_.Raise([this, err] { ReadPipe(err, true); });
      idle = false;
    }
    return idle;
  };
  auto ended = [&] {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
    exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
  };
  for (;;) {
    const bool idle = pass();
    if (stop_ && idle && (exitCode_ >= 0 || destroying_)) break;
    if (!idle) continue;
    // Data, the child's end or a wake-up; a pipe the child closed is waited on no more.
    pollfd fds[4] = {
        {out, POLLIN, 0}, {err, POLLIN, 0}, {pidFd_, POLLIN, 0}, {wakePump_.Handle(), POLLIN, 0}};
    // Without a pidfd the child's end is looked for every 100 ms.
    const int ready = poll(fds, 4, pidFd_ >= 0 ? -1 : 100);
    if (ready < 0 && errno != EINTR) break;
    if (ended()) {
      while (!pass()) {
      }
      if (!stop_) pump_.Raise([this] { EndStep(); });
      break;
    }
    for (int i = 0; i < 2; ++i)
      if ((fds[i].revents & (POLLHUP | POLLERR)) && Available(fds[i].fd) == 0)
        (i == 0 ? out : err) = -1;
  }
}

void TRedirector::ReadPipe(int fd, bool error) {
  if (destroying_) return;
  const int n = Available(fd);
  if (n <= 0) return;
  std::vector<char> buffer(static_cast<size_t>(n));
  const ssize_t got = read(fd, buffer.data(), buffer.size());
  if (got < 0) {
    // The pump stops; the child's end is not reported.
    LastError = (error ? "Error reading STDERR pipe : " : "Error reading STDOUT pipe : ") +
                std::to_string(errno);
    stop_ = true;
    return;
  }
  const TDataEvent& handler = error ? OnErrorData : OnData;
  if (handler) handler(this, buffer.data(), static_cast<int>(got));
}

void TRedirector::EndStep() {
  stop_ = true;
  ClosePipes();
  pid_ = 0;
  if (OnTerminated && !destroying_) OnTerminated(this);
}

}  // namespace melvaro
