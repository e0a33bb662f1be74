#include "platform/display_hold.h"

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <string_view>
#include <thread>

namespace melvaro {

namespace {

class TXcbHold final : public TDisplayHold {
 public:
  explicit TXcbHold(xcb_connection_t* connection) : connection_(connection) {}
  ~TXcbHold() override { xcb_disconnect(connection_); }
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
  if (!platform.empty()) return platform.substr(0, 3) == "xcb";
  return Environment("XDG_SESSION_TYPE") != "wayland" || Environment("WAYLAND_DISPLAY").empty();
}

std::unique_ptr<TDisplayHold> HoldDisplay(int budgetMs, std::string* display) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(budgetMs);
  for (;;) {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (!xcb_connection_has_error(connection)) return std::make_unique<TXcbHold>(connection);
    xcb_disconnect(connection);
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (display) *display = std::string(Environment("DISPLAY"));
  return nullptr;
}

}  // namespace melvaro
