// The worker type: calls handed over to the main thread, the main thread's wait for the
// worker's end while it runs them, stop requests, and a worker gone before the main
// loop reached a call it had queued.
#include "platform/worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <vector>

namespace melvaro {
namespace {

TEST(Worker, HandedOverCallsRunOnTheMainThreadWhileTheWorkerWaitsForThem) {
  TQueueDispatcher dispatcher;
  TWorker worker;
  std::vector<bool> onMain;
  std::atomic<int> after{0};
  worker.Start(&dispatcher, [&](std::stop_token) {
    for (int i = 0; i < 3; ++i) {
      worker.Raise([&] { onMain.push_back(dispatcher.OnMainThread()); });
      after = static_cast<int>(onMain.size());  // the call had run when Raise returned
    }
  });
  ASSERT_TRUE(dispatcher.RunUntil([&] { return !worker.Running(); }, 10000));
  worker.Wait();
  EXPECT_EQ(onMain, (std::vector<bool>{true, true, true}));
  EXPECT_EQ(after, 3);
}

// The main thread waits for the worker without returning to its loop: the calls the
// worker hands over meanwhile run within the wait, or neither would go on.
TEST(Worker, WaitingOnTheMainThreadRunsTheCallsHandedOver) {
  TQueueDispatcher dispatcher;
  TWorker worker;
  int ran = 0;
  std::promise<void> started;
  worker.Start(&dispatcher, [&](std::stop_token) {
    started.set_value();
    for (int i = 0; i < 5; ++i) worker.Raise([&] { ++ran; });
  });
  started.get_future().wait();
  worker.Wait();
  EXPECT_EQ(ran, 5);
  EXPECT_FALSE(worker.Running());
  // The queued copies of those calls, run by the loop later, do nothing again.
  dispatcher.ProcessPending();
  EXPECT_EQ(ran, 5);
}

// A call handed over that asks for the worker's end (a job's end event waiting for its
// job) returns at once, as does the worker asking for its own.
TEST(Worker, AWaitFromTheWorkersSideReturnsAtOnce) {
  TQueueDispatcher dispatcher;
  TWorker worker;
  bool fromCall = false, fromWorker = false;
  worker.Start(&dispatcher, [&](std::stop_token) {
    worker.Wait();
    fromWorker = true;
    worker.Raise([&] {
      worker.Wait();
      fromCall = true;
    });
  });
  worker.Wait();
  EXPECT_TRUE(fromWorker);
  EXPECT_TRUE(fromCall);
}

TEST(Worker, WithoutADispatcherCallsRunOnTheWorker) {
  TWorker worker;
  std::thread::id ranOn, workerThread;
  worker.Start(nullptr, [&](std::stop_token) {
    workerThread = std::this_thread::get_id();
    worker.Raise([&] { ranOn = std::this_thread::get_id(); });
  });
  worker.Wait();
  EXPECT_EQ(ranOn, workerThread);
  EXPECT_NE(ranOn, std::this_thread::get_id());
}

// A stop request reaches the body; destroying the worker asks for it and waits.
TEST(Worker, AStopRequestEndsTheBody) {
  std::atomic<bool> stopped{false};
  {
    TWorker worker;
    worker.Start(nullptr, [&](std::stop_token stop) {
      std::mutex m;
      std::condition_variable_any cv;
      std::unique_lock<std::mutex> hold(m);
      cv.wait(hold, stop, [] { return false; });
      stopped = stop.stop_requested();
    });
    EXPECT_TRUE(worker.Running());
  }
  EXPECT_TRUE(stopped);
}

// A worker may start again once its body has ended.
TEST(Worker, StartsAgainAfterItsEnd) {
  TQueueDispatcher dispatcher;
  TWorker worker;
  int runs = 0;
  for (int i = 0; i < 3; ++i) {
    worker.Start(&dispatcher, [&](std::stop_token) { worker.Raise([&] { ++runs; }); });
    worker.Wait();
  }
  EXPECT_EQ(runs, 3);
}

// A call another thread hands to the main thread while the main thread waits for the
// worker (a handler of the worker's event passing its work on) runs within that wait.
TEST(Worker, CallsOfOtherThreadsRunWhileTheMainThreadWaits) {
  TQueueDispatcher dispatcher;
  TWorker worker;
  bool ran = false;
  worker.Start(&dispatcher, [&](std::stop_token) {
    std::thread other([&] { dispatcher.Invoke([&] { ran = dispatcher.OnMainThread(); }); });
    other.join();
  });
  worker.Wait();
  EXPECT_TRUE(ran);
}

// A worker whose body has ended is waited for without its dispatcher, which its owner
// may have destroyed already.
TEST(Worker, AnEndedWorkerIsWaitedForWithoutItsDispatcher) {
  TWorker worker;
  {
    auto dispatcher = std::make_unique<TQueueDispatcher>();
    worker.Start(dispatcher.get(), [&](std::stop_token) { worker.Raise([] {}); });
    worker.Wait();
  }
  worker.Wait();
  EXPECT_FALSE(worker.Running());
}

}  // namespace
}  // namespace melvaro
