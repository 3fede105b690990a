// Runs the log engine once, as the application does, with commands from the
// command line:
//   log CATEGORY LEVEL MESSAGE    one Log call
//   long N                        a "timing" notice with a message of N 'x'
//   timing NAME                   a CTiming object in milliseconds, destroyed at once
// At the end the engine is obtained and destroyed.
#include "common/Log.h"
#include "common/Timing.h"

#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string command = argv[i];
        if (command == "log" && i + 3 < argc) {
            CSingleton<CLog>::Instance()->Log(argv[i + 1], std::atoi(argv[i + 2]), argv[i + 3]);
            i += 3;
        } else if (command == "long" && i + 1 < argc) {
            CSingleton<CLog>::Instance()->Log("timing", 2, std::string(std::atoi(argv[i + 1]), 'x'));
            i += 1;
        } else if (command == "timing" && i + 1 < argc) {
            Telvora::CTiming timing(argv[i + 1], true);
            i += 1;
        } else {
            return 2;
        }
    }
    CSingleton<CLog>::Instance();
    CSingleton<CLog>::Destroy();
    return 0;
}
