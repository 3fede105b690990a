/*
 * Registers a sink with the Boost.Log core; its backend turns each record view into a LogRecord
 * and hands it to Add(), on the thread that logs. The queries start from Records(), which copies
 * the list under the mutex, so they can run while other threads go on logging. Each query
 * therefore sees the records as they were at its start.
 */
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
    explicit CaptureBackend(LogCapture& target) : capture(&target) {}

    // Runs under the sink's lock. An attribute that is absent or of another type leaves the
    // record's default in place.
    void consume(const logging::record_view& view)
    {
        if (!capture)
            return;
        LogRecord record;
        if (auto channel = logging::extract<std::string>("Channel", view)) {
            record.label = *channel;
            // Strips bars and spaces from both ends only: "| app  |" becomes "app", while label
            // keeps the frame.
            record.channel = boost::algorithm::trim_copy_if(*channel, boost::algorithm::is_any_of("| "));
        }
        if (auto severity = logging::extract<logging::trivial::severity_level>("Severity", view))
            record.severity = *severity;
        if (auto message = logging::extract<std::string>("Message", view))
            record.message = *message;
        capture->Add(std::move(record));
    }

    // Call only with the sink's lock held, as consume() reads the pointer without a lock of its
    // own.
    void Detach() { capture = nullptr; }

private:
    // Not owned; null once the capture is being destroyed.
    LogCapture* capture;
};

using CaptureSink = logging::sinks::synchronous_sink<CaptureBackend>;

} // namespace

LogCapture::LogCapture()
{
    auto frontend = boost::make_shared<CaptureSink>(boost::make_shared<CaptureBackend>(*this));
    sink = frontend;
    // Records can arrive from here on, even before the constructor returns; the mutex and the list
    // are already initialised.
    logging::core::get()->add_sink(sink);
}

LogCapture::~LogCapture()
{
    logging::core::get()->remove_sink(sink);
    // A record that another thread opened before the removal is still fed to the
    // sink afterwards. Every feed holds the sink's lock: cut the backend off from
    // this object under it, so that no feed reaches it once it is gone.
    boost::static_pointer_cast<CaptureSink>(sink)->locked_backend()->Detach();
}

void LogCapture::Add(LogRecord record)
{
    std::lock_guard<std::mutex> lock(mutex);
    records.push_back(std::move(record));
}

std::vector<LogRecord> LogCapture::Records() const
{
    // The copy is made before the lock is released, so callers never iterate over a list that
    // Add() is growing.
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

std::vector<std::string> LogCapture::Lines() const
{
    std::vector<std::string> lines;
    for (const LogRecord& record : Records()) {
        std::ostringstream line;
        // Uses the label with its frame, unlike Text(), which prints the trimmed channel name.
        line << record.label << " <" << record.severity << "> " << record.message;
        lines.push_back(line.str());
    }
    return lines;
}

// Searches whole lines, so the part may also match the label or severity. A line that holds it
// twice counts once.
std::size_t LogCapture::Count(const std::string& part) const
{
    std::size_t count = 0;
    for (const std::string& line : Lines())
        count += line.find(part) != std::string::npos ? 1 : 0;
    return count;
}

} // namespace TestSupport
