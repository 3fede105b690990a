#include "CliOutput.h"

#include <boost/log/core.hpp>
#include <boost/log/sinks/sync_frontend.hpp>
#include <boost/log/sinks/text_ostream_backend.hpp>
#include <boost/make_shared.hpp>
#include <cstdlib>
#include <iostream>
#include <streambuf>

#include "common/ControlCharacters.h"

namespace Telvora {
namespace Cli {
namespace {

// Accepts and drops every character.
class DiscardBuffer : public std::streambuf
{
protected:
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

DiscardBuffer discard;
std::ostream output(std::cout.rdbuf());

// std::cout is flushed once more when the program ends, after this file's static
// objects are gone: give it its own buffer back before that.
void RestoreStandardOutput()
{
    std::cout.rdbuf(output.rdbuf());
}

} // namespace

void ReserveStandardOutput()
{
    // The general log engine writes its console lines through std::cout.
    output.rdbuf(std::cout.rdbuf());
    std::cout.rdbuf(&discard);
    std::atexit(RestoreStandardOutput);
    // Boost.Log prints to the console while no sink exists, which is the case
    // until the update manager adds its file sink: a sink that lets nothing
    // through ends that.
    using Sink = boost::log::sinks::synchronous_sink<boost::log::sinks::text_ostream_backend>;
    auto sink = boost::make_shared<Sink>();
    sink->set_filter([](const boost::log::attribute_value_set&) { return false; });
    boost::log::core::get()->add_sink(sink);
}

std::ostream& Out() { return output; }

std::string Shown(const std::string& text) { return EscapeControlCharacters(text); }

} // namespace Cli
} // namespace Telvora
