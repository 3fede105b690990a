/*
 * Picks the product SKU and the relaunch arguments out of the parameters in one pass with two
 * flags, and prints the usage text.
 */
#include "updater/CommandLine.h"

namespace Telvora::Updater {

CommandLine ParseCommandLine(const std::vector<std::string>& parameters)
{
    CommandLine result;
    bool skuExpected = false;
    bool pastSeparator = false;
    for (const std::string& parameter : parameters) {
        // Tested first, so that whatever follows the separator is passed on untouched, even a
        // second "--".
        if (pastSeparator)
            result.relaunchArguments.push_back(parameter);
        else if (skuExpected) {
            result.sku = parameter;
            skuExpected = false;
        } else if (parameter == "--product-sku")
            skuExpected = true;
        else if (parameter == "--")
            pastSeparator = true;
    }
    // An option left without its value at the end is refused here.
    result.valid = !skuExpected && !result.sku.empty();
    return result;
}

void WriteUsage(std::ostream& out)
{
    out << "Usage: updater --product-sku SKU [-- RELAUNCH_ARG [RELAUNCH_ARG ...]]" << std::endl;
    out << "Example: updater --product-sku myproduct -- \"/Application/Telvora/My Product.app\" myarg1 myarg2"
        << std::endl;
}

} // namespace Telvora::Updater
