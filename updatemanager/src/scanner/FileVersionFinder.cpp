/*
 * Turns a rule's path text into a path once, at construction, and on each search checks that the
 * file exists before reading its version. Whether the file is there and whether it has a version
 * are reported separately.
 */
#include "scanner/FileVersionFinder.h"

#include "UpdateManagerLog.h"
#include "common/PathText.h"
#include "common/FileVersion.h"
#include "common/KnownFolders.h"

#include <boost/filesystem/operations.hpp>

namespace Telvora {
namespace UpdateManager {

std::string FileVersionFinder::ExpandPlaceholder(const std::string& text)
{
    if (text.empty() || text[0] != '<')
        return text;
    const size_t close = text.find('>');
    if (close == std::string::npos)
        return text;
    const std::string token = text.substr(0, close + 1);
    KnownFolder folder;
    if (token == "<pf86>")
        folder = KnownFolder::ProgramFilesX86;
    else if (token == "<pf64>")
        folder = KnownFolder::ProgramFilesX64;
    else if (token == "<data>")
        folder = KnownFolder::ProgramData;
    else if (token == "<user>")
        folder = KnownFolder::Profile;
    else
        return text;
    std::string folderPath;
    if (!GetKnownFolderPath(folder, folderPath))
        return text;
    // The rest is appended as it stands, so it has to bring its own separator: with C:\ProgramData
    // as the folder, "<data>\App\a.exe" becomes "C:\ProgramData\App\a.exe".
    return folderPath + text.substr(close + 1);
}

FileVersionFinder::FileVersionFinder(const std::string& pathText) : path(PathFromUtf8(ExpandPlaceholder(pathText)))
{
}

bool FileVersionFinder::FindVersion(std::string& version, bool& found)
{
    boost::system::error_code error;
    const boost::filesystem::file_status status = boost::filesystem::status(path, error);
    // Settled before the version is read, so a file without a readable version still counts as
    // found although the method returns false.
    found = !error && boost::filesystem::exists(status);
    if (!found)
        return false;
    if (!ReadFileVersion(Utf8FromPath(path), version))
        return false;
    UM_LOG(local, info) << "FileVersion: Found version " << version << " for item " << Utf8FromPath(path);
    return true;
}

} // namespace UpdateManager
} // namespace Telvora
