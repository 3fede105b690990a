#pragma once
// A version finder locates one installed item of a product and reads the
// product's version from it.
#include <string>

namespace Telvora {
namespace UpdateManager {

class VersionFinder
{
public:
    virtual ~VersionFinder() = default;

    // Returns true when a version was read into `version`. Sets `found` to
    // whether the item itself was located, even when it had no version.
    virtual bool FindVersion(std::string& version, bool& found) = 0;
};

} // namespace UpdateManager
} // namespace Telvora
