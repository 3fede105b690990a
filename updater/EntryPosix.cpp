// The program's entry outside Windows: the toolkit takes the command line from
// main's arguments.
#include <juce_events/juce_events.h>

#include <string>
#include <vector>

#include "updater/UpdaterMain.h"

int main(int argc, char* argv[])
{
    return Telvora::Updater::UpdaterMain(std::vector<std::string>(argv + 1, argv + argc), [argc, argv] {
        juce::JUCEApplicationBase::main(argc, const_cast<const char**>(argv));
    });
}
