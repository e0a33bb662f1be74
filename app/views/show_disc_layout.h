// The burn job's step "Show files before burning": the layout window on the compilation
// about to be burnt, after the files were added and before the layout.
#pragma once

class QWidget;

namespace melvaro {

class TDiscBurner;

// Shows TfrmDiscLayout modally on `burner`'s compilation; what the user removes there
// is not burnt. Returns whether the job goes on: false when nothing is left to burn
// (the user is told).
bool ShowDiscLayout(TDiscBurner& burner, QWidget* parent);

}  // namespace melvaro
