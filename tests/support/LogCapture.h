#pragma once
// Collects the update manager's log records while it exists, one line per
// record: channel label, "<severity>" and message, as in the log file but
// without the time stamp, e.g. "| install  |  <info> Start install thread".
#include <boost/log/sinks/sync_frontend.hpp>
#include <boost/log/sinks/text_ostream_backend.hpp>
#include <boost/shared_ptr.hpp>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace TestSupport {

class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::string Text() const;
    std::vector<std::string> Lines() const;
    // Number of records whose line contains `text`.
    std::size_t Count(const std::string& text) const;

private:
    using Sink = boost::log::sinks::synchronous_sink<boost::log::sinks::text_ostream_backend>;
    boost::shared_ptr<std::ostringstream> stream;
    boost::shared_ptr<Sink> sink;
};

} // namespace TestSupport
