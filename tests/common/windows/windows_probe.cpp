// A program that the Windows tests start. What it does depends on its own
// file name, so that a copy can stand for an installer or a product whose
// command line must stay exactly what the code under test passes:
//   setup_exitN*.exe   writes its arguments to "installer.log" beside it, exits N;
//   product*.exe       writes its arguments to "product.log" beside it, exits 7;
//   osversion*.exe     writes the OS version answers and, on a line of its own,
//                      the version it finds to "<name>.log" beside it;
//   handles*.exe       writes to the handle whose number is its last argument
//                      and reports in "<name>.log" whether it could: "inherited"
//                      or "not inherited";
//   dllsearch_hardened*.exe / dllsearch_plain*.exe DLL: with or without
//                      HardenLibrarySearch, loads DLL by name and writes
//                      "loaded" or "not loaded" to "<name>.log" beside it;
//   "hold FILE MS [unshared|delete]": opens FILE, waiting (at most a minute)
//                      until it exists and can be opened, writes "held" to
//                      FILE.held, keeps it MS milliseconds and closes it. With
//                      "unshared" (the default) nobody else may open it
//                      meanwhile, as a virus scanner holds a file; with
//                      "delete" it is shared and deleted at once, so that its
//                      deletion is pending until the close;
//   otherwise, "relaunch ARG...": relaunches ARG... as the updater does, and
//   "relaunch-holding PRODUCT ARG...": the same while holding an inheritable
//   handle to "held.txt" beside PRODUCT, whose number is added as last argument.
// Paths, arguments and logs are UTF-8, read and written through the wide calls.
#include "common/KnownFolders.h"
#include "common/LibrarySearch.h"
#include "common/OsVersion.h"
#include "common/ProgramArguments.h"
#include "common/Relaunch.h"
#include "common/TextConversion.h"
#include "common/win/WidePath.h"

#include <cstdint>

#include "../OsVersionCases.h"

#include <windows.h>

#include <shellapi.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The program's name as the command line gives it, then its arguments, all
// as UTF-8 (the narrow argv would be in the ANSI code page).
std::vector<std::string> CommandLineWords()
{
    std::vector<std::string> words;
    int count = 0;
    if (wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
        if (count > 0)
            words.push_back(Telvora::Narrow(wide[0]));
        LocalFree(wide);
    }
    const std::vector<std::string> arguments = Telvora::ProgramArguments(0, nullptr);
    words.insert(words.end(), arguments.begin(), arguments.end());
    return words;
}

// Written beside a temporary name and moved in place, so that a waiting test
// never reads half a file.
void WriteLog(const std::string& path, const std::string& content)
{
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(Telvora::WidePath(temporary).c_str(), std::ios::binary);
        out << content;
    }
    MoveFileExW(Telvora::WidePath(temporary).c_str(), Telvora::WidePath(path).c_str(), MOVEFILE_REPLACE_EXISTING);
}

std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return text;
}

} // namespace

int main()
{
    const std::vector<std::string> argv = CommandLineWords();
    const int argc = static_cast<int>(argv.size());
    const std::string path = Telvora::GetModulePath();
    const size_t slash = path.find_last_of("\\/");
    const std::string folder = path.substr(0, slash + 1);
    const std::string name = Lower(path.substr(slash + 1));

    if (name.compare(0, 10, "setup_exit") == 0) {
        std::string log = "argc=" + std::to_string(argc) + "\n";
        for (int i = 0; i < argc; ++i)
            log += argv[i] + "\n";
        WriteLog(folder + "installer.log", log);
        return std::atoi(name.c_str() + 10);
    }
    if (name.compare(0, 7, "product") == 0) {
        std::string log;
        for (int i = 1; i < argc; ++i)
            log += argv[i] + "\n";
        WriteLog(folder + "product.log", log);
        return 7;
    }
    if (name.compare(0, 9, "osversion") == 0) {
        std::string log;
        for (const TestCases::OsVersionCase& c : TestCases::kOsVersionCases)
            log += Telvora::IsRunningOsAtLeast(c.major, c.minor, c.servicePack) ? "1" : "0";
        log += "\n" + Telvora::FormatOsVersion(Telvora::RunningOsVersion());
        WriteLog(folder + name + ".log", log);
        return 0;
    }
    if (name.compare(0, 9, "dllsearch") == 0 && argc == 2) {
        if (name.compare(0, 18, "dllsearch_hardened") == 0 && !Telvora::HardenLibrarySearch())
            return 3;
        const HMODULE library = LoadLibraryW(Telvora::Widen(argv[1]).c_str());
        WriteLog(folder + name + ".log", library != nullptr ? "loaded" : "not loaded");
        return 0;
    }
    if (name.compare(0, 7, "handles") == 0) {
        const auto held =
            reinterpret_cast<HANDLE>(static_cast<uintptr_t>(std::strtoull(argv[argc - 1].c_str(), nullptr, 10)));
        DWORD written = 0;
        const bool inherited = argc >= 2 && WriteFile(held, "inherited", 9, &written, nullptr) && written == 9;
        WriteLog(folder + name + ".log", inherited ? "inherited" : "not inherited");
        return 0;
    }
    if (argc >= 4 && argv[1] == "hold") {
        const std::wstring file = Telvora::WidePath(argv[2]);
        const bool pendingDelete = argc >= 5 && argv[4] == "delete";
        const DWORD share = pendingDelete ? FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE : 0;
        HANDLE held = INVALID_HANDLE_VALUE;
        for (int attempt = 0; attempt < 6000 && held == INVALID_HANDLE_VALUE; ++attempt) {
            held = CreateFileW(file.c_str(), GENERIC_READ | DELETE, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                               nullptr);
            if (held == INVALID_HANDLE_VALUE)
                Sleep(10);
        }
        if (held == INVALID_HANDLE_VALUE)
            return 3;
        if (pendingDelete && !DeleteFileW(file.c_str()))
            return 4;
        WriteLog(argv[2] + ".held", "held");
        Sleep(static_cast<DWORD>(std::strtoul(argv[3].c_str(), nullptr, 10)));
        CloseHandle(held);
        return 0;
    }
    if (argc >= 3 && argv[1] == "relaunch-holding") {
        const std::string product = Telvora::UnquoteProgramPath(argv[2]);
        const std::string held = product.substr(0, product.find_last_of("\\/") + 1) + "held.txt";
        SECURITY_ATTRIBUTES inheritable = {sizeof(inheritable), nullptr, TRUE};
        const HANDLE file = CreateFileW(Telvora::WidePath(held).c_str(), GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                        CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return 3;
        std::vector<std::string> arguments(argv.begin() + 2, argv.end());
        arguments.push_back(std::to_string(reinterpret_cast<uintptr_t>(file)));
        Telvora::RelaunchProduct(arguments);
        return 1;
    }
    if (argc >= 3 && argv[1] == "relaunch") {
        // As the updater's entry point: on success the call does not return
        // and this process ends with 0.
        Telvora::RelaunchProduct(std::vector<std::string>(argv.begin() + 2, argv.end()));
        return 1;
    }
    return 2;
}
