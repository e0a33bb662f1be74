/*
 * Clamps the preferred size between the minimum and the area left inside the frame, then centres
 * it there; the max() calls keep an oversized window's left and top edges on the area.
 */
#include "main/screen_fit.h"

#include <algorithm>

namespace melvaro {

QRect FitOnScreen(const QRect& available, const QSize& preferred, const QSize& minimum,
                  const QMargins& frame) {
  const QRect room = available.marginsRemoved(frame);
  const int width = std::max(minimum.width(), std::min(preferred.width(), room.width()));
  const int height = std::max(minimum.height(), std::min(preferred.height(), room.height()));
  // With room left 4 and width 1912, a minimum width of 2000 gives 4 + (1912 - 2000) / 2 = -40, so
  // x stays at 4.
  const int x = std::max(room.left(), room.left() + (room.width() - width) / 2);
  const int y = std::max(room.top(), room.top() + (room.height() - height) / 2);
  return QRect(x, y, width, height);
}

}  // namespace melvaro
