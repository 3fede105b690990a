#pragma once
// Per-thread ring buffers between the threads that log through CLog and the
// standard output stream. Each logging thread copies its lines into its own
// slot without waiting; a writer thread empties every slot every 200 ms.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <future>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <string>

class CLogBuffers
{
public:
    static constexpr int kSlotCount = 20;
    static constexpr size_t kSlotSize = 10000;
    static constexpr size_t kMaxLine = kSlotSize - 1;
    static constexpr int kWriterPeriodMs = 200;

    CLogBuffers();
    ~CLogBuffers();
    CLogBuffers(const CLogBuffers&) = delete;
    CLogBuffers& operator=(const CLogBuffers&) = delete;

    // Starts the writer unless one is running.
    void StartThread();
    // Empties every slot a last time and stops the writer; waits for it.
    void StopThread();
    // Appends `length` bytes to the calling thread's slot.
    void Write(const char* text, size_t length);

    // Points std::cout at `target` and returns the previous buffer, in step
    // with the writer so that no output is in flight while it changes.
    std::streambuf* RedirectOutput(std::streambuf* target);

private:
    struct Slot
    {
        std::atomic<uint64_t> owner{0};
        std::atomic<bool> inUse{false};
        std::atomic<size_t> readPos{0};
        std::atomic<size_t> writePos{0};
    };

    void WriterLoop();
    void EmptySlots();
    // Writes text straight to std::cout, after an optional warning line.
    void WriteDirect(const char* warning, const char* text, size_t length);

    std::string moduleName;
    std::mutex mutex;                 // starting and stopping the writer
    std::mutex outputMutex;           // std::cout, shared by the writer and direct writes
    std::atomic<bool> writerStopRequested{true};
    std::atomic<bool> writerRunning{false};
    std::future<void> writer;
    std::unique_ptr<char[]> buffer;   // 20 slots and the writer's scratch area
    std::array<Slot, kSlotCount> slots;
};
