/*
 * Collects stream output in memory and appends it to a SafeFile when the buffer fills, on sync and
 * on close.
 */
#include "common/SafeFileBuffer.h"

namespace Telvora {

SafeFileBuffer::SafeFileBuffer() { setp(buffer.data(), buffer.data() + buffer.size()); }

SafeFileBuffer::~SafeFileBuffer() { Close(); }

bool SafeFileBuffer::OpenTruncated(const std::string& path)
{
    Close();
    if (file.Open(path, SafeFile::Access::ReadWriteCreate) != SafeOpenResult::Opened)
        return false;
    // Emptied only once Open has accepted the file, so a refused one keeps its content.
    if (!file.Truncate(0)) {
        file.Close();
        return false;
    }
    return true;
}

void SafeFileBuffer::Close()
{
    Flush();
    file.Close();
}

bool SafeFileBuffer::Flush()
{
    const auto size = static_cast<int64_t>(pptr() - pbase());
    const bool written = size == 0 || (file.IsOpen() && file.Append(pbase(), size));
    // Reset even after a failed write: those characters are dropped, not retried.
    setp(buffer.data(), buffer.data() + buffer.size());
    return written;
}

SafeFileBuffer::int_type SafeFileBuffer::overflow(int_type c)
{
    if (!Flush())
        return traits_type::eof();
    // The flush emptied the buffer, so c fits; eof stores nothing yet reports success.
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

int SafeFileBuffer::sync() { return Flush() ? 0 : -1; }

} // namespace Telvora
