#pragma once

#include <functional>
#include <future>

#include <QMetaObject>
#include <QObject>
#include <QThread>

namespace shengxia::app {

// Runs `work` on the thread of `context` (the window thread) and returns its
// result, as a worker's read of a control must; called on that thread
// itself it runs `work` directly. The caller waits until the window thread
// has run it; the window thread never waits for a worker.
template <typename Result>
Result OnWindowThread(QObject* context, const std::function<Result()>& work) {
  if (QThread::currentThread() == context->thread()) {
    return work();
  }
  std::promise<Result> promise;
  std::future<Result> result = promise.get_future();
  QMetaObject::invokeMethod(
      context, [&promise, &work] { promise.set_value(work()); }, Qt::QueuedConnection);
  return result.get();
}

}  // namespace shengxia::app
