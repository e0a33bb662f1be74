/*
 * Runs engine calls on the main thread through a QObject that lives there. Post queues a lambda
 * with a queued invokeMethod on that object and counts each run in ran_. Invoke does the same but
 * then blocks the worker on a promise until the lambda has run. ProcessPending lets a main thread
 * that is itself waiting flush the queued calls at once, and reports how many ran.
 */
#include "platform/qt_dispatcher.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <future>

namespace melvaro {

TQtDispatcher::TQtDispatcher() = default;
TQtDispatcher::~TQtDispatcher() = default;

void TQtDispatcher::Invoke(std::function<void()> fn) {
  if (QThread::currentThread() == context_.thread()) {
    fn();
    return;
  }
  std::promise<void> ran;
  std::future<void> done = ran.get_future();
  // fn and ran are captured by reference. This holds only because the worker stays in done.wait()
  // until set_value has run on the main thread.
  Post([&fn, &ran] {
    fn();
    ran.set_value();
  });
  done.wait();
}

void TQtDispatcher::Post(std::function<void()> fn) {
  QMetaObject::invokeMethod(
      &context_,
      [this, fn = std::move(fn)] {
        fn();
        ++ran_;
      },
      Qt::QueuedConnection);
  Queued();  // the call stands in the queue: a main thread waiting in WaitOnMain runs it
}

bool TQtDispatcher::OnMainThread() const {
  return QThread::currentThread() == context_.thread();
}

int TQtDispatcher::ProcessPending() {
  if (QThread::currentThread() != context_.thread()) return 0;
  const int before = ran_;
  QCoreApplication::sendPostedEvents(&context_, QEvent::MetaCall);
  return ran_ - before;
}

}  // namespace melvaro

namespace melvaro {

TDispatcher& MainThreadDispatcher() {
  static TQtDispatcher dispatcher;
  return dispatcher;
}

}  // namespace melvaro
