/*
 * Collects bytes in a put area, appends each block to the file and hands the same block to the
 * hasher. Open comes first, because it feeds the hasher the bytes already on disk; Close flushes
 * the rest, and the digests stay empty until then. Stream writes and the Space and Commit pair
 * fill the same put area, so both end up in the same file and digests.
 */
#include "download/HashingFileWriter.h"

#include <algorithm>

namespace Telvora {
namespace UpdateManager {

namespace {
// Large enough to keep system calls rare, small enough to keep memory flat.
const std::size_t kBufferSize = 256 * 1024;
const std::size_t kHashReadBlock = 8192;
} // namespace

HashingFileWriter::HashingFileWriter()
    : buffer(kBufferSize), spare(kBufferSize)
{
    setp(buffer.data(), buffer.data() + buffer.size());
}

HashingFileWriter::~HashingFileWriter()
{
    Close();
}

bool HashingFileWriter::Open(SafeFile& target, int64_t presentSize)
{
    ok = target.IsOpen();
    if (!ok)
        return false;
    file = &target;
    char block[kHashReadBlock];
    int64_t offset = 0;
    while (offset < presentSize) {
        const int64_t n = file->ReadAt(offset, block, std::min<int64_t>(presentSize - offset, kHashReadBlock));
        if (n <= 0)
            break;
        hasher.Submit(block, static_cast<std::size_t>(n));
        hasher.Wait(); // `block` is reused
        offset += n;
    }
    // A file shorter than presentSize ends the loop early and is refused, since its digest would
    // miss bytes.
    ok = offset == presentSize;
    flushed = presentSize;
    return ok;
}

bool HashingFileWriter::Close()
{
    if (closed)
        return ok;
    // Set before the flush so that a second Close, such as the destructor's, only repeats the
    // result.
    closed = true;
    FlushBuffer();
    file = nullptr;
    return ok;
}

int64_t HashingFileWriter::Position() const
{
    // With 262144 bytes flushed and 100 buffered, the position is 262244.
    return flushed + (pptr() - pbase());
}

std::string HashingFileWriter::Digest()
{
    if (!closed || !ok)
        return {};
    return hasher.HexDigest();
}

std::string HashingFileWriter::Sha256Digest()
{
    if (!closed || !ok)
        return {};
    return hasher.Sha256HexDigest();
}

char* HashingFileWriter::Space(std::size_t& size)
{
    size = 0;
    if (closed || !ok || (pptr() == epptr() && !FlushBuffer()))
        return nullptr;
    size = static_cast<std::size_t>(epptr() - pptr());
    return pptr();
}

void HashingFileWriter::Commit(std::size_t count)
{
    // Clamped to the room left, so the put pointer cannot pass the end of the buffer.
    pbump(static_cast<int>(std::min<std::size_t>(count, static_cast<std::size_t>(epptr() - pptr()))));
}

bool HashingFileWriter::FlushBuffer()
{
    const std::streamsize count = pptr() - pbase();
    if (count > 0) {
        // A failed append clears ok for good; the block is still hashed and counted, but Digest
        // then returns nothing.
        if (file == nullptr || !file->Append(pbase(), count))
            ok = false;
        // Waits for the previous block (in `spare`) before handing this one over,
        // so the swapped-in put area is free.
        hasher.Submit(pbase(), static_cast<std::size_t>(count));
        flushed += count;
        // Swapping vectors moves no bytes, so the pointer given to the hasher stays valid in
        // `spare`.
        buffer.swap(spare);
        setp(buffer.data(), buffer.data() + buffer.size());
    }
    return ok;
}

HashingFileWriter::int_type HashingFileWriter::overflow(int_type ch)
{
    if (closed || !FlushBuffer())
        return traits_type::eof();
    if (!traits_type::eq_int_type(ch, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(ch);
        pbump(1);
    }
    // Turns an eof argument, which asks only for a flush, into a value that means success.
    return traits_type::not_eof(ch);
}

int HashingFileWriter::sync()
{
    return FlushBuffer() ? 0 : -1;
}

HashingFileWriter::pos_type HashingFileWriter::seekoff(off_type offset, std::ios_base::seekdir direction,
                                                       std::ios_base::openmode which)
{
    // Only the position can be asked for: an appended file is never sought.
    if (offset != 0 || direction != std::ios_base::cur || !(which & std::ios_base::out))
        return pos_type(off_type(-1));
    return pos_type(static_cast<off_type>(Position()));
}

} // namespace UpdateManager
} // namespace Telvora
