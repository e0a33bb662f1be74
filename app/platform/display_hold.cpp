/*
 * Reaches the X display before the application exists and keeps the first answering xcb connection
 * in a TXcbHold, which disconnects it when destroyed.
 */
#include "platform/display_hold.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <string_view>

#include "platform/clock.h"

namespace melvaro {

namespace {

class TXcbHold final : public TDisplayHold {
 public:
  explicit TXcbHold(xcb_connection_t* connection) : connection_(connection) {}
  ~TXcbHold() override { xcb_disconnect(connection_); }
  // Copying is deleted so the connection is disconnected exactly once.
  TXcbHold(const TXcbHold&) = delete;
  TXcbHold& operator=(const TXcbHold&) = delete;

 private:
  xcb_connection_t* connection_;
};

std::string_view Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

bool UsesXDisplay() {
  if (Environment("DISPLAY").empty()) return false;
  const std::string_view platform = Environment("QT_QPA_PLATFORM");
  // An explicit platform decides alone: only names beginning with "xcb" count.
  if (!platform.empty()) return platform.substr(0, 3) == "xcb";
  // With no platform named, X is used unless the session is Wayland and WAYLAND_DISPLAY is set.
  return Environment("XDG_SESSION_TYPE") != "wayland" || Environment("WAYLAND_DISPLAY").empty();
}

std::unique_ptr<TDisplayHold> HoldDisplay(int budgetMs, std::string* display) {
  TClock& clock = SystemClock();
  // A negative budget counts as zero: one attempt only.
  const uint64_t deadline = clock.NowMs() + static_cast<uint64_t>(budgetMs > 0 ? budgetMs : 0);
  for (;;) {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (!xcb_connection_has_error(connection)) return std::make_unique<TXcbHold>(connection);
    // xcb_connect returns a connection object even on failure, and it still has to be
    // disconnected.
    xcb_disconnect(connection);
    // The deadline is checked after each failed attempt, so at least one try is made.
    if (clock.NowMs() >= deadline) break;
    clock.SleepMs(100);
  }
  if (display) *display = std::string(Environment("DISPLAY"));
  return nullptr;
}

}  // namespace melvaro
