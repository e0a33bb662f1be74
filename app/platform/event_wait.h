// Waiting on the main thread without freezing the windows: a local event loop that
// paints and answers input until the time is up.
#pragma once

namespace melvaro {

// Runs the calling thread's event loop for `milliseconds` (0 or less: only the events
// pending now).
void WaitWithEvents(int milliseconds);

}  // namespace melvaro
