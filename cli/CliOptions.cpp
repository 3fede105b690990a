/*
 * Turns the program's arguments into one options record, or throws UsageError with a one-line
 * reason. Reading goes in three steps: a search for the help and version flags, a left-to-right
 * pass over options and SKUs, and a last check of what the command needs as a whole. Nothing is
 * kept between calls. A new option has to be added to the accepted set, the parsing branches and
 * the usage text together.
 */
#include "CliOptions.h"

#include <algorithm>
#include <set>

namespace Telvora {
namespace Cli {
namespace {

// The options each command accepts.
std::set<std::string> OptionsOf(const std::string& command)
{
    if (command == "status")
        return {"--scanner", "--json"};
    if (command == "scan")
        return {"--scanner", "--json"};
    if (command == "download")
        return {"--force"};
    if (command == "install")
        return {"--interactive"};
    // The command has to come first: `--json status` ends here, with "--json" named as the unknown
    // command.
    throw UsageError("unknown command '" + command + "'");
}

} // namespace

const char* UsageText()
{
    return "Usage: updatemanager-cli COMMAND [OPTIONS] [SKU...]\n"
           "\n"
           "Commands:\n"
           "  status [--scanner FILE] [--json] SKU...  ask the resources server for each product's\n"
           "                                          latest release and print its status\n"
           "  scan --scanner FILE [--json]            find every product the scanner definitions\n"
           "                                          describe and print their status\n"
           "  download [--force] SKU...               download and verify the latest installers;\n"
           "                                          a partial file is resumed unless --force\n"
           "  install [--interactive] SKU             run the downloaded installer (silently\n"
           "                                          unless --interactive) and wait for it\n"
           "\n"
           "Ctrl-C during a download stops it cleanly; the next download resumes it.\n"
           "The resources server is TELVORA_RESOURCES_HOST when set, otherwise the built-in one.\n"
           "http_proxy, https_proxy and no_proxy (or their upper-case forms) are honoured.\n"
           "\n"
           "--version prints the program's version.\n"
           "Exit codes: 0 success, 1 failure, 2 usage error.\n";
}

std::string VersionText()
{
    return std::string("updatemanager-cli ") + UPDATER_VERSION + "\n";
}

CliOptions ParseCliOptions(const std::vector<std::string>& arguments)
{
    CliOptions options;
    // Searched before the command is looked at, so `bogus --help` gives help and no error.
    // Whichever flag comes first wins, and the command stays empty.
    for (const std::string& argument : arguments) {
        if (argument == "--help" || argument == "-h") {
            options.help = true;
            return options;
        }
        if (argument == "--version") {
            options.version = true;
            return options;
        }
    }
    if (arguments.empty())
        throw UsageError("no command given");

    options.command = arguments[0];
    const std::set<std::string> accepted = OptionsOf(options.command);
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // The first character of an empty string reads as a null character, so without this test
        // it would be stored as an empty SKU.
        if (argument.empty())
            throw UsageError("empty argument");
        if (argument[0] != '-') {
            // A SKU named twice is one product.
            if (std::find(options.skus.begin(), options.skus.end(), argument) == options.skus.end())
                options.skus.push_back(argument);
            continue;
        }
        // Past this check the branches below need not ask which command they serve: `download
        // --json` has already thrown.
        if (accepted.count(argument) == 0)
            throw UsageError("unknown option '" + argument + "' for " + options.command);
        if (argument == "--scanner") {
            if (i + 1 >= arguments.size() || arguments[i + 1].empty())
                throw UsageError("--scanner needs a file");
            // Stepping i past the value keeps the loop from reading it again as a SKU. A repeated
            // --scanner replaces the earlier file.
            options.scannerFile = arguments[++i];
        } else if (argument == "--json") {
            options.json = true;
        } else if (argument == "--force") {
            options.force = true;
        } else if (argument == "--interactive") {
            options.interactive = true;
        }
    }

    // These rules depend on the whole line, so they wait until the loop has ended.
    if (options.command == "scan") {
        if (options.scannerFile.empty())
            throw UsageError("scan needs --scanner FILE");
        if (!options.skus.empty())
            throw UsageError("scan takes no SKU");
    } else if (options.command == "install") {
        // Repeats were dropped above, so `install A A` passes as one SKU.
        if (options.skus.size() != 1)
            throw UsageError("install needs exactly one SKU");
    } else if (options.skus.empty()) {
        throw UsageError(options.command + " needs at least one SKU");
    }
    return options;
}

} // namespace Cli
} // namespace Telvora
