// What moves a job's time along in the app tests and the screenshot scenes: a progress
// timer that ticks only when told, and the event loop run until a condition holds.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <functional>

#include "jobs/progress_ticker.h"

namespace melvaro::test {

// A progress timer that ticks only when told.
class TManualTicker final : public TProgressTicker {
 public:
  void Start() override { active = true; }
  void Stop() override { active = false; }
  bool Active() const override { return active; }
  void Tick() {
    if (active && OnTick) OnTick();
  }
  bool active = false;
};

// Runs the event loop until `done` or 60 s have passed; what `done` says then.
inline bool RunEventsUntil(const std::function<bool()>& done) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < 60000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(1);
  }
  return done();
}

}  // namespace melvaro::test
