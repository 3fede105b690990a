#pragma once
// One installation as the install thread runs it: copies of everything it
// needs, so that nothing of a manager's records is shared with that thread.
#include <boost/filesystem/path.hpp>
#include <cstdint>
#include <string>

#include "ProductStatus.h"
#include "common/SafeFile.h"

namespace Telvora {
namespace UpdateManager {

struct InstallJob
{
    boost::filesystem::path installerPath;
    // What the release announced: MD5 (empty when unknown), size (0 when
    // unknown), and the SHA-256 of a signed release (empty otherwise).
    std::string expectedChecksum;
    uint64_t expectedSize = 0;
    std::string expectedSha256;
    // Started with "/SILENT".
    bool silent = false;
    // The publisher whose Authenticode signature the installer must carry
    // (common/Authenticode.h); empty: no publisher is required.
    std::string publisher;
};

// Runs the job's installer and waits for it: InstallComplete on exit code 0,
// Error on any other outcome, UpdateNeeded when the file is missing. The file
// runs only when it is a file of our own (no link, no second hard link), its
// MD5 still equals the "checksum" of its confirm file, and its MD5, SHA-256
// and size equal the expected ones where they are known, and, when the job
// names a publisher, its signature is that publisher's (Error otherwise,
// without running it). Never throws.
ProductStatus RunInstallJob(const InstallJob& job);

// Starts the installer that `file` holds open, at `path` (with "/SILENT" when
// silent), in its own folder and waits; true exactly on exit code 0.
bool RunInstaller(const SafeFile& file, const std::string& path, bool silent);

} // namespace UpdateManager
} // namespace Telvora
