// Stands in for an installer or a product in the Windows end-to-end runs, where
// the shell scripts of the Linux runs cannot be started. Every copy of this
// program is told apart by its file name: with RECORD_ARGS_DIR set, a copy named
// NAME.exe appends its arguments as one line of "[arg]" groups to NAME.calls in
// that folder (so blanks, quotes and backslashes show), and on its n-th run exits
// with the n-th line of NAME.codes there (0 when there is none).
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "common/EnvironmentText.h"
#include "common/KnownFolders.h"
#include "common/ProgramArguments.h"

namespace {

// The program's own file name without folder and extension: an installer is
// started under the name it was downloaded as.
std::string OwnName(const char* argv0)
{
    std::string path = argv0 != nullptr ? argv0 : "";
#ifdef _WIN32
    // argv[0] is whatever the starter wrote; the file's own path is certain.
    const std::string module = Telvora::GetModulePath();
    if (!module.empty())
        path = module;
#endif
    const size_t slash = path.find_last_of("\\/");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    return name;
}

int Lines(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    int count = 0;
    for (std::string line; std::getline(in, line);)
        ++count;
    return count;
}

// The code of run `run` (1 for the first), from the `run`-th line of `file`.
int ExitCode(const std::string& file, int run)
{
    std::ifstream in(file, std::ios::binary);
    std::string line;
    for (int n = 0; n < run; ++n)
        if (!std::getline(in, line))
            return 0;
    return std::atoi(line.c_str());
}

} // namespace

int main(int argc, char* argv[])
{
    std::string folder;
    if (!Telvora::GetEnvironmentText("RECORD_ARGS_DIR", folder))
        return 0;
    const std::string base = folder + "/" + OwnName(argc > 0 ? argv[0] : nullptr);
    // UTF-8 on both systems (Windows: from the UTF-16 command line).
    std::string line;
    for (const std::string& argument : Telvora::ProgramArguments(argc, argv))
        line += "[" + argument + "]";
    {
        std::ofstream out(base + ".calls", std::ios::app | std::ios::binary);
        out << line << "\n";
    }
    return ExitCode(base + ".codes", Lines(base + ".calls"));
}
