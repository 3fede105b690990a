/*
 * Builds the retry policy for opening: a negative sharingWait keeps the default limit, zero
 * replaces it.
 */
#include "common/SafeFile.h"

namespace Telvora {

SharingRetryPolicy SafeFile::SharingPolicy() const
{
    SharingRetryPolicy policy = DefaultSharingRetryPolicy();
    if (sharingWait.count() >= 0)
        policy.limit = sharingWait;
    return policy;
}

} // namespace Telvora
