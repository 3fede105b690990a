/*
 * Formats log messages as padded text lines and decides by category and level which ones are
 * enabled. Construction starts the writer thread of buffers and then reads log.conf, which fills
 * the category table and may name a file to which std::cout is redirected. WriteLine only hands a
 * finished line to buffers, so the text normally reaches std::cout a little later. Destruction
 * undoes these steps.
 */
#include "common/Log.h"

#include "common/FileStream.h"
#include "common/KnownFolders.h"
#include "common/PrivateFolder.h"
#include "common/Text.h"
#include "common/WallClock.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ctime>
#include <iomanip>
#include <iostream>
#include <mutex>
#include <vector>

namespace {

// The position is the level number, so the order is also the ranking: "warning" is 3 and "error"
// is 4.
const char* const kLevelNames[CLog::kLevelCount] = {"debug", "info", "notice", "warning", "error", "except", "assert"};
const size_t kMaxConfLine = 255;

// Reads one line of at most kMaxConfLine characters; the rest of a longer
// line is skipped. Returns false at the end of the file.
bool ReadConfLine(std::istream& in, std::string& line)
{
    line.clear();
    // Tells an empty line, which returns true, from the end of the file. A last line without a
    // newline is still returned, and the call after it returns false.
    bool any = false;
    for (int c = in.get(); c != std::char_traits<char>::eof(); c = in.get()) {
        any = true;
        if (c == '\n')
            return true;
        if (line.size() < kMaxConfLine)
            line.push_back(static_cast<char>(c));
    }
    return any;
}

// The comparison is case-sensitive. An unknown name is reported and counts as 4, "error", so a
// misspelt level lets through errors and above only.
int LevelNumber(const std::string& name)
{
    for (int level = 0; level < CLog::kLevelCount; ++level) {
        if (name == kLevelNames[level])
            return level;
    }
    std::cout << "Log level " << name << " not existing." << "\n";
    return 4;
}

} // namespace

const char* CLog::LevelName(int level)
{
    return level >= 0 && level < kLevelCount ? kLevelNames[level] : "";
}

CLog::CLog()
{
    std::cout.clear();
    std::cout << "#### Log engine initialization." << std::endl;
    // Has to be set before LoadConf, which may build the output file's name from it; the elapsed
    // times in the lines count from it as well.
    startTime = Telvora::WallClock100ns();
    buffers.StartThread();
    LoadConf(Telvora::DataFolder() + "log.conf");

    // An engine still alive when the process ends is destroyed then, so that
    // its pending lines reach the output and std::cout gets its buffer back.
    static std::once_flag atExit;
    // call_once keeps an engine that is created again from registering the handler a second time.
    std::call_once(atExit, [] { std::atexit([] { CSingleton<CLog>::Destroy(); }); });
}

CLog::~CLog()
{
    // The thread writes through std::cout into outputFile, so it must have ended before the buffer
    // is swapped and the file closed.
    buffers.StopThread();
    std::cout << "#### Log engine destruction." << std::endl;
    // Null means that no redirection took place and there is nothing to restore.
    if (savedOutput != nullptr)
        buffers.RedirectOutput(savedOutput);
    outputFile.Close();
}

bool CLog::IsEnabled(const std::string& category, int level) const
{
    // Levels outside 0..6 have no name and are never written.
    if (level < 0 || level >= kLevelCount)
        return false;
    auto found = categories.find(category);
    // A category that the configuration does not name is disabled at every level. One set to
    // "warning" has the threshold 3, so "error" (4) passes and "info" (1) does not.
    return found != categories.end() && level >= found->second;
}

// level must be within 0..6, as it indexes the name table directly. The category's threshold is
// not tested here, so IsEnabled has to be asked first.
void CLog::WriteLine(const std::string& category, int level, const std::string& message)
{
    // The clock counts in steps of 100 ns, and 10000 of them make a millisecond.
    const int64_t elapsedMs = (Telvora::WallClock100ns() - startTime) / 10000;
    std::ostringstream line;
    line << std::left << "[LOG] " << std::setw(6) << elapsedMs << " | " << std::setw(5) << Telvora::CurrentThreadId()
         << " | " << std::setw(15) << category << " | " << std::setw(6) << kLevelNames[level] << " | " << message
         << "\n";
    const std::string text = line.str();
    buffers.Write(text.data(), std::min(text.size(), kMaxLineBytes));
}

