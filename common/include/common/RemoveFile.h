#pragma once
// Removing a file of ours that another program may hold for a moment.
#include <boost/filesystem/path.hpp>
#include <string>

#include "common/SharingRetry.h"

namespace Telvora {

// Removes the file at `path` (a link there is removed, never what it names),
// trying again while another program holds it or while an earlier deletion of
// it is still pending, as `policy` allows. Nothing at the path counts as
// removed. False, with `problem` (the system's text, and for a file still held
// how long it was waited for), when it cannot be removed; a folder is never removed.
bool RemoveFile(const boost::filesystem::path& path, std::string& problem,
                const SharingRetryPolicy& policy = DefaultSharingRetryPolicy());

} // namespace Telvora
