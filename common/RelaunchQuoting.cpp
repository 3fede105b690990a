#include "common/Relaunch.h"

namespace Telvora {

bool StartsThroughCommandInterpreter(const std::string& path)
{
    std::string name = path;
    while (!name.empty() && (name.back() == '.' || name.back() == ' '))
        name.pop_back();
    if (name.size() < 4)
        return false;
    std::string extension = name.substr(name.size() - 4);
    for (char& c : extension)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return extension == ".bat" || extension == ".cmd";
}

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

std::string RelaunchCommandLineWord(const std::string& argument)
{
    const std::string quoted = QuoteRelaunchArgument(argument);
    const std::string inside = quoted.substr(1, quoted.size() - 2);
    // The system's splitting reads 2n backslashes before a double quote as n
    // and an odd run as n escaping the quote; elsewhere a backslash is itself.
    std::string word = "\"";
    size_t backslashes = 0;
    for (const char c : inside) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        word.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        word += c;
        backslashes = 0;
    }
    word.append(backslashes * 2, '\\');
    return word + "\"";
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
