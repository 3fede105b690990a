#pragma once
// Changing who may write a test's file or folder, to show what the updater does
// with one that others could have written.
#include <boost/filesystem/path.hpp>
#include <string>

namespace TestSupport {

// Lets every user of the machine write `path` (POSIX mode 0777, or 0666 for a
// file; on Windows an entry for Everyone with full control).
void LetEveryoneWrite(const boost::filesystem::path& path);

// Makes `path` another user's (POSIX: "nobody", which needs root). "" when
// done, otherwise why it cannot be done here.
std::string GiveToAnotherUser(const boost::filesystem::path& path);

} // namespace TestSupport
