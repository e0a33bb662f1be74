/*
 * Runs a job body on a std::jthread, with a TShared block held by both the TWorker and the
 * thread's lambda. The body records its thread id; on ending, it sets ended, notifies the
 * condition variable and wakes the dispatcher. Wait either lets the dispatcher run handed-over
 * calls until ended, or waits on the condition variable, and then joins.
 */
#include "platform/worker.h"

namespace melvaro {

TWorker::TWorker() : shared_(std::make_shared<TShared>()) {}

TWorker::~TWorker() {
  RequestStop();
  Wait();
}

void TWorker::Start(TDispatcher* dispatcher, std::function<void(std::stop_token)> body) {
  Wait();
  {
    std::lock_guard<std::mutex> hold(shared_->lock);
    dispatcher_ = dispatcher;
    // ended is cleared before the thread starts, so a Running or Wait right after Start sees the
    // body as running.
    shared_->ended = false;
  }
  thread_ =
      std::jthread([shared = shared_, dispatcher, body = std::move(body)](std::stop_token stop) {
        {
          std::lock_guard<std::mutex> hold(shared->lock);
          shared->workerThread = std::this_thread::get_id();
        }
        body(stop);
        {
          std::lock_guard<std::mutex> hold(shared->lock);
          shared->ended = true;
          shared->changed.notify_all();
        }
        if (dispatcher) dispatcher->Wake();
      });
}

void TWorker::Raise(const std::function<void()>& fn) {
  if (!dispatcher_ || dispatcher_->OnMainThread()) {
    fn();
    return;
  }
  dispatcher_->Invoke([this, &fn] {
    {
      std::lock_guard<std::mutex> hold(shared_->lock);
      // The main thread records itself while fn runs, so a Wait called from inside fn returns at
      // once through OnWorkerSide instead of waiting for the body blocked in Raise.
      shared_->raisedThread = std::this_thread::get_id();
    }
    fn();
    std::lock_guard<std::mutex> hold(shared_->lock);
    shared_->raisedThread = std::thread::id();
  });
}

void TWorker::Wait() {
  if (OnWorkerSide()) return;
  TShared& s = *shared_;
  auto ended = [&] {
    std::lock_guard<std::mutex> hold(s.lock);
    return s.ended;
  };
  // An ended body is joined without the dispatcher, which may be gone by now.
  if (!ended() && dispatcher_ && dispatcher_->OnMainThread()) {
    // Every call handed to the main thread meanwhile (this worker's, and any other
    // thread's) runs here.
    dispatcher_->WaitOnMain(ended);
  } else {
    std::unique_lock<std::mutex> hold(s.lock);
    s.changed.wait(hold, [&] { return s.ended; });
  }
  if (thread_.joinable()) thread_.join();
}

void TWorker::RequestStop() {
  thread_.request_stop();
}

bool TWorker::Running() const {
  std::lock_guard<std::mutex> hold(shared_->lock);
  return !shared_->ended;
}

bool TWorker::OnWorkerSide() const {
  std::lock_guard<std::mutex> hold(shared_->lock);
  const std::thread::id me = std::this_thread::get_id();
  return (!shared_->ended && me == shared_->workerThread) || me == shared_->raisedThread;
}

}  // namespace melvaro
