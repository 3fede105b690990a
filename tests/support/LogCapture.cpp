#include "support/LogCapture.h"

#include <boost/algorithm/string/trim.hpp>
#include <boost/log/attributes/value_extraction.hpp>
#include <boost/log/core.hpp>
#include <boost/log/sinks/basic_sink_backend.hpp>
#include <boost/log/sinks/sync_frontend.hpp>
#include <boost/make_shared.hpp>
#include <sstream>

namespace logging = boost::log;

namespace TestSupport {
namespace {

class CaptureBackend : public logging::sinks::basic_sink_backend<logging::sinks::synchronized_feeding>
{
public:
    explicit CaptureBackend(LogCapture& target) : capture(target) {}

    void consume(const logging::record_view& view)
    {
        LogRecord record;
        if (auto channel = logging::extract<std::string>("Channel", view))
            record.channel = boost::algorithm::trim_copy_if(*channel, boost::algorithm::is_any_of("| "));
        if (auto severity = logging::extract<logging::trivial::severity_level>("Severity", view))
            record.severity = *severity;
        if (auto message = logging::extract<std::string>("Message", view))
            record.message = *message;
        capture.Add(std::move(record));
    }

private:
    LogCapture& capture;
};

} // namespace

LogCapture::LogCapture()
{
    auto frontend = boost::make_shared<logging::sinks::synchronous_sink<CaptureBackend>>(
        boost::make_shared<CaptureBackend>(*this));
    sink = frontend;
    logging::core::get()->add_sink(sink);
}

LogCapture::~LogCapture() { logging::core::get()->remove_sink(sink); }

void LogCapture::Add(LogRecord record)
{
    std::lock_guard<std::mutex> lock(mutex);
    records.push_back(std::move(record));
}

std::vector<LogRecord> LogCapture::Records() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return records;
}

std::string LogCapture::Text() const
{
    std::ostringstream text;
    for (const LogRecord& record : Records())
        text << record.channel << " " << record.severity << " " << record.message << "\n";
    return text.str();
}

bool LogCapture::Has(const std::string& channel, logging::trivial::severity_level severity,
                     const std::string& message) const
{
    for (const LogRecord& record : Records()) {
        if (record.channel == channel && record.severity == severity && record.message == message)
            return true;
    }
    return false;
}

bool LogCapture::Contains(const std::string& part) const
{
    for (const LogRecord& record : Records()) {
        if (record.message.find(part) != std::string::npos)
            return true;
    }
    return false;
}

} // namespace TestSupport
