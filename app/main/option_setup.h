// The options dialog at program start: created, made the program's dialog, read from
// Option.ini and applied to the windows; the main window's Options command opens it.
#pragma once

#include <memory>

namespace melvaro {

class TBurningWindow;
class TOptionForm;
class TStartForm;
class TTipForm;

// Also arms the two update checks: the start screen's automatic one and the main
// window's Tools menu, each with an HTTP client of its own.
std::unique_ptr<TOptionForm> CreateOptionForm(TStartForm& startForm, TBurningWindow* burningWindow);

// The tips window (Tips.ini put into the program folder when missing), created when the
// options' "Display Everyday Tips." box is checked; null otherwise. Not shown yet.
std::unique_ptr<TTipForm> CreateTipForm(const TOptionForm& options);

}  // namespace melvaro
