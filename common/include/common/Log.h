#pragma once
// General log engine: messages filed under a category and a level, written
// when "log.conf" (in the data folder) enables that category at that level.
// Lines go through per-thread buffers to the standard output stream, which the
// configuration may redirect into a file.
//
//     CSingleton<CLog>::Instance()->Log("timing", 2, name, " : ", count, " ms");
#include <cstdint>
#include <map>
#include <sstream>
#include <string>

#include "common/LogBuffers.h"
#include "common/SafeFileBuffer.h"
#include "common/Singleton.h"

class CLog : public CSingleton<CLog>
{
public:
    static constexpr int kLevelCount = 7;
    static constexpr size_t kMaxLineBytes = 9999;

    CLog();
    ~CLog() override;

    // Writes one line when the category is enabled at `level` (0..6); the
    // message is the arguments inserted one after another into a stream.
    template <class... Parts>
    void Log(const std::string& category, int level, const Parts&... parts)
    {
        if (!IsEnabled(category, level))
            return;
        std::ostringstream message;
        (message << ... << parts);
        WriteLine(category, level, message.str());
    }

    bool IsEnabled(const std::string& category, int level) const;

    // Reads a configuration file and opens the output file it names. A file
    // that anybody but the user, the administrators or the system could have
    // written (or whose folder they can write) is not obeyed: a warning line,
    // and the defaults.
    void LoadConf(const std::string& path);
    // Takes the categories and the output file name from configuration text;
    // opens nothing.
    void ParseConf(std::istream& text);

    // "debug", "info", "notice", "warning", "error", "except", "assert".
    static const char* LevelName(int level);

private:
    void WriteLine(const std::string& category, int level, const std::string& message);
    void ParseLine(const std::string& line, bool& debugAll);
    std::string MakeTimeStamp() const;

    CLogBuffers buffers;
    std::map<std::string, int> categories;
    std::string outputFileName;
    // The output file, never written through a link at its name.
    Telvora::SafeFileBuffer outputFile;
    int64_t startTime = 0;
    std::streambuf* savedOutput = nullptr; // std::cout's buffer before the redirection
};
