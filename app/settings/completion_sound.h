// The sound at the end of a job: burning, erasing or building an image. The options
// dialog's Sound page decides, read at the moment the job ends: nothing when the
// event's "Play sound when ... done." box is unchecked, the desktop's beep when its
// Default radio is checked, else its custom sound file through the dialog's player
// (a file that cannot be played is passed over in silence).
#pragma once

#include <functional>

namespace melvaro {

enum class TCompletionEvent { Burning, Erasing, ImageBuild };

void PlayCompletionSound(TCompletionEvent event);

// The default beep (QApplication::beep). Tests replace it to count the beeps; the
// previous function is returned, and an empty one restores the toolkit's beep.
using TBeepFunction = std::function<void()>;
TBeepFunction SetBeepFunction(TBeepFunction beep);
void DefaultBeep();

}  // namespace melvaro
