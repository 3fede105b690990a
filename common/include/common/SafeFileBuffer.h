#pragma once
// An output stream buffer that appends to a SafeFile: a file written as a
// stream (the log engine's output file) without following a link at its name.
#include <array>
#include <streambuf>
#include <string>

#include "common/SafeFile.h"

namespace Telvora {

class SafeFileBuffer : public std::streambuf
{
public:
    SafeFileBuffer();
    ~SafeFileBuffer() override;
    SafeFileBuffer(const SafeFileBuffer&) = delete;
    SafeFileBuffer& operator=(const SafeFileBuffer&) = delete;

    // Opens `path` (created when missing) and empties it. False, with
    // Problem(), when it is not a file of ours or cannot be opened.
    bool OpenTruncated(const std::string& path);
    bool IsOpen() const { return file.IsOpen(); }
    const std::string& Problem() const { return file.Problem(); }
    void Close();

protected:
    int_type overflow(int_type c) override;
    int sync() override;

private:
    bool Flush();

    SafeFile file;
    std::array<char, 4096> buffer{};
};

} // namespace Telvora
