#include "updater/JUCEUpdaterApplication.h"

#include <cstdlib>
#include <iostream>

#include "updater/CommandLine.h"
#include "updater/FrameTimers.h"

namespace Telvora::Updater {

std::vector<std::string> relaunchArguments;
bool relaunchOnExit = false;

JUCEUpdaterApplication::JUCEUpdaterApplication() = default;

JUCEUpdaterApplication::~JUCEUpdaterApplication()
{
    // The window goes before the look and feel that draws it.
    mainWindow.reset();
    lookAndFeel.reset();
}

const juce::String JUCEUpdaterApplication::getApplicationName()
{
    return "Updater";
}

const juce::String JUCEUpdaterApplication::getApplicationVersion()
{
    return "1.0.0.393";
}

bool JUCEUpdaterApplication::moreThanOneInstanceAllowed()
{
    return true;
}

void JUCEUpdaterApplication::initialise(const juce::String&)
{
    std::vector<std::string> parameters;
    for (const juce::String& parameter : getCommandLineParameterArray())
        parameters.push_back(parameter.toStdString());

    CommandLine commandLine = ParseCommandLine(parameters);
    if (!commandLine.valid) {
        WriteUsage(std::cout);
        std::exit(1);
    }
    relaunchArguments = std::move(commandLine.relaunchArguments);
    productSku = commandLine.sku;

    // Every window created from here on is drawn with the application's look.
    lookAndFeel = std::make_unique<UpdaterLookAndFeel>();
    juce::LookAndFeel::setDefaultLookAndFeel(lookAndFeel.get());
    // Before any window: their frame timers start with them. The windows paint
    // their changes through their pacers.
    SlowFrameTimers();
    mainWindow = std::make_unique<UpdaterWindow>(productSku);
    mainWindow->startUpdate();
}

void JUCEUpdaterApplication::shutdown()
{
    if (mainWindow != nullptr)
        relaunchOnExit = mainWindow->isRelaunchRequested();
    mainWindow.reset();
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
}

void JUCEUpdaterApplication::anotherInstanceStarted(const juce::String&)
{
}

} // namespace Telvora::Updater
