#pragma once
// Builds small PE files in memory for the version reader's tests: a DOS
// header, PE32 or PE32+ headers and one ".rsrc" section whose resource
// directory leads to a VS_VERSIONINFO block.
#include <cstdint>
#include <string>

namespace TestSupport {

struct PeFixtureOptions
{
    bool pe32plus = false;
    uint32_t fileVersionMS = 0x00010002; // 1.2
    uint32_t fileVersionLS = 0x00030004; // 3.4
    uint32_t resourceType = 16;          // RT_VERSION; another type means "no version resource"
    uint32_t signature = 0xFEEF04BD;
};

std::string BuildPeFile(const PeFixtureOptions& options = {});

} // namespace TestSupport
