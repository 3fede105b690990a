// A program that the Windows tests start. What it does depends on its own
// file name, so that a copy can stand for an installer or a product whose
// command line must stay exactly what the code under test passes:
//   setup_exitN*.exe   writes its arguments to "installer.log" beside it, exits N;
//   product*.exe       writes its arguments to "product.log" beside it, exits 7;
//   osversion*.exe     writes the OS version answers to "<name>.log" beside it;
//   otherwise, "relaunch ARG...": relaunches ARG... as the updater does.
#include "common/OsVersion.h"
#include "common/Relaunch.h"

#include "../OsVersionCases.h"

#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::string ModulePath()
{
    char buffer[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, buffer, MAX_PATH);
    return buffer;
}

// Written beside a temporary name and moved in place, so that a waiting test
// never reads half a file.
void WriteLog(const std::string& path, const std::string& content)
{
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary);
        out << content;
    }
    MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string path = ModulePath();
    const size_t slash = path.find_last_of("\\/");
    const std::string folder = path.substr(0, slash + 1);
    const std::string name = Lower(path.substr(slash + 1));

    if (name.compare(0, 10, "setup_exit") == 0) {
        std::string log = "argc=" + std::to_string(argc) + "\n";
        for (int i = 0; i < argc; ++i)
            log += std::string(argv[i]) + "\n";
        WriteLog(folder + "installer.log", log);
        return std::atoi(name.c_str() + 10);
    }
    if (name.compare(0, 7, "product") == 0) {
        std::string log;
        for (int i = 1; i < argc; ++i)
            log += std::string(argv[i]) + "\n";
        WriteLog(folder + "product.log", log);
        return 7;
    }
    if (name.compare(0, 9, "osversion") == 0) {
        std::string log;
        for (const TestCases::OsVersionCase& c : TestCases::kOsVersionCases)
            log += Telvora::IsRunningOsAtLeast(c.major, c.minor, c.servicePack) ? "1" : "0";
        WriteLog(folder + name + ".log", log);
        return 0;
    }
    if (argc >= 3 && std::string(argv[1]) == "relaunch") {
        // As the updater's entry point: on success the call does not return
        // and this process ends with 0.
        Telvora::RelaunchProduct(std::vector<std::string>(argv + 2, argv + argc));
        return 1;
    }
    return 2;
}
