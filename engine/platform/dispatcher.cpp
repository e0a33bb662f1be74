/*
 * Runs work handed over from other threads on the main thread. Post and Invoke push a shared call
 * record onto a mutex-guarded queue and bump the wake counter. ProcessPending pops and runs the
 * records on the main thread, and WaitOnMain or RunUntil loop around it until their condition
 * holds.
 */
#include "dispatcher.h"

#include <chrono>

namespace melvaro {

void TDispatcher::WaitOnMain(const std::function<bool()>& done) {
  for (;;) {
    uint64_t seen;
    {
      std::lock_guard<std::mutex> hold(waitLock_);
      // The counter is read before the queue is run, so a Wake arriving during ProcessPending or
      // done() changes it and the wait below returns at once instead of missing that wake.
      seen = wakes_;
    }
    ProcessPending();
    if (done()) return;
    std::unique_lock<std::mutex> hold(waitLock_);
    waitChanged_.wait(hold, [&] { return wakes_ != seen; });
  }
}

void TDispatcher::Wake() {
  std::lock_guard<std::mutex> hold(waitLock_);
  ++wakes_;
  waitChanged_.notify_all();
}

TQueueDispatcher::TQueueDispatcher() : mainThread_(std::this_thread::get_id()) {}

void TQueueDispatcher::Invoke(std::function<void()> fn) {
  if (OnMainThread()) {
    fn();
    return;
  }
  auto call = std::make_shared<TCall>();
  call->fn = std::move(fn);
  std::unique_lock lock(mutex_);
  queue_.push_back(call);
  queued_.notify_all();
  Queued();
  // The shared record outlives its queue entry, so this thread can still wait on its finished flag
  // after ProcessPending has popped it.
  finished_.wait(lock, [&] { return call->finished; });
}

void TQueueDispatcher::Post(std::function<void()> fn) {
  auto call = std::make_shared<TCall>();
  call->fn = std::move(fn);
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(call);
    queued_.notify_all();
  }
  Queued();
}

int TQueueDispatcher::ProcessPending() {
  if (!OnMainThread()) return 0;
  int ran = 0;
  for (;;) {
    std::shared_ptr<TCall> call;
    {
      std::lock_guard lock(mutex_);
      if (queue_.empty()) return ran;
      call = queue_.front();
      queue_.pop_front();
    }
    // Runs with the queue unlocked, so fn may itself Post without deadlocking on mutex_.
    call->fn();
    ++ran;
    std::lock_guard lock(mutex_);
    call->finished = true;
    finished_.notify_all();
  }
}

bool TQueueDispatcher::RunUntil(const std::function<bool()>& done, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    ProcessPending();
    if (done()) return true;
    std::unique_lock lock(mutex_);
    if (timeoutMs < 0) {
      // Wake now and then to test done() for conditions set without a hand-over.
      queued_.wait_for(lock, std::chrono::milliseconds(10), [&] { return !queue_.empty(); });
    } else {
      if (std::chrono::steady_clock::now() >= deadline) return done();
      queued_.wait_until(
          lock,
          std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(10)),
          [&] { return !queue_.empty(); });
    }
  }
}

}  // namespace melvaro
