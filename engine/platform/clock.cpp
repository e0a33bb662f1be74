#include "clock.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include "event.h"

namespace melvaro {

uint64_t MonotonicMs() {
  using namespace std::chrono;
  return static_cast<uint64_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

namespace {

// MELVARO_SLEEP_SCALE (a number above 0 and at most 1) shortens the polling sleeps of
// the drive loops: the test suites run whole burns on the virtual recorder, whose
// operations are over before the first poll, and would otherwise spend most of their
// time asleep. Waits for events keep their real time-outs, so nothing that a drive or a
// worker still has to do is given up early.
double SleepScale() {
  const char* text = std::getenv("MELVARO_SLEEP_SCALE");
  if (!text || !*text) return 1.0;
  char* end = nullptr;
  const double scale = std::strtod(text, &end);
  return *end == '\0' && scale > 0.0 && scale <= 1.0 ? scale : 1.0;
}

class TSystemClock final : public TClock {
 public:
  uint64_t NowMs() override { return MonotonicMs(); }
  void SleepMs(unsigned ms) override {
    std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(ms * scale_));
  }
  bool WaitForEvent(TEvent& event, int timeoutMs) override { return event.WaitFor(timeoutMs); }

 private:
  const double scale_ = SleepScale();
};

}  // namespace

TClock& SystemClock() {
  static TSystemClock clock;
  return clock;
}

}  // namespace melvaro
