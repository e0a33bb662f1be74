// The X display the program is about to open, reached before the application object is
// made. Qt ends a program whose display does not answer at start with an abort; an X
// server answers no one for a moment while it resets itself as its last client leaves
// (as Xvfb does when a short-lived client such as the accessibility bus launcher
// disconnects), and a display may come up just after the program. So the display is
// tried again for a while, and the connection that answered is held until the
// application has its own, so that the server has a client and does not reset between
// the two.
#pragma once

#include <memory>
#include <string>

namespace melvaro {

class TDisplayHold {
 public:
  virtual ~TDisplayHold() = default;
};

// Whether the program will open an X display: QT_QPA_PLATFORM names xcb, or names no
// platform outside a Wayland session; and DISPLAY is set.
bool UsesXDisplay();
// Connects to DISPLAY, again every 100 ms for up to `budgetMs`. The held connection;
// null when the display never answered (`display` then names it).
std::unique_ptr<TDisplayHold> HoldDisplay(int budgetMs, std::string* display);

}  // namespace melvaro
