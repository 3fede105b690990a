// Entry point: checks the command line and the display, runs the toolkit, and
// afterwards starts the product again when the update asked for it.
#include <boost/log/core/core.hpp>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "common/Log.h"
#include "common/Relaunch.h"
#include "updater/CommandLine.h"
#include "updater/DisplayCheck.h"
#include "updater/JUCEUpdaterApplication.h"

namespace {

juce::JUCEApplicationBase* createUpdaterApplication()
{
    return new Telvora::Updater::JUCEUpdaterApplication();
}

} // namespace

int main(int argc, char* argv[])
{
    using namespace Telvora::Updater;

    // A usage error needs no display; report it the same way with or without one.
    if (!ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc)).valid) {
        WriteUsage(std::cout);
        return 1;
    }
    std::string problem;
    if (!CanOpenDisplay(problem)) {
        std::cerr << "updater: no display to open a window on (" << problem << ")" << std::endl;
        return 1;
    }

    juce::JUCEApplicationBase::createInstance = &createUpdaterApplication;
    juce::JUCEApplicationBase::main(argc, const_cast<const char**>(argv));

    if (relaunchOnExit && !relaunchArguments.empty()) {
        // Ends at once, as a replaced process would: no exit handlers or static destructors.
        // So what the run logged, down to "Terminate UpdateManager", is written out first:
        // the log file sink would otherwise lose its buffered records.
        boost::log::core::get()->flush();
        std::cout.flush();
        if (Telvora::RelaunchProduct(relaunchArguments))
            std::_Exit(0);
        return 1;
    }
    // The general log engine ends here: created now if nothing reported a duration,
    // so its output file (when log.conf names one) is always complete and closed.
    CSingleton<CLog>::Instance();
    CSingleton<CLog>::Destroy();
    return 0;
}
