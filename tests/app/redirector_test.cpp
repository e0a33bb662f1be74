// TRedirector: a child's output and end handed to the main thread, the refusals with
// their texts, and a runner destroyed while its child runs (the child killed and
// collected, or left to run and collected when it ends).
#include "jobs/redirector.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "platform/dispatcher.h"

namespace melvaro {
namespace {

class RedirectorTest : public ::testing::Test {
 protected:
  // The text of the ERedirectorError `step` throws ("" when it throws none).
  template <typename F>
  static std::string ErrorOf(F step) {
    try {
      step();
    } catch (const ERedirectorError& e) {
      return e.what();
    }
    return {};
  }
  // A runner whose output is collected and whose end is counted.
  std::unique_ptr<TRedirector> Runner(const std::string& commandLine) {
    auto r = std::make_unique<TRedirector>(&dispatcher);
    r->SetCommandLine(commandLine);
    r->OnData = [this](TRedirector*, const char* b, int n) { out.append(b, size_t(n)); };
    r->OnErrorData = [this](TRedirector*, const char* b, int n) { err.append(b, size_t(n)); };
    r->OnTerminated = [this](TRedirector*) { ++ends; };
    return r;
  }
  bool RunUntil(const std::function<bool()>& done) { return dispatcher.RunUntil(done, 60000); }
  // The child's process id, which it writes first ("echo $$").
  int ChildId() {
    EXPECT_TRUE(RunUntil([this] { return out.find('\n') != std::string::npos; })) << out;
    return std::stoi(out.substr(0, out.find('\n')));
  }
  // True once no process `pid` exists any more, not even one waiting to be collected.
  bool Gone(int pid) {
    return RunUntil([pid] { return kill(pid, 0) != 0 && errno == ESRCH; });
  }

