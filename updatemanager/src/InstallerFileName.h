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

} // namespace UpdateManager
} // namespace Telvora
