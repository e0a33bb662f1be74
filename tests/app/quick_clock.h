// An engine clock for tests that burn on the virtual recorder: it sleeps a hundredth of
// the time asked for, so that the burn sequence's polls of the drive do not hold the
// tests up, and counts the time asked for as its own; events are waited for in real time.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "platform/clock.h"
#include "platform/event.h"

namespace melvaro::test {

class TQuickClock final : public TClock {
 public:
  uint64_t NowMs() override { return virtualMs; }
  void SleepMs(unsigned ms) override {
    virtualMs += ms;
    std::this_thread::sleep_for(std::chrono::microseconds(ms * 10));
  }
  bool WaitForEvent(TEvent& event, int timeoutMs) override { return event.WaitFor(timeoutMs); }
  std::atomic<uint64_t> virtualMs{0};
};

}  // namespace melvaro::test