  TQueueDispatcher dispatcher;
  std::string out, err;
  int ends = 0;
};

TEST_F(RedirectorTest, TheChildsOutputAndEndReachTheMainThread) {
  auto r = Runner("sh -c \"printf 'one\\ntwo'; printf oops >&2; exit 3\"");
  EXPECT_EQ(r->ExitCode(), -1);
  r->Execute();
  EXPECT_TRUE(r->Active());
  ASSERT_TRUE(RunUntil([this] { return ends > 0; }));
  EXPECT_EQ(out, "one\ntwo");
  EXPECT_EQ(err, "oops");
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(r->ExitCode(), 3);
  EXPECT_FALSE(r->Active());
  EXPECT_TRUE(r->LastError.empty());

  // The runner runs again; a terminated child ends through the signal.
  out.clear();
  r->SetCommandLine("cat");
  r->Execute();
  r->Terminate(0);
  ASSERT_TRUE(RunUntil([this] { return ends > 1; }));
  EXPECT_EQ(r->ExitCode(), 128 + SIGTERM);
  EXPECT_FALSE(r->Active());
}

TEST_F(RedirectorTest, CommandLinesWithNothingToRunAreRefused) {
  struct TCase {
    const char* application;
    const char* commandLine;
  };
  const TCase cases[] = {
      {"", ""},           {"", "   "}, {"", "\t"},      {"", "\t \t"},
      {"", " \n\r\v\f "}, {"  ", ""},  {"\t", "\t\t "}, {"\t", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.application << "\" \"" << c.commandLine << '"');
    auto r = Runner(c.commandLine);
    r->ApplicationName = c.application;
    EXPECT_EQ(ErrorOf([&] { r->Execute(); }), "No commandline to run");
    EXPECT_FALSE(r->Active());
  }
}

TEST_F(RedirectorTest, ProgramsThatCannotRunAreRefusedWithTheSystemsErrorNumber) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const std::string plain = folder.filePath("plain file").toStdString();
  {
    QFile f(QString::fromStdString(plain));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\nexit 0\n");
  }
  ASSERT_EQ(chmod(plain.c_str(), 0644), 0);
  struct TCase {
    const char* name;
    std::string commandLine;
    std::string currentDirectory;
    int error;
  };
  const TCase cases[] = {
      {"no such program on the path", "melvaro-no-such-program --decode a b", "", ENOENT},
      {"no such file", QuoteArgument(folder.filePath("missing").toStdString()), "", ENOENT},
      {"a file that is not executable", QuoteArgument(plain), "", EACCES},
      {"no such working folder", "true", folder.filePath("gone").toStdString(), ENOENT},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = Runner(c.commandLine);
    r->CurrentDirectory = c.currentDirectory;
    EXPECT_EQ(ErrorOf([&] { r->Execute(); }),
              "Error creating process : " + std::to_string(c.error));
    EXPECT_FALSE(r->Active());
    EXPECT_EQ(ErrorOf([&] { r->Terminate(0); }), "Cannot Terminate an inactive process");
  }
  EXPECT_EQ(ends, 0);
}

TEST_F(RedirectorTest, WhatCannotBeDoneWhileAChildRunsOrWhenNoneRuns) {
  auto r = Runner("cat");
  EXPECT_EQ(ErrorOf([&] { r->Terminate(0); }), "Cannot Terminate an inactive process");
  // Before a child runs, everything may change.
  EXPECT_EQ(ErrorOf([&] { r->SetDefaultErrorMode(true); }), "");
  EXPECT_EQ(ErrorOf([&] { r->SetInititalPriority(2); }), "");
  r->Execute();
  ASSERT_TRUE(r->Active());
  struct TCase {
    const char* name;
    std::function<void()> step;
    std::string error;
  };
  const TCase cases[] = {
      {"execute again", [&] { r->Execute(); }, "Process is already active"},
      {"another command line", [&] { r->SetCommandLine("cat -n"); },
       "Cannot change Commandline while process is active"},
      {"the same command line in capitals", [&] { r->SetCommandLine("CAT"); }, ""},
      {"another error mode", [&] { r->SetDefaultErrorMode(false); },
       "Cannot change DefaultErrorMode while process is active"},
      {"the same error mode", [&] { r->SetDefaultErrorMode(true); }, ""},
      {"a priority", [&] { r->SetInititalPriority(2); },
       "Cannot change InititalPriority while process is active"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ErrorOf(c.step), c.error);
    EXPECT_TRUE(r->Active());
  }
  r->Terminate(0);
  ASSERT_TRUE(RunUntil([this] { return ends == 1; }));
  EXPECT_EQ(ErrorOf([&] { r->Terminate(0); }), "Cannot Terminate an inactive process");
}

TEST_F(RedirectorTest, ARunnerDestroyedWhileItsChildRunsLeavesNoProcessBehind) {
  // KillOnDestroy: the child is killed and collected by the time the runner is gone,
  // and its end is not reported.
  auto r = Runner("sh -c \"echo $$; exec sleep 1000\"");
  r->KillOnDestroy = true;
  r->Execute();
  const int killed = ChildId();
  ASSERT_GT(killed, 0);
  r.reset();
  const int found = kill(killed, 0);
  const int error = errno;
  EXPECT_TRUE(found != 0 && error == ESRCH) << "the child is still there (perhaps never collected)";
  EXPECT_EQ(ends, 0);

  // Without it the child runs on (here until its input closes) and is collected when it
  // ends.
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString mark = folder.filePath("ended");
  out.clear();
  r = Runner("sh -c \"echo $$; cat; echo ran on > " + mark.toStdString() + "\"");
  r->Execute();
  const int left = ChildId();
  ASSERT_GT(left, 0);
  r.reset();
  EXPECT_TRUE(Gone(left)) << "the child was never collected";
  QFile ended(mark);
  ASSERT_TRUE(ended.open(QIODevice::ReadOnly));
  EXPECT_EQ(ended.readAll(), "ran on\n");
  EXPECT_EQ(ends, 0);
}

// Output the child wrote and nobody read yet does not hold a runner's end: the pump hands
// no more over once the runner goes (it used to hand the same unread bytes over for ever).
TEST_F(RedirectorTest, ARunnerDestroyedWithUnreadOutputEnds) {
  auto r = Runner("sh -c \"echo $$; head -c 200000 /dev/zero; exec sleep 1000\"");
  r->KillOnDestroy = true;
  r->Execute();
  const int killed = ChildId();
  ASSERT_GT(killed, 0);
  // More output than a pipe holds waits there; the pump waits for the main thread.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const auto start = std::chrono::steady_clock::now();
  r.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_TRUE(Gone(killed));
  EXPECT_EQ(ends, 0);
}

}  // namespace
}  // namespace melvaro
