/*
 * Carries log text from several threads to std::cout through one ring buffer per thread, so that a
 * caller normally just copies its bytes and goes on. Write finds or claims the slot of the calling
 * thread and moves its writePos; a background thread empties the slots in turn and moves readPos.
 * Text that finds no slot or no room is printed by the caller itself. mutex guards the start and
 * stop of the thread, and outputMutex guards std::cout.
 */
#include "common/LogBuffers.h"

#include "common/KnownFolders.h"
#include "common/WallClock.h"

#include <chrono>
#include <cstring>
#include <iostream>
#include <thread>

namespace {
// One block holds the rings of all slots, followed by a scratch area of one slot's size in which
// EmptySlots puts wrapped text together.
const size_t kScratchOffset = CLogBuffers::kSlotCount * CLogBuffers::kSlotSize;
const size_t kBlockSize = kScratchOffset + CLogBuffers::kSlotSize;
} // namespace

CLogBuffers::CLogBuffers() : moduleName(Telvora::GetModulePath()), buffer(new char[kBlockSize]())
{
}

CLogBuffers::~CLogBuffers()
{
    StopThread();
}

void CLogBuffers::StartThread()
{
    // The common case, on every Write: one atomic load and no lock.
    if (writerRunning.load(std::memory_order_acquire))
        return;
    std::lock_guard<std::mutex> lock(mutex);
    // Tested again under the lock, because another thread may have started the writer since the
    // first test.
    if (writerRunning.load(std::memory_order_relaxed))
        return;
    {
        std::lock_guard<std::mutex> output(outputMutex);
        std::cout << "LOG - START THREAD " << moduleName << "\n";
    }
    writerStopRequested.store(false);
    writer = std::async(std::launch::async, [this] { WriterLoop(); });
    // Set last, so a thread that takes the short way out above finds the writer already launched.
    writerRunning.store(true, std::memory_order_release);
}

void CLogBuffers::StopThread()
{
    std::lock_guard<std::mutex> lock(mutex);
    if (!writerRunning.load(std::memory_order_relaxed))
        return;
    {
        std::lock_guard<std::mutex> output(outputMutex);
        std::cout << "LOG - STOP THREAD asked " << moduleName << "\n";
    }
    writerStopRequested.store(true);
    // The writer needs outputMutex but not mutex, so waiting with mutex held cannot block it.
    // outputMutex has to be free here, which is why the message above has its own scope.
    writer.wait();
    writer = std::future<void>();
    writerRunning.store(false, std::memory_order_release);
    std::lock_guard<std::mutex> output(outputMutex);
    std::cout << "LOG FLUSH DONE " << moduleName << "\n";
    std::cout.flush();
}

void CLogBuffers::WriterLoop()
{
    while (!writerStopRequested.load()) {
        EmptySlots();
        std::this_thread::sleep_for(std::chrono::milliseconds(kWriterPeriodMs));
    }
    // One more pass after the stop request picks up what was written since the previous one.
    EmptySlots();
}

void CLogBuffers::EmptySlots()
{
    char* scratch = buffer.get() + kScratchOffset;
    for (int k = 0; k < kSlotCount; ++k) {
        Slot& slot = slots[k];
        if (!slot.inUse.load(std::memory_order_acquire))
            continue;
        const size_t read = slot.readPos.load(std::memory_order_relaxed);
        // Pairs with the release store in Write: the bytes before this position are visible here
        // once the position is.
        const size_t write = slot.writePos.load(std::memory_order_acquire);
        if (write == read)
            continue;
        const char* base = buffer.get() + kSlotSize * k;
        size_t length = 0;
        // A smaller write position means that the text wraps. If a slot had 100 bytes, read 90 and
        // write 5 would give a tail of 10 bytes and 5 more from the start, 15 in all.
        if (write > read) {
            length = write - read;
            std::memcpy(scratch, base + read, length);
        } else {
            const size_t tail = kSlotSize - read;
            std::memcpy(scratch, base + read, tail);
            std::memcpy(scratch + tail, base, write);
            length = tail + write;
        }
        // Hand the bytes back to the owner only once they are copied.
        slot.readPos.store(write, std::memory_order_release);
        // Write keeps one byte of each slot free, so length is below kSlotSize and this zero still
        // falls inside the scratch area.
        scratch[length] = '\0';
        std::lock_guard<std::mutex> output(outputMutex);
        std::cout.write(scratch, static_cast<std::streamsize>(length));
        std::cout.flush();
    }
}

// Runs in the calling thread and holds outputMutex throughout, so that warning and text stay
// together. Text printed here can overtake earlier lines of the same thread that still wait in its
// slot.
void CLogBuffers::WriteDirect(const char* warning, const char* text, size_t length)
{
    std::lock_guard<std::mutex> output(outputMutex);
    if (warning != nullptr) {
        std::cout << warning;
        std::cout.flush();
    }
    std::cout.write(text, static_cast<std::streamsize>(length));
    std::cout << "\n";
    std::cout.flush();
}

void CLogBuffers::Write(const char* text, size_t length)
{
    if (text == nullptr || length == 0)
        return;
    StartThread();

    const uint64_t self = Telvora::CurrentThreadId();
    int index = -1;
    for (int k = 0; k < kSlotCount && index < 0; ++k) {
        Slot& slot = slots[k];
        if (slot.inUse.load(std::memory_order_acquire)) {
            if (slot.owner.load(std::memory_order_relaxed) == self)
                index = k;
        } else if (!slot.inUse.exchange(true, std::memory_order_acq_rel)) {
            slot.owner.store(self, std::memory_order_relaxed);
            index = k;
        }
    }
    if (index < 0) {
        WriteDirect("WARNING : TOO MANY THREADS ARE WORKING TOGETHER- LOG CAN BE CORRUPTED.\n", text, length);
        return;
    }

    Slot& slot = slots[index];
    // Only the owning thread moves writePos, so a relaxed load is enough. readPos is moved by the
    // writer, and the acquire load makes sure that the bytes before it have been copied out before
    // they are overwritten.
    const size_t w = slot.writePos.load(std::memory_order_relaxed);
    const size_t r = slot.readPos.load(std::memory_order_acquire);
    // With a slot of 100 bytes, w 5 and r 90 give 15 unread bytes, so a text of 84 would still fit
    // and one of 85 would not.
    const size_t unread = w >= r ? w - r : w + kSlotSize - r;
    // The slot must keep at least one byte free: filling it exactly would make
    // writePos equal readPos, which reads as empty. A line that does not fit
    // (or could never fit) goes straight out instead, so nothing buffered is
    // overwritten.
    if (length > kMaxLine || unread + length >= kSlotSize) {
        WriteDirect(" [WRITE] Writing too fast, no time to read ! Msg: ", text, length);
        return;
    }
    char* base = buffer.get() + kSlotSize * index;
    if (w + length <= kSlotSize) {
        std::memcpy(base + w, text, length);
        // The position may become kSlotSize itself; the next write then puts zero bytes at the end
        // and continues from the start.
        slot.writePos.store(w + length, std::memory_order_release);
    } else {
        const size_t first = kSlotSize - w;
        std::memcpy(base + w, text, first);
        std::memcpy(base, text + first, length - first);
        slot.writePos.store(length - first, std::memory_order_release);
    }
}

// Taking outputMutex keeps the swap from falling into the middle of a write. The former buffer is
// returned so that the caller can put it back.
std::streambuf* CLogBuffers::RedirectOutput(std::streambuf* target)
{
    std::lock_guard<std::mutex> output(outputMutex);
    return std::cout.rdbuf(target);
}
