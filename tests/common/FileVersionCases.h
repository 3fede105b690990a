#pragma once
// Version-resource cases read on both platforms from the fixtures built by
// cmake/PeFixtures.cmake: the Windows build through GetFileVersionInfoW, the
// POSIX build through the portable PE reader. Both must agree.
namespace TestCases {

struct FileVersionCase
{
    const char* fixture; // name inside the fixture folder
    bool read;
    const char* version; // expected text when read
};

inline const FileVersionCase kFileVersionCases[] = {
    {"version_1_2_3_4.exe", true, "1.2.3.4"},
    // Only the low 8 bits of the first two fields count: 256.300 reads 0.44.
    {"version_256_300_1_7.exe", true, "0.44.1.7"},
    {"no_version.exe", false, ""},
    {"folder", false, ""},
    {"missing.exe", false, ""},
};

} // namespace TestCases
