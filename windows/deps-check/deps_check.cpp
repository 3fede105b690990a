// Exercises each third-party library of the Windows build once, so that a
// missing symbol, a wrong runtime or a library that fails to start shows up
// here rather than inside the application: an HTTP download over loopback
// with POCO Net, MD5 through POCO Foundation and OpenSSL (POCO Crypto), an
// SSL context (POCO NetSSL), Boost.Log and Boost.Filesystem, and JUCE's
// images through libpng, libjpeg-turbo and zlib. Prints one line per check
// and exits with the number of failed checks.
#include <Poco/Crypto/DigestEngine.h>
#include <Poco/MD5Engine.h>
#include <Poco/Net/Context.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/HTTPServer.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/Net.h>
#include <Poco/Net/SSLManager.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/StreamCopier.h>

#include <boost/filesystem.hpp>
#include <boost/log/trivial.hpp>

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Raised only by report and returned by main as the exit code. A plain int is enough, because the
// HTTP server's worker thread runs only BodyHandler, which never reports.
int failures = 0;

// The flush after each line matters: if a later check crashes the process, the results so far are
// already out.
void report(const std::string& name, bool ok, const std::string& detail = {}) {
  std::cout << (ok ? "ok   " : "FAIL ") << name << (detail.empty() ? "" : ": ") << detail
            << std::endl;
  if (!ok) ++failures;
}

// Turns an exception into one failed line, so the checks after it still run. A body that finishes
// must call report itself, since nothing is printed for it here. Poco::Exception comes first
// because it derives from std::exception and its displayText also carries the message.
void check(const std::string& name, const std::function<void()>& body) {
  try {
    body();
  } catch (const Poco::Exception& e) {
    report(name, false, e.displayText());
  } catch (const std::exception& e) {
    report(name, false, e.what());
  }
}

// Repeatable test data that runs through all byte values 0 to 250 and repeats every 251 bytes:
// index 35 gives 245, index 36 gives 252 % 251 = 1. As 251 is prime, a lost or doubled block of,
// say, 4096 bytes shifts the pattern and shows up in a comparison.
std::string body(std::size_t size) {
  std::string s(size, '\0');
  for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 7) % 251);
  return s;
}

std::string md5Poco(const std::string& data) {
  Poco::MD5Engine md5;
  md5.update(data);
  return Poco::DigestEngine::digestToHex(md5.digest());
}

// Asks OpenSSL for the algorithm by name at run time; an unknown name throws, which check reports
// as a failure. The hex form matches md5Poco's, so the two strings can be compared directly.
std::string md5OpenSsl(const std::string& data) {
  Poco::Crypto::DigestEngine md5("MD5");
  md5.update(data);
  return Poco::DigestEngine::digestToHex(md5.digest());
}

// Keeps a reference, not a copy: the string must outlive every request, which checkHttp ensures by
// declaring it before the server.
class BodyHandler : public Poco::Net::HTTPRequestHandler {
 public:
  explicit BodyHandler(const std::string& data) : data_(data) {}
  void handleRequest(Poco::Net::HTTPServerRequest&, Poco::Net::HTTPServerResponse& response) override {
    // Must be set before send(), which writes the headers. The length tells the client where the
    // body ends.
    response.setContentLength(static_cast<std::streamsize>(data_.size()));
    response.setContentType("application/octet-stream");
    response.send().write(data_.data(), static_cast<std::streamsize>(data_.size()));
  }

 private:
  const std::string& data_;
};

class BodyFactory : public Poco::Net::HTTPRequestHandlerFactory {
 public:
  explicit BodyFactory(const std::string& data) : data_(data) {}
  Poco::Net::HTTPRequestHandler* createRequestHandler(const Poco::Net::HTTPServerRequest&) override {
    // The server deletes the handler once the request is done.
    return new BodyHandler(data_);
  }

 private:
  const std::string& data_;
};

void checkDigests() {
  // RFC 1321's own example: both implementations must agree with it.
  const std::string text = "The quick brown fox jumps over the lazy dog";
  const std::string expected = "9e107d9d372bb6826bd81d3542a419d6";
  // The outer name is used only if the digest throws; otherwise the inner report prints the line,
  // with the computed digest as its detail.
  check("MD5 (POCO Foundation)", [&] { report("MD5 (POCO Foundation)", md5Poco(text) == expected, md5Poco(text)); });
  check("MD5 (OpenSSL)", [&] { report("MD5 (OpenSSL)", md5OpenSsl(text) == expected, md5OpenSsl(text)); });
}

void checkHttp() {
  check("HTTP over loopback", [] {
    const std::string data = body(1 << 20);
    // Port 0 lets the system pick a free port, read back below through socket.address().
    Poco::Net::ServerSocket socket(Poco::Net::SocketAddress("127.0.0.1", 0));
    auto* params = new Poco::Net::HTTPServerParams;
    params->setMaxThreads(1);
    params->setTimeout(Poco::Timespan(10, 0));
    // The server takes over both the factory and the parameters, so neither is deleted here.
    Poco::Net::HTTPServer server(new BodyFactory(data), socket, params);
    server.start();
    Poco::Net::HTTPClientSession session("127.0.0.1", socket.address().port());
    // A stalled transfer ends in a timeout exception, and so in a failed line, instead of hanging
    // the program.
    session.setTimeout(Poco::Timespan(10, 0));
    Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, "/installer.exe",
                                   Poco::Net::HTTPMessage::HTTP_1_1);
    session.sendRequest(request);
    Poco::Net::HTTPResponse response;
    std::istream& in = session.receiveResponse(response);
    std::string received;
    Poco::StreamCopier::copyToString(in, received);
    server.stop();
    std::ostringstream detail;
    detail << "status " << response.getStatus() << ", " << received.size() << " bytes, md5 "
           << md5OpenSsl(received);
    report("HTTP over loopback",
           response.getStatus() == Poco::Net::HTTPResponse::HTTP_OK && received == data &&
               md5OpenSsl(received) == md5Poco(data),
           detail.str());
  });
}

