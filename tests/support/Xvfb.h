#pragma once
// A private X server for GUI tests.
#include <memory>
#include <string>

#include "support/BackgroundProcess.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace TestSupport {

// Starts Xvfb on a display number it picks itself (-displayfd), so parallel tests
// never collide; stops it on destruction. Throws when it does not come up in time.
class XvfbServer
{
public:
    explicit XvfbServer(const std::string& screen = "1024x768x24");
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // ":N", for DISPLAY.
    const std::string& Display() const { return display; }

private:
    TempDir work{"xvfb"};
    std::unique_ptr<ChildProcess> server;
    std::string display;
};

} // namespace TestSupport
