// Plays the updater's last step: starts the product with the given relaunch
// arguments and ends at once with code 0, or with code 1 when it cannot.
//   relaunch_probe --hold-descriptors ARG...   first opens a file and a socket
//   that a started program could inherit (no close-on-exec), as an updater holds
//   its log file and connections
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <vector>

#include "common/Relaunch.h"

int main(int argc, char* argv[])
{
    int first = 1;
    if (argc > 1 && std::strcmp(argv[1], "--hold-descriptors") == 0) {
        if (open("/dev/null", O_RDONLY) < 0 || socket(AF_INET, SOCK_STREAM, 0) < 0)
            return 2;
        first = 2;
    }
    if (Telvora::RelaunchProduct(std::vector<std::string>(argv + first, argv + argc)))
        std::_Exit(0);
    return 1;
}
