#pragma once
// What an installer file is held to before it is accepted or run: its size,
// MD5 and SHA-256, and the one comparison of the values computed from the
// file with the expected ones.
#include <cstdint>
#include <string>

namespace Telvora {
namespace UpdateManager {

// An installer's size in bytes and its digests as hexadecimal digits. As the
// expected side of a comparison, a size of 0 or less and an empty digest name
// nothing, and that value is not compared.
struct InstallerDigests
{
    int64_t size = 0;
    std::string md5;
    std::string sha256;
};

// Which of the values the expected side names the computed side does not
// match.
struct DigestMismatch
{
    enum class Value
    {
        None,
        Size,
        Md5,
        Sha256,
    };

    bool size = false;
    bool md5 = false;
    bool sha256 = false;

    bool Any() const { return size || md5 || sha256; }
    // The first value that differs, in the order size, MD5, SHA-256; None when all match.
    Value First() const;
};

// Compares `computed` with what `expected` names: the size exactly (a
// computed size below 0, an unreadable file, never matches), each digest
// without regard to the case of its letters ("ABC..." is the same digest as
// "abc..."; ASCII only, whatever the process locale).
DigestMismatch CompareInstallerDigests(const InstallerDigests& computed, const InstallerDigests& expected);

} // namespace UpdateManager
} // namespace Telvora
