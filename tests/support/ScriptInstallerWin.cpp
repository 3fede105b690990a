#include "support/ScriptInstaller.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace TestSupport {

std::string ScriptInstaller(const std::string& script)
{
    const std::string probe = std::string(TEST_PROBE_DIR) + "/script_installer_probe.exe";
    std::ifstream in(probe, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + probe + ": build the script_installer_probe target");
    const std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The probe looks for the last copy of this line and runs what follows it.
    return image + "\n#telvora-test-installer-script\n" + script;
}

} // namespace TestSupport
