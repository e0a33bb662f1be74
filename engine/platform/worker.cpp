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
    shared_->ended = false;
    shared_->pending.clear();
  }
  thread_ = std::jthread([shared = shared_, body = std::move(body)](std::stop_token stop) {
    {
      std::lock_guard<std::mutex> hold(shared->lock);
      shared->workerThread = std::this_thread::get_id();
    }
    body(stop);
    std::lock_guard<std::mutex> hold(shared->lock);
    shared->ended = true;
    shared->changed.notify_all();
  });
}

void TWorker::Run(TShared& shared, const std::shared_ptr<TCall>& call) {
  {
    std::lock_guard<std::mutex> hold(shared.lock);
    if (call->started) return;
    call->started = true;
    shared.raisedThread = std::this_thread::get_id();
  }
  call->fn();
  std::lock_guard<std::mutex> hold(shared.lock);
  shared.raisedThread = std::thread::id();
  call->done = true;
  shared.changed.notify_all();
}

void TWorker::Raise(const std::function<void()>& fn) {
  if (!dispatcher_ || dispatcher_->OnMainThread()) {
    fn();
    return;
  }
  auto call = std::make_shared<TCall>();
  call->fn = fn;
  {
    std::lock_guard<std::mutex> hold(shared_->lock);
    shared_->pending.push_back(call);
    shared_->changed.notify_all();
  }
  // The main thread's loop runs it, unless a Wait on the main thread gets to it first.
  // The queued call holds the shared state, which outlives a worker destroyed before the
  // loop comes to it.
  dispatcher_->Post([shared = shared_, call] { Run(*shared, call); });
  std::unique_lock<std::mutex> hold(shared_->lock);
  shared_->changed.wait(hold, [&] { return call->done; });
}

void TWorker::Wait() {
  if (OnWorkerSide()) return;
  const bool runCalls = dispatcher_ && dispatcher_->OnMainThread();
  TShared& s = *shared_;
  std::unique_lock<std::mutex> hold(s.lock);
  for (;;) {
    while (runCalls && !s.pending.empty()) {
      const std::shared_ptr<TCall> call = s.pending.front();
      s.pending.pop_front();
      hold.unlock();
      Run(s, call);
      hold.lock();
    }
    if (s.ended) break;
    s.changed.wait(hold, [&] { return s.ended || (runCalls && !s.pending.empty()); });
  }
  s.pending.clear();
  hold.unlock();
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
