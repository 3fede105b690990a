// The Windows GUI entry. The command line is read as UTF-16 and split by the
// system's own rules, so arguments with blanks and quotes arrive as the caller
// gave them; the toolkit reads the same command line itself.
#include <windows.h>

#include <juce_events/juce_events.h>

#include <shellapi.h>
#include <string>
#include <vector>

#include "common/LibrarySearch.h"
#include "common/TextConversion.h"
#include "updater/UpdaterMain.h"

namespace {

std::vector<std::string> CommandLineArguments()
{
    std::vector<std::string> arguments;
    int count = 0;
    if (wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count)) {
        for (int i = 1; i < count; ++i)
            arguments.push_back(Telvora::Narrow(argv[i]));
        LocalFree(argv);
    }
    return arguments;
}

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    // Before the toolkit or anything else loads a library by name.
    Telvora::HardenLibrarySearch();
    return Telvora::Updater::UpdaterMain(CommandLineArguments(), [] { juce::JUCEApplicationBase::main(); });
}
