// The one-second progress timer of a running job, behind a small interface so that
// tests tick it by hand (a fake clock) while the program uses a QTimer.
#pragma once

#include <functional>
#include <memory>

namespace melvaro {

class TProgressTicker {
 public:
  virtual ~TProgressTicker() = default;
  virtual void Start() = 0;
  virtual void Stop() = 0;
  virtual bool Active() const = 0;
  // Runs on the main thread once a second while active.
  std::function<void()> OnTick;
};

// A QTimer firing every 1000 ms on the main thread's event loop.
std::unique_ptr<TProgressTicker> CreateTimerTicker();

}  // namespace melvaro
