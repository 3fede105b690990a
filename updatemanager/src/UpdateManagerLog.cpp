#include "UpdateManagerLog.h"

#include <iostream>

#include "common/PathText.h"
#include "common/ControlCharacters.h"
#include "common/KnownFolders.h"

#include <boost/filesystem/operations.hpp>
#include <boost/log/attributes/value_extraction.hpp>
#include <boost/log/core.hpp>
#include <boost/log/expressions.hpp>
#include <boost/log/expressions/formatters/wrap_formatter.hpp>
#include <boost/log/keywords/channel.hpp>
#include <boost/log/sinks/text_file_backend.hpp>
#include <boost/log/utility/exception_handler.hpp>
#include <boost/log/utility/setup/common_attributes.hpp>
#include <boost/log/utility/setup/file.hpp>
#include <boost/log/support/date_time.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <mutex>

namespace Telvora {
namespace UpdateManager {

namespace logging = boost::log;
namespace keywords = boost::log::keywords;
namespace sinks = boost::log::sinks;

// Labels are exactly 13 characters: "| " + name padded to 8 + " | ".
#define UM_DEFINE_CHANNEL(tag, label)                                                                  \
    BOOST_LOG_INLINE_GLOBAL_LOGGER_CTOR_ARGS(tag##Logger, ChannelLogger, (keywords::channel = label))  \
    template <> ChannelLogger& ChannelLog<tag>()                                                       \
    {                                                                                                  \
        /* The first use may come from two threads at once; a local static */                        \
        /* makes it wait for one initialisation, visibly to race checkers. */                          \
        static ChannelLogger& logger = tag##Logger::get();                                             \
        return logger;                                                                                 \
    }

UM_DEFINE_CHANNEL(internet, "| internet | ")
UM_DEFINE_CHANNEL(resources, "| resource | ")
UM_DEFINE_CHANNEL(local, "| local    | ")
UM_DEFINE_CHANNEL(app, "| app      | ")
UM_DEFINE_CHANNEL(download, "| download | ")
UM_DEFINE_CHANNEL(install, "| install  | ")

#undef UM_DEFINE_CHANNEL

boost::filesystem::path GetLogFolder()
{
    std::string profile;
    if (!GetKnownFolderPath(KnownFolder::Profile, profile))
        return {};
    return PathFromUtf8(profile) / "updatemanager" / "logs";
}

namespace {

// The message as one line of the file: a record's text may hold a server's
// names, versions and URLs, and none of them may start a line that looks like
// another record or send escape sequences to whoever views the file. The
// records keep their text for every other sink; the few messages with line
// breaks of their own (the debug dumps of URIs and responses) stay below the
// file's level, and the scanner's parse error, made before the file exists,
// would read "\n" here.
void WriteMessage(const logging::record_view& record, logging::formatting_ostream& stream)
{
    if (const auto message = logging::extract<std::string>("Message", record))
        stream << EscapeControlCharacters(*message);
}

void AddFileSink(const boost::filesystem::path& folder)
{
    const boost::filesystem::path pattern = folder / "updatemanager_%N.log";

    auto sink = logging::add_file_log(
        keywords::file_name = pattern,
        keywords::open_mode = std::ios_base::out | std::ios_base::app,
        keywords::rotation_size = 2097152,
        keywords::time_based_rotation = sinks::file::rotation_at_time_point(0, 0, 0),
        keywords::target = folder,
        keywords::max_size = 262144,
        // Each record reaches the file when it is made: the last records before
        // a crash are the ones that explain it.
        keywords::auto_flush = true,
        keywords::filter = logging::expressions::attr<logging::trivial::severity_level>("Severity") >=
                           logging::trivial::info,
        // "[%TimeStamp%]: %Channel% <%Severity%> %Message%", written as an
        // expression: the format-string parser would pull Boost.Regex and ICU
        // (some 2 MiB of resident memory) into every process for this one line.
        keywords::format = logging::expressions::stream
                           << "[" << logging::expressions::format_date_time<boost::posix_time::ptime>(
                                         "TimeStamp", "%Y-%m-%d %H:%M:%S.%f")
                           << "]: " << logging::expressions::attr<std::string>("Channel") << " <"
                           << logging::expressions::attr<logging::trivial::severity_level>("Severity")
                           << "> " << logging::expressions::wrap_formatter(&WriteMessage));
    // A log file that cannot be written (folder not writable, disk full) loses
    // its records; it must never make the code that logs fail.
    sink->set_exception_handler(logging::make_exception_suppressor());

    logging::add_common_attributes();
}

} // namespace

void InitUpdateManagerLog()
{
    const boost::filesystem::path folder = GetLogFolder();
    boost::system::error_code error;
    boost::filesystem::create_directories(folder, error);
    if (error) {
        // The update works without its log file; say where it is missing.
        std::cerr << "Cannot create the log folder " << Utf8FromPath(folder) << " (" << error.message()
                  << "): the update manager log is not written" << std::endl;
    } else {
        // One file sink per process: a second update manager in the same process
        // (a tool driving several in turn) writes to the same file instead of
        // adding a sink that would duplicate every record and keep a file open.
        static std::once_flag sinkAdded;
        try {
            std::call_once(sinkAdded, AddFileSink, folder);
        } catch (const std::exception& failure) {
            std::cerr << "Cannot log to " << Utf8FromPath(folder) << " (" << failure.what()
                      << "): the update manager log is not written" << std::endl;
        }
    }

    UM_LOG(app, info) << "======================================";
    UM_LOG(app, info) << "=     UPDATE MANAGER LOG INIT        =";
    UM_LOG(app, info) << "Current directory: " << QuotedPath(boost::filesystem::current_path());
}

} // namespace UpdateManager
} // namespace Telvora
