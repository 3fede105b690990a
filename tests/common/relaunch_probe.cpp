// Plays the updater's last step: starts the product with the given relaunch
// arguments and ends at once with code 0, or with code 1 when it cannot.
#include <cstdlib>
#include <string>
#include <vector>

#include "common/Relaunch.h"

int main(int argc, char* argv[])
{
    if (Telvora::RelaunchProduct(std::vector<std::string>(argv + 1, argv + argc)))
        std::_Exit(0);
    return 1;
}
