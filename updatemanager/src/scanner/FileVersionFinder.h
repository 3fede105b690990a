#pragma once
// Finds a product by a file at a known path, which may begin with one of the
// folder placeholders "<pf86>", "<pf64>", "<data>" or "<user>".
#include <boost/filesystem/path.hpp>

#include "scanner/VersionFinder.h"

namespace Telvora {
namespace UpdateManager {

class FileVersionFinder : public VersionFinder
{
public:
    explicit FileVersionFinder(const std::string& pathText);

    bool FindVersion(std::string& version, bool& found) override;

    const boost::filesystem::path& Path() const { return path; }

    // Replaces a placeholder at the very start of the text by its folder;
    // anything else (or a folder the system cannot give) leaves it unchanged.
    static std::string ExpandPlaceholder(const std::string& text);

private:
    boost::filesystem::path path;
};

} // namespace UpdateManager
} // namespace Telvora
