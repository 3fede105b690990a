#pragma once
// The four commands of updatemanager-cli; each returns the process's exit code.
#include "CliOptions.h"

namespace Telvora {
namespace Cli {

int RunStatus(const CliOptions& options);
int RunScan(const CliOptions& options);
int RunDownload(const CliOptions& options);
int RunInstall(const CliOptions& options);

} // namespace Cli
} // namespace Telvora