void checkSsl() {
  check("SSL context (NetSSL, OpenSSL)", [] {
    Poco::Net::initializeSSL();
    Poco::Net::Context::Ptr context =
        new Poco::Net::Context(Poco::Net::Context::TLS_CLIENT_USE, "", Poco::Net::Context::VERIFY_NONE);
    const bool ok = context->sslContext() != nullptr;
    // Drops the last reference, freeing the OpenSSL context before the library is shut down on the
    // next line.
    context = nullptr;
    Poco::Net::uninitializeSSL();
    report("SSL context (NetSSL, OpenSSL)", ok);
  });
}

void checkBoost() {
  check("Boost.Filesystem", [] {
    namespace fs = boost::filesystem;
    // Each % becomes a random hex digit, so runs side by side get separate folders.
    const fs::path dir = fs::temp_directory_path() / fs::unique_path("deps-check-%%%%-%%%%");
    fs::create_directories(dir);
    const fs::path file = dir / "data.bin";
    {
      // Binary mode, because text mode on Windows would expand the newline bytes in the data and
      // change the size. The enclosing block closes the file before it is measured and removed.
      std::ofstream out(file.string(), std::ios::binary);
      out << body(12345);
    }
    const auto size = fs::file_size(file);
    fs::remove_all(dir);
    std::ostringstream detail;
    detail << "current folder " << fs::current_path() << ", file size " << size;
    report("Boost.Filesystem", size == 12345 && !fs::exists(dir), detail.str());
  });
  check("Boost.Log", [] {
    BOOST_LOG_TRIVIAL(info) << "Boost.Log writes from a Windows program";
    // Passes if logging neither throws nor crashes; the text written is not examined.
    report("Boost.Log", true);
  });
}

juce::Image pattern() {
  juce::Image image(juce::Image::RGB, 64, 48, true);
  juce::Graphics g(image);
  g.fillAll(juce::Colour(0xff2060c0));
  g.setColour(juce::Colour(0xffe0a020));
  g.fillRect(32, 0, 32, 48);
  return image;
}

// Compares each channel separately and ignores alpha. With tolerance 12, a red of 32 accepts 20 to
// 44.
bool closeTo(juce::Colour a, juce::Colour b, int tolerance) {
  return std::abs(a.getRed() - b.getRed()) <= tolerance &&
         std::abs(a.getGreen() - b.getGreen()) <= tolerance &&
         std::abs(a.getBlue() - b.getBlue()) <= tolerance;
}

void checkImage(const std::string& name, juce::ImageFileFormat& format, int tolerance) {
  check(name, [&] {
    juce::MemoryOutputStream out;
    const bool written = format.writeImageToStream(pattern(), out);
    // false means the stream reads out's memory without copying it, so out must stay alive and
    // unchanged while decoding.
    juce::MemoryInputStream in(out.getData(), out.getDataSize(), false);
    const juce::Image back = format.decodeImage(in);
    // The sample points lie 24 pixels either side of the colour edge at x = 32, away from any blur
    // that lossy compression leaves there.
    const bool ok = written && back.isValid() && back.getWidth() == 64 && back.getHeight() == 48 &&
                    closeTo(back.getPixelAt(8, 24), juce::Colour(0xff2060c0), tolerance) &&
                    closeTo(back.getPixelAt(56, 24), juce::Colour(0xffe0a020), tolerance);
    report(name, ok, std::to_string(out.getDataSize()) + " bytes");
  });
}

void checkJuce() {
  juce::PNGImageFormat png;
  // PNG is lossless, so the colours must match exactly; JPEG below gets a margin of 12 per
  // channel.
  checkImage("JUCE PNG (libpng, zlib)", png, 0);
  juce::JPEGImageFormat jpeg;
  jpeg.setQuality(0.9f);
  checkImage("JUCE JPEG (libjpeg-turbo)", jpeg, 12);
  check("JUCE GZIP (zlib)", [] {
    const juce::String text = juce::String::repeatedString("update ", 1000);
    juce::MemoryOutputStream packed;
    {
      // The inner block matters: the compressor writes its remaining output when destroyed, so
      // packed is complete only after it.
      juce::GZIPCompressorOutputStream gzip(packed, 9);
      gzip.writeString(text);
    }
    juce::MemoryInputStream packedIn(packed.getData(), packed.getDataSize(), false);
    juce::GZIPDecompressorInputStream gunzip(packedIn);
    const juce::String back = gunzip.readString();
    // The text is 7 * 1000 = 7000 characters, so a size under 200 bytes shows that it really was
    // compressed.
    report("JUCE GZIP (zlib)", back == text && packed.getDataSize() < 200,
           std::to_string(packed.getDataSize()) + " bytes packed");
  });
  check("JUCE component", [] {
    juce::TextButton button("Retry");
    button.setBounds(0, 0, 80, 24);
    report("JUCE component", button.getWidth() == 80 && button.getButtonText() == "Retry");
  });
}

}  // namespace

// The checks run in sequence between network start and stop, since checkHttp needs sockets. An
// exit code of 0 means that no check failed.
int main() {
  // A static POCO does not start Winsock by itself.
  Poco::Net::initializeNetwork();
  checkDigests();
  checkHttp();
  checkSsl();
  checkBoost();
  checkJuce();
  Poco::Net::uninitializeNetwork();
  std::cout << (failures == 0 ? "all checks passed" : "some checks failed") << std::endl;
  return failures;
}
