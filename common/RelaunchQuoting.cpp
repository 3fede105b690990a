#include "common/Relaunch.h"

namespace Telvora {

std::string QuoteRelaunchArgument(const std::string& argument)
{
    if (argument.empty())
        return "\"\"";
    std::string quoted = argument;
    if (quoted.front() != '"')
        quoted.insert(quoted.begin(), '"');
    // A lone '"' got its front quote above only if it lacked one; it still ends with one.
    if (quoted.size() == 1 || quoted.back() != '"')
        quoted.push_back('"');
    return quoted;
}

std::string UnquoteProgramPath(const std::string& quoted)
{
    std::string path = quoted;
    if (!path.empty() && path.front() == '"')
        path.erase(path.begin());
    if (!path.empty() && path.back() == '"')
        path.pop_back();
    return path;
}

} // namespace Telvora
