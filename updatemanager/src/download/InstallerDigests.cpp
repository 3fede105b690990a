/*
 * Compares a file's computed size and digests with the expected ones, recording each mismatch
 * separately.
 */
#include "download/InstallerDigests.h"

#include "common/Text.h"

namespace Telvora {
namespace UpdateManager {

DigestMismatch::Value DigestMismatch::First() const
{
    if (size)
        return Value::Size;
    if (md5)
        return Value::Md5;
    if (sha256)
        return Value::Sha256;
    return Value::None;
}

DigestMismatch CompareInstallerDigests(const InstallerDigests& computed, const InstallerDigests& expected)
{
    DigestMismatch mismatch;
    // With 500 expected, both 499 and -1 mismatch.
    mismatch.size = expected.size > 0 && computed.size != expected.size;
    // A named digest also mismatches when the computed one is empty.
    mismatch.md5 = !expected.md5.empty() && !EqualsNoCase(computed.md5, expected.md5);
    mismatch.sha256 = !expected.sha256.empty() && !EqualsNoCase(computed.sha256, expected.sha256);
    return mismatch;
}

} // namespace UpdateManager
} // namespace Telvora
