/*
 * Turns the requested values into the text of one registry export file, writes it to the given
 * folder and points the library at it. The setting belongs to the library rather than to the
 * object, so a second object alive at the same time would replace the first one's file.
 */
#include "support/TestRegistry.h"

#include "common/Registry.h"
#include "support/TempDir.h"

namespace TestSupport {
namespace {

// Puts a backslash before each backslash and quote, so C:\App is written as C:\\App.
std::string Escaped(const std::string& text)
{
    std::string escaped;
    for (const char c : text) {
        if (c == '\\' || c == '"')
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

// The text as regedit writes an expandable string: its UTF-16LE bytes and the
// terminating NUL, in hexadecimal (ASCII text only, as the tests use).
std::string ExpandableHex(const std::string& text)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex = "hex(2):";
    // "A" is 0x41 and gives "41,00,"; with the terminator the result is "hex(2):41,00,00,00".
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        hex += std::string{digits[byte >> 4], digits[byte & 15]} + ",00,";
    }
    return hex + "00,00";
}

} // namespace

// Defined, though empty, because unique_ptr needs the complete type where the destructor is
// compiled.
struct ScopedRegistry::Written
{
};

ScopedRegistry::ScopedRegistry(const boost::filesystem::path& folder, const std::vector<RegistryValue>& values)
{
    std::string file = "Windows Registry Editor Version 5.00\n";
    std::string key;
    for (const RegistryValue& value : values) {
        // Neighbouring values with the same key share one header line.
        if (value.key != key) {
            key = value.key;
            file += "\n[" + key + "]\n";
        }
        file += "\"" + Escaped(value.name) + "\"=" +
                (value.expandable ? ExpandableHex(value.text) : "\"" + Escaped(value.text) + "\"") + "\n";
    }
    const boost::filesystem::path path = folder / "registry.reg";
    WriteFile(path, file);
    Telvora::SetRegistryFile(path.string());
}

ScopedRegistry::~ScopedRegistry() { Telvora::SetRegistryFile(""); }

} // namespace TestSupport
