#pragma once
// A product's finders in the order of its rules; answers with the first
// version found.
#include <memory>
#include <vector>

#include "scanner/VersionFinder.h"

namespace Telvora {
namespace UpdateManager {

class VersionFinderSet : public VersionFinder
{
public:
    VersionFinderSet() = default;

    void Add(std::unique_ptr<VersionFinder> finder) { finders.push_back(std::move(finder)); }
    size_t Size() const { return finders.size(); }

    // `version` is "unknown" unless a finder read one; `found` tells whether
    // any finder located its item.
    bool FindVersion(std::string& version, bool& found) override;

private:
    std::vector<std::unique_ptr<VersionFinder>> finders;
};

} // namespace UpdateManager
} // namespace Telvora
