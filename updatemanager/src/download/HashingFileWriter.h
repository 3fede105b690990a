#pragma once
// An output stream buffer that appends to an open file and computes the MD5 and
// SHA-256 digests of the whole file as the bytes go out, so that a download need
// not read the file back to verify it. Bytes are collected and written in large
// blocks; a full block is hashed on threads of their own while the next one
// fills. The block being filled is also lent out as a BodyBuffer, so that the
// HTTP client receives into it directly.
#include <cstdint>
#include <streambuf>
#include <string>
#include <vector>

#include "common/SafeFile.h"
#include "download/BlockHasher.h"
#include "http/BodyBuffer.h"

namespace Telvora {
namespace UpdateManager {

class HashingFileWriter : public std::streambuf, public BodyBuffer
{
public:
    HashingFileWriter();
    ~HashingFileWriter() override;
    HashingFileWriter(const HashingFileWriter&) = delete;
    HashingFileWriter& operator=(const HashingFileWriter&) = delete;

    // Appends to `file` (which must stay open until Close) after hashing the
    // `presentSize` bytes it already holds. False when the file is not open or
    // its present bytes cannot be read; writes are then lost.
    bool Open(SafeFile& file, int64_t presentSize);
    // Writes what is still buffered; true when every byte since Open reached
    // the file. The file itself stays open.
    bool Close();
    // Size of the file including buffered bytes: the stream's put position.
    int64_t Position() const override;
    // False once a write failed or the writer was closed: nothing more is taken.
    bool Good() const { return ok && !closed; }
    // The rest of the block being filled, written out first when it is full.
    char* Space(std::size_t& size) override;
    void Commit(std::size_t count) override;
    // MD5 of every byte of the file, as 32 lower-case hexadecimal digits; empty
    // unless the file was opened, written and closed without an error.
    std::string Digest();
    // SHA-256 of the same bytes, 64 lower-case hexadecimal digits; empty when Digest is.
    std::string Sha256Digest();

protected:
    int_type overflow(int_type ch) override;
    int sync() override;
    pos_type seekoff(off_type offset, std::ios_base::seekdir direction, std::ios_base::openmode which) override;

private:
    bool FlushBuffer();

    SafeFile* file = nullptr;
    std::vector<char> buffer; // the put area
    std::vector<char> spare;  // the previous block, possibly still being hashed
    // After the buffers: it is joined before they go away.
    BlockHasher hasher;
    int64_t flushed = 0; // bytes of the file that are no longer in the buffer
    bool ok = false;
    bool closed = false;
};

} // namespace UpdateManager
} // namespace Telvora
