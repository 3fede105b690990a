#pragma once
#include <boost/filesystem/path.hpp>
#include <string>

namespace Telvora {
namespace UpdateManager {

// The installer file name a download URL gives: the text after its last "/"
// (query and fragment included).
std::string InstallerFileNameOf(const std::string& url);

// Whether a name taken from the network may be used as a file name inside the
// Downloads folder: not empty, not "." or "..", no separator, no control
// character, and on Windows no ":" and no reserved device name.
bool IsPlainFileName(const std::string& name);

// The file a download URL of product `sku` is saved to, in the product's
// staging folder (a folder of the updater's own, never one of the user's);
// empty when the URL's last segment is not a plain file name, the bare name
// when the user has no staging folder (then nothing is downloaded).
boost::filesystem::path InstallerPathFor(const std::string& sku, const std::string& url);

} // namespace UpdateManager
} // namespace Telvora
