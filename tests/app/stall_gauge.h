// The largest gap between two turns of the window's event loop while something runs: a
// 5 ms timer notes the time between its calls.
#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>

namespace melvaro::test {

class TStallGauge {
 public:
  TStallGauge() {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout,
                     [this] { worst_ = std::max(worst_, clock_.restart()); });
    clock_.start();
    timer_.start();
  }
  // Milliseconds of the longest gap so far.
  qint64 Worst() const { return std::max(worst_, clock_.elapsed()); }

 private:
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 worst_ = 0;
};

}  // namespace melvaro::test