void CLog::ParseLine(const std::string& rawLine, bool& debugAll)
{
    // In a file with Windows line ends the carriage return is still there and must not become part
    // of the value.
    std::string line = rawLine.substr(0, rawLine.find('\r'));
    if (line.find_first_not_of(" \t") == std::string::npos)
        return;
    if (line.compare(0, 2, "//") == 0)
        return;
    const std::vector<std::string> tokens = Telvora::SplitTokens(line, " \t");
    // Exactly a key and a value are expected, so a value cannot contain spaces or tabs.
    if (tokens.size() != 2) {
        std::cout << "## WARNING : this line is ignored as not well-formed " << line << std::endl;
        return;
    }
    const std::string& key = tokens[0];
    const std::string& value = tokens[1];
    if (key == "OutputFile") {
        std::cout << "## OutputFile : " << value << std::endl;
        outputFileName = value;
    } else if (key == "DebugAllFlag") {
        std::cout << "## DebugAllFlag : " << value << std::endl;
        debugAll = std::atoi(value.c_str()) > 0;
    } else {
        std::cout << "## Category : " << std::setw(12) << key << " level : " << value << std::endl;
        // Levels are settled line by line, so DebugAllFlag affects only the categories that follow
        // it. While it is on, the given level is not looked up and a wrong name goes unreported.
        const int level = debugAll ? 0 : LevelNumber(value);
        categories.emplace(key, level); // the first line of a category stays in force
    }
}

void CLog::ParseConf(std::istream& text)
{
    categories.clear();
    // Lives for one parse only, so the flag does not carry over to the next configuration.
    bool debugAll = false;
    std::string line;
    while (ReadConfLine(text, line))
        ParseLine(line, debugAll);
}

void CLog::LoadConf(const std::string& path)
{
    categories.clear();
    if (path.empty()) {
        std::cout << "#### Log conf file empty." << std::endl;
    } else {
        std::cout << std::left;
        std::cout << "## Config File : " << path << std::endl;
        std::ifstream file;
        Telvora::OpenInputFile(file, path, std::ios::binary);
        const size_t slash = path.find_last_of("/\\");
        // Keeping at least one character gives "/" as the folder of "/log.conf" instead of an
        // empty text; a bare file name gives ".".
        const std::string folder = slash == std::string::npos ? "." : path.substr(0, std::max<size_t>(slash, 1));
        std::string problem;
        // The folder is checked along with the file, because whoever can change the folder can put
        // another file in its place.
        if (file.is_open() && (!Telvora::OnlyTrustedCanChange(folder, problem) ||
                               !Telvora::OnlyTrustedCanChange(path, problem))) {
            std::cout << "## WARNING : " << path << " is ignored: " << problem << std::endl;
        } else if (file.is_open()) {
            std::cout << "###################### " << std::endl;
            std::cout << "## Log Conf parsing ## " << std::endl;
            std::cout << "###################### " << std::endl;
            ParseConf(file);
            std::cout << "###################### " << std::endl;
        } else {
            std::cout << "Conf file " << path << " not found." << std::endl;
        }
    }

    if (!outputFileName.empty()) {
        // A bare name goes to the desktop with a time stamp, so "run" becomes "run_" followed by
        // the stamp. A name containing a slash is used as it is.
        if (outputFileName.find_first_of("/\\") == std::string::npos) {
            std::string desktop;
            Telvora::GetKnownFolderPath(Telvora::KnownFolder::Desktop, desktop);
            outputFileName = desktop + "/" + outputFileName + "_" + MakeTimeStamp();
        }
        std::cout << "## Final Output File : " << outputFileName << std::endl;
    }

    if (!outputFileName.empty() && outputFile.OpenTruncated(outputFileName)) {
        std::streambuf* previous = buffers.RedirectOutput(&outputFile);
        // Only the first redirection is remembered. After a second load the previous buffer would
        // be outputFile itself, and restoring that would leave std::cout on a closed file.
        if (savedOutput == nullptr)
            savedOutput = previous;
        std::cout << "#### Stdout redirected to file " << outputFileName << std::endl;
    } else {
        std::cout << "#### Output file not open (" << outputFileName << ")" << std::endl;
    }
}

// The start time as ctime text ("Wed Jun  3 21:49:08 1993"), rearranged into
// a file-name friendly stamp with the year first: "1993_Jun__3_21-49-08".
std::string CLog::MakeTimeStamp() const
{
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t seconds = static_cast<std::time_t>(startTime / 10000000);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &seconds);
#else
    localtime_r(&seconds, &local);
#endif
    char text[64];
    // The day is padded to three places, so "Jun  3" has two spaces and later two underscores. The
    // remainders keep the indexes within the name tables.
    std::snprintf(text, sizeof(text), "%.3s %.3s%3d %.2d:%.2d:%.2d %d\n", days[local.tm_wday % 7],
                  months[local.tm_mon % 12], local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  1900 + local.tm_year);
    std::string stamp;
    for (const char* p = text; *p != '\0' && *p != '\n'; ++p)
        stamp.push_back(*p == ' ' ? '_' : *p == ':' ? '-' : *p);
    const size_t first = stamp.find('_');
    const size_t last = stamp.rfind('_');
    if (first == std::string::npos || last <= first)
        return stamp;
    // From "Thu_Jun__3_21-49-08_1993" the text after the last underscore, "1993", goes first and
    // "_Jun__3_21-49-08" follows; the weekday before the first underscore is dropped.
    return stamp.substr(last + 1) + stamp.substr(first, last - first);
}
