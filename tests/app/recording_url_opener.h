// A URL opener for tests: records the addresses instead of starting a browser, and
// answers as a desktop with a browser (or, when told, without one).
#pragma once

#include <QUrl>
#include <vector>

#include "platform/url_opener.h"

namespace melvaro::test {

class TRecordingUrlOpener final : public TUrlOpener {
 public:
  TRecordingUrlOpener() : previous_(SetUrlOpener(this)) {}
  ~TRecordingUrlOpener() override { SetUrlOpener(previous_); }
  TRecordingUrlOpener(const TRecordingUrlOpener&) = delete;
  TRecordingUrlOpener& operator=(const TRecordingUrlOpener&) = delete;

  bool Open(const QUrl& url) override {
    opened.push_back(url);
    return accept;
  }
  std::vector<QUrl> opened;
  // What Open answers: false as the desktop does when no browser can be started.
  bool accept = true;

 private:
  TUrlOpener* previous_;
};

}  // namespace melvaro::test
