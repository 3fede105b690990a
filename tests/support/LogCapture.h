#pragma once
// Captures the channel log's records while it exists, for tests that check what
// was logged. Adds its own Boost.Log sink (all severities) and removes it again.
#include <boost/log/sinks/sink.hpp>
#include <boost/log/trivial.hpp>
#include <boost/shared_ptr.hpp>
#include <mutex>
#include <string>
#include <vector>

namespace TestSupport {

struct LogRecord
{
    std::string channel;  // the channel's name without its frame: "internet", "resource", "app"...
    boost::log::trivial::severity_level severity = boost::log::trivial::info;
    std::string message;
};

class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogRecord> Records() const;
    // Every record as "<channel> <severity> <message>", one after the other.
    std::string Text() const;
    // Whether some record has this channel and severity and exactly this message.
    bool Has(const std::string& channel, boost::log::trivial::severity_level severity, const std::string& message) const;
    // Whether some record's message contains `part` (on any channel).
    bool Contains(const std::string& part) const;

    // Called by the sink.
    void Add(LogRecord record);

private:
    mutable std::mutex mutex;
    std::vector<LogRecord> records;
    boost::shared_ptr<boost::log::sinks::sink> sink;
};

} // namespace TestSupport
