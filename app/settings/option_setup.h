// The options dialog at program start: created, made the program's dialog, read from
// Option.ini and applied to the windows; the main window's Options command opens it.
#pragma once

#include <memory>

namespace melvaro {

class TBurningWindow;
class TOptionForm;
class TStartForm;

std::unique_ptr<TOptionForm> CreateOptionForm(TStartForm& startForm, TBurningWindow* burningWindow);

}  // namespace melvaro
