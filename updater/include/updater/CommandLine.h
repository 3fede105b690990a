#pragma once
// Reading of the updater's command line. Kept free of the GUI toolkit so that it
// can be checked on its own.
#include <ostream>
#include <string>
#include <vector>

namespace Telvora::Updater {

struct CommandLine
{
    bool valid = false;                          // false: usage error, exit code 1
    std::string sku;                             // UTF-8
    std::vector<std::string> relaunchArguments;  // everything after "--", as given
};

// `parameters` excludes the program's own name. "--product-sku" takes the next
// parameter whatever it is (the last one wins); "--" makes every later parameter a
// relaunch argument; anything else before "--" is ignored. Invalid when no SKU
// follows the last "--product-sku" or the SKU is empty.
CommandLine ParseCommandLine(const std::vector<std::string>& parameters);

// Writes the two usage lines, each followed by a line break and a flush.
void WriteUsage(std::ostream& out);

} // namespace Telvora::Updater
