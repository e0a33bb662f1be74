/*
 * Supplies the program's ticker: a repeating 1000 ms QTimer whose timeout calls OnTick if one is
 * set, with Start, Stop and Active passed straight to the timer.
 */
#include "jobs/progress_ticker.h"

#include <QTimer>

namespace melvaro {
namespace {

class TTimerTicker final : public TProgressTicker {
 public:
  TTimerTicker() {
    timer_.setInterval(1000);
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] {
      if (OnTick) OnTick();
    });
  }
  void Start() override { timer_.start(); }
  void Stop() override { timer_.stop(); }
  bool Active() const override { return timer_.isActive(); }

 private:
  QTimer timer_;
};

}  // namespace

std::unique_ptr<TProgressTicker> CreateTimerTicker() {
  return std::make_unique<TTimerTicker>();
}

}  // namespace melvaro
