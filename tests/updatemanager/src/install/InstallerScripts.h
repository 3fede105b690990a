#pragma once
// Small shell scripts that stand in for installers in tests (on Windows inside
// the script installer program, support/ScriptInstaller.h). Each writes its
// arguments, one per line, to "<script>.args" and then runs `body`, in which
// "$0" is the script's path. They are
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

// The script's own path where it says "$0". A POSIX installer is started as
// the file that was checked (/dev/fd/3), so a shell script's "$0" does not
// name it; inside double quotes the path stands for it.
inline std::string WithOwnPath(std::string script, const boost::filesystem::path& path)
{
#ifdef _WIN32
    (void)path; // the script installer program reads "$0" as its own path
#else
    std::string escaped;
    for (const char c : path.string()) {
        if (c == '"' || c == '\\' || c == '$' || c == '`')
            escaped += '\\';
        escaped += c;
    }
    for (size_t at = script.find("$0"); at != std::string::npos; at = script.find("$0", at + escaped.size()))
        script.replace(at, 2, escaped);
#endif
    return script;
}

inline void WriteInstallerScript(const boost::filesystem::path& path, const std::string& body)
{
    boost::filesystem::create_directories(path.parent_path());
    TestSupport::WriteFile(path, TestSupport::ScriptInstaller(WithOwnPath(
                                     "#!/bin/sh\n"
                                     "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.args\"\n" +
                                         body + "\n",
                                     path)));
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
