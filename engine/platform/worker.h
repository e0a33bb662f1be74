// TWorker: one engine job's thread, whose work ends while the main thread runs the
// dispatcher.
//
// The body runs on a thread of its own (std::jthread: a stop request reaches it through
// its stop_token). What must run on the main thread (a job's end event, a question) the
// body hands over with Raise, which returns when the call has run there. A main thread
// that waits for the worker (Wait) runs every call handed to it meanwhile (through
// TDispatcher::WaitOnMain), so neither waits for the other; the wait is on a condition,
// never a polling sleep. Without a dispatcher the calls run on the worker's own thread.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

#include "platform/dispatcher.h"

namespace melvaro {

class TWorker {
 public:
  TWorker();
  // Asks a running body to stop and waits for it.
  ~TWorker();
  TWorker(const TWorker&) = delete;
  TWorker& operator=(const TWorker&) = delete;

  // Runs `body` on a new thread; a previous body is waited for first. `dispatcher` (may
  // be null) is where Raise hands calls over.
  void Start(TDispatcher* dispatcher, std::function<void(std::stop_token)> body);
  // From the body: runs fn on the main thread and returns when it has run.
  void Raise(const std::function<void()>& fn);
  // Waits for the body to end, running the calls it hands over meanwhile when called on
  // the main thread. Called from the body itself, or from a call it handed over (a job's
  // end event that asks for the job's end), it returns at once: the body has ended as far
  // as that caller is concerned.
  void Wait();
  void RequestStop();
  // Whether a body has been started and not yet ended.
  bool Running() const;
  // Whether the calling thread is the worker's, or runs a call the worker handed over.
  bool OnWorkerSide() const;

 private:
  // What the thread and the worker share.
  struct TShared {
    std::mutex lock;
    std::condition_variable changed;
    bool ended = true;
    std::thread::id workerThread;
    std::thread::id raisedThread;  // the thread running a handed-over call
  };

  std::shared_ptr<TShared> shared_;
  TDispatcher* dispatcher_ = nullptr;
  std::jthread thread_;
};

}  // namespace melvaro
