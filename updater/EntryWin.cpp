// The Windows GUI entry. The command line is read as UTF-16 and split by the
// system's own rules (ProgramArguments), so arguments in any script, with
// blanks and quotes, arrive as the caller gave them; the toolkit reads the same
// command line itself.
#include <windows.h>

#include <juce_events/juce_events.h>

#include "common/LibrarySearch.h"
#include "common/ProgramArguments.h"
#include "updater/UpdaterMain.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    // Before the toolkit or anything else loads a library by name.
    Telvora::HardenLibrarySearch();
    return Telvora::Updater::UpdaterMain(Telvora::ProgramArguments(0, nullptr), [] { juce::JUCEApplicationBase::main(); });
}
