// Checks the command line and the display, runs the toolkit, and afterwards
// starts the product again when the update asked for it.
#include "updater/UpdaterMain.h"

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

namespace Telvora::Updater {

int UpdaterMain(const std::vector<std::string>& arguments, const std::function<void()>& runToolkit)
{
    // A usage error needs no display; report it the same way with or without one.
    if (!ParseCommandLine(arguments).valid) {
        WriteUsage(std::cout);
        return 1;
    }
    std::string problem;
    if (!CanOpenDisplay(problem)) {
        std::cerr << "updater: no display to open a window on (" << problem << ")" << std::endl;
        return 1;
    }

    juce::JUCEApplicationBase::createInstance = &createUpdaterApplication;
    runToolkit();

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

} // namespace Telvora::Updater
