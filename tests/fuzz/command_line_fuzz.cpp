// libFuzzer target: the updater's command line. The input is split at NUL
// bytes into parameters, as the program receives them.
#include "updater/CommandLine.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> parameters(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            parameters.emplace_back();
        else
            parameters.back().push_back(static_cast<char>(data[i]));
    }
    const Telvora::Updater::CommandLine line = Telvora::Updater::ParseCommandLine(parameters);
    // A valid line always names a product.
    if (line.valid && line.sku.empty())
        std::abort();
    return 0;
}
