#include "support/LogCapture.h"

#include <boost/core/null_deleter.hpp>
#include <boost/log/core.hpp>
#include <boost/log/expressions.hpp>
#include <boost/log/trivial.hpp>

namespace TestSupport {

namespace logging = boost::log;
namespace expr = boost::log::expressions;

LogCapture::LogCapture()
    : stream(boost::make_shared<std::ostringstream>())
    , sink(boost::make_shared<Sink>())
{
    sink->locked_backend()->add_stream(stream);
    sink->locked_backend()->auto_flush(true);
    sink->set_formatter(expr::stream << expr::attr<std::string>("Channel") << " <"
                                     << expr::attr<logging::trivial::severity_level>("Severity") << "> "
                                     << expr::smessage);
    logging::core::get()->add_sink(sink);
}

LogCapture::~LogCapture()
{
    logging::core::get()->remove_sink(sink);
}

std::string LogCapture::Text() const
{
    // The backend lock keeps writers out while the text is copied.
    auto backend = sink->locked_backend();
    return stream->str();
}

std::vector<std::string> LogCapture::Lines() const
{
    std::vector<std::string> lines;
    std::istringstream text(Text());
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    return lines;
}

std::size_t LogCapture::Count(const std::string& text) const
{
    std::size_t count = 0;
    for (const std::string& line : Lines())
        if (line.find(text) != std::string::npos)
            ++count;
    return count;
}

} // namespace TestSupport
