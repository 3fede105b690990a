#include "support/Xvfb.h"

#include <chrono>
#include <stdexcept>
#include <thread>

namespace TestSupport {

XvfbServer::XvfbServer(const std::string& screen)
{
    // Xvfb writes the display number and a line break to the descriptor given to
    // -displayfd once it accepts clients: here its standard output, a file.
    ChildOptions options;
    options.argv = {"Xvfb", "-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"};
    options.searchPath = true;
    options.outputPath = (work / "display").string();
    options.errorPath = (work / "errors").string();
    options.ownGroup = true;
    server = std::make_unique<ChildProcess>(options);

    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline &&
           server->Running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        number = ReadFile(options.outputPath);
    }
    if (number.find('\n') == std::string::npos)
        throw std::runtime_error("Xvfb did not start: " + ReadFile(options.errorPath));
    display = ":" + number.substr(0, number.find('\n'));
}

XvfbServer::~XvfbServer()
{
    server->Terminate();
    if (!server->Wait(std::chrono::seconds(2)))
        server->Kill();
}

} // namespace TestSupport
