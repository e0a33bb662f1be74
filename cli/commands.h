// melvaro-cli's commands; each returns the exit status.
#pragma once

#include <string>
#include <vector>

#include "options.h"

namespace melvaro::cli {

// A command returns Usage() when its arguments do not match what it accepts.
int Usage();
// Info, CdText and CloseSession take no arguments. Ls takes only "--session N|last". Extract takes
// that option plus a disc path and a host destination. Erase accepts --full and --progress, and
// Eject accepts --load or --toggle.
int Info(const std::vector<std::string>& args, const TGlobalOptions& options);
int Ls(const std::vector<std::string>& args, const TGlobalOptions& options);
int Extract(const std::vector<std::string>& args, const TGlobalOptions& options);
int Erase(const std::vector<std::string>& args, const TGlobalOptions& options);
int Format(const std::vector<std::string>& args, const TGlobalOptions& options);
int CloseSession(const std::vector<std::string>& args, const TGlobalOptions& options);
int Eject(const std::vector<std::string>& args, const TGlobalOptions& options);
int BuildIso(const std::vector<std::string>& args, const TGlobalOptions& options);
// Burn, BurnIso and BurnAudio are declared here beside the disc commands and share their signature
// and exit statuses.
int Burn(const std::vector<std::string>& args, const TGlobalOptions& options);
int BurnIso(const std::vector<std::string>& args, const TGlobalOptions& options);
int BurnAudio(const std::vector<std::string>& args, const TGlobalOptions& options);
int CdText(const std::vector<std::string>& args, const TGlobalOptions& options);
int AudioInfo(const std::vector<std::string>& args, const TGlobalOptions& options);

}  // namespace melvaro::cli
