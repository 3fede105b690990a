// updatemanager-cli: the update manager's operations from a terminal or a
// script. Exit codes: 0 success, 1 failure, 2 usage error.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "CliOptions.h"
#include "CliOutput.h"
#include "CliReport.h"
#include "Commands.h"
#include "common/LibrarySearch.h"
#include "common/ProgramArguments.h"

using namespace Telvora::Cli;

int main(int argc, char** argv)
{
    // Before anything loads a library by name (Windows; nothing to do on POSIX).
    Telvora::HardenLibrarySearch();
    CliOptions options;
    try {
        // UTF-8 on every platform (Windows: read from the UTF-16 command line).
        options = ParseCliOptions(Telvora::ProgramArguments(argc, argv));
    } catch (const UsageError& error) {
        PrintError(std::string(error.what()) + " (see --help)");
        return ExitUsage;
    }
    if (options.help) {
        std::cout << UsageText();
        return ExitSuccess;
    }
    if (options.version) {
        std::cout << VersionText() << UnsignedBuildLine();
        return ExitSuccess;
    }
    ReserveStandardOutput();
    try {
        if (options.command == "status")
            return RunStatus(options);
        if (options.command == "scan")
            return RunScan(options);
        if (options.command == "download")
            return RunDownload(options);
        return RunInstall(options);
    } catch (const std::exception& error) {
        PrintError(error.what());
        return ExitFailure;
    }
}
