/*
 * Waits by running a local event loop that a single-shot timer quits, so windows keep painting
 * meanwhile.
 */
#include "platform/event_wait.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace melvaro {

void WaitWithEvents(int milliseconds) {
  if (milliseconds <= 0) {
    QCoreApplication::processEvents();
    return;
  }
  QEventLoop loop;
  QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
  loop.exec();
}

}  // namespace melvaro
