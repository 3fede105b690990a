#pragma once
// Small shell scripts that stand in for installers in tests (on Windows inside
// the script installer program, support/ScriptInstaller.h). Each writes its
// arguments, one per line, to "<script>.args" and then runs `body`. They are
// written without execute permission, as a download would be, together with the
// confirm file a verified download leaves beside them.
#include <boost/filesystem/operations.hpp>
#include <chrono>
#include <string>
#include <thread>

#include "download/FileChecksum.h"
#include "support/ScriptInstaller.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"

namespace InstallTests {

inline void WriteInstallerScript(const boost::filesystem::path& path, const std::string& body)
{
    boost::filesystem::create_directories(path.parent_path());
    TestSupport::WriteFile(path, TestSupport::ScriptInstaller(
                                     "#!/bin/sh\n"
                                     "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.args\"\n" +
                                     body + "\n"));
    const std::string digest = Telvora::UpdateManager::FileMd5(path);
    TestSupport::WriteFile(path.string() + ".confirm", "{\"size\": \"" +
                                                         std::to_string(boost::filesystem::file_size(path)) +
                                                         "\", \"checksum\": \"" + digest + "\"}\n");
}

// Shell lines that wait (at most 60 s) until `file` exists.
inline std::string WaitForFileLines(const std::string& file)
{
    return "i=0; while [ ! -e '" + file + "' ] && [ $i -lt 600 ]; do sleep 0.1; i=$((i+1)); done";
}

// Polls `done` every 5 ms for at most `limit` (a minute unless told).
template <class Predicate>
bool WaitUntil(Predicate done, std::chrono::milliseconds limit = std::chrono::seconds(60))
{
    return TestSupport::WaitUntil(done, limit, std::chrono::milliseconds(5));
}

} // namespace InstallTests
