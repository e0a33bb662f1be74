// Where a window opens on a screen: as large as it would like to be but no larger than
// the screen's free area less the window manager's frame (never below its minimum),
// centred on that area and never beyond its top-left corner, so that the title bar, the
// menu and the tool bars are on the screen.
#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

namespace melvaro {

// The frame a window manager is assumed to add before the window is shown.
inline constexpr QMargins kAssumedFrame{4, 32, 4, 4};

// The geometry of the client area (the frame outside it) on `available`.
QRect FitOnScreen(const QRect& available, const QSize& preferred, const QSize& minimum,
                  const QMargins& frame);

}  // namespace melvaro
