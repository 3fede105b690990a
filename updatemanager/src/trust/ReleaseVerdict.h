#pragma once
// What checking a signed release record found.
#include <cstddef>
#include <string>

#include "ReleaseCheck.h"

namespace Telvora {
namespace UpdateManager {

// The failed check (or Passed), a detail for the log, and for a passed record
// the position of the trusted key that signed it and where that key came from.
struct ReleaseVerdict
{
    ReleaseCheck check = ReleaseCheck::MissingSignature;
    std::string detail;
    size_t keyIndex = 0;
    // Whether that key is a release key of the keys document (keyIndex then
    // counts among those) rather than a configured one.
    bool listedKey = false;

    bool Passed() const { return check == ReleaseCheck::Passed; }
    // The check's name, then ": " and the detail when there is one. Never
    // holds key material.
    std::string Message() const;
};

} // namespace UpdateManager
} // namespace Telvora
