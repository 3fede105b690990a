#pragma once
// The command line of updatemanager-cli, read into one plain record.
#include <stdexcept>
#include <string>
#include <vector>

namespace Telvora {
namespace Cli {

enum ExitCode : int
{
    ExitSuccess = 0,
    ExitFailure = 1,
    ExitUsage = 2,
};

struct CliOptions
{
    std::string command; // "status", "scan", "download", "install"; empty with --help
    std::vector<std::string> skus;
    std::string scannerFile;
    bool json = false;
    bool force = false;
    bool interactive = false;
    bool help = false;
    bool version = false;
};

// A command line that does not make sense; the text says why in one line.
struct UsageError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// `arguments` without the program name. Throws UsageError.
CliOptions ParseCliOptions(const std::vector<std::string>& arguments);

// The --help text.
const char* UsageText();
// The --version line: the program's name and version.
std::string VersionText();

} // namespace Cli
} // namespace Telvora
