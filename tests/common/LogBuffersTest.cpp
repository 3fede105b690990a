/*
 * Writes lines into CLogBuffers and checks what its writer thread puts on std::cout, which
 * CoutCapture collects. Each writing thread gets a slot of 10000 bytes, used as a ring, as long as
 * one of the 20 slots is free. The writer thread empties the slots from time to time, and
 * StopThread or the destructor has the rest written before LOG FLUSH DONE. A capture must be
 * declared before the buffers it watches, so that it is destroyed after the writer has stopped
 * writing to it.
 */
#include "common/LogBuffers.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <streambuf>
#include <thread>
#include <vector>

namespace {

// Takes std::cout's place for the life of a test; safe to read while the
// writer thread writes.
class CoutCapture : public std::streambuf
{
public:
    // rdbuf installs this buffer and returns the one it replaces, which the destructor puts back;
    // otherwise std::cout would keep a pointer to a dead object.
    CoutCapture() : previous(std::cout.rdbuf(this)) {}
    ~CoutCapture() override { std::cout.rdbuf(previous); }

    std::string Text()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return text;
    }

    // Waits (at most 10 s) until the output holds `part`.
    bool WaitFor(const std::string& part)
    {
        return TestSupport::WaitUntil([&] { return Text().find(part) != std::string::npos; });
    }

protected:
    // This buffer has no put area, so single characters come through here and longer runs through
    // xsputn. The result must differ from eof, which the stream would take as a failure; not_eof
    // sees to that.
    int_type overflow(int_type c) override
    {
        if (c != traits_type::eof()) {
            std::lock_guard<std::mutex> lock(mutex);
            text.push_back(static_cast<char>(c));
        }
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        text.append(s, static_cast<size_t>(n));
        return n;
    }

private:
    std::streambuf* previous;
    std::mutex mutex;
    std::string text;
};

void Write(CLogBuffers& buffers, const std::string& line)
{
    buffers.Write(line.data(), line.size());
}

size_t Count(const std::string& text, const std::string& part)
{
    size_t count = 0;
    // The search goes on behind each hit, so overlapping hits count once. part must not be empty,
    // or pos would never move.
    for (size_t pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + part.size()))
        ++count;
    return count;
}

TEST(LogBuffers, LinesOfOneThreadComeOutInOrderAndBeforeFlushDone)
{
    CoutCapture capture;
    {
        CLogBuffers buffers;
        buffers.StartThread();
        for (int i = 0; i < 5; ++i)
            Write(buffers, "early " + std::to_string(i) + "\n");
        EXPECT_TRUE(capture.WaitFor("early 4\n")) << "the writer empties the slots while running";
        for (int i = 0; i < 50; ++i)
            Write(buffers, "late " + std::to_string(i) + "\n");
        buffers.StopThread();
    }
    const std::string text = capture.Text();
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(text.rfind("LOG - START THREAD ", 0), 0u) << text;
    size_t previous = 0;
    for (int i = 0; i < 5; ++i) {
        const size_t at = text.find("early " + std::to_string(i) + "\n");
        ASSERT_NE(at, std::string::npos);
        EXPECT_GT(at, previous);
        previous = at;
    }
    for (int i = 0; i < 50; ++i) {
        const size_t at = text.find("late " + std::to_string(i) + "\n");
        ASSERT_NE(at, std::string::npos) << i;
        EXPECT_GT(at, previous);
        previous = at;
    }
    const size_t stop = text.find("LOG - STOP THREAD asked ");
    const size_t done = text.find("LOG FLUSH DONE ");
    // The stop is announced at once, ahead of the last late line, which was still waiting in the
    // slot; what waits is written before the done line.
    EXPECT_LT(stop, previous);
    EXPECT_GT(done, previous);
    EXPECT_EQ(Count(text, "LOG FLUSH DONE "), 1u) << "the destructor does not stop twice";
}

TEST(LogBuffers, LineWrappingPastTheSlotEndComesOutWhole)
{
    CoutCapture capture;
    CLogBuffers buffers;
    for (int i = 0; i < 9; ++i)
        Write(buffers, std::string(999, static_cast<char>('a' + i)) + "\n");
    // Once the last of the nine lines is out the slot is empty, so the next one has room and needs
    // no wait.
    ASSERT_TRUE(capture.WaitFor(std::string(999, 'i') + "\n"));
    // The slot now stands at 9000 of 10000: this line wraps to its start.
    const std::string wrapping = "wrap:" + std::string(1500, 'W') + ":end\n";
    // 1510 bytes: 1000 fill the slot to its end and 510 go to its start.
    Write(buffers, wrapping);
    Write(buffers, "after the wrap\n");
    buffers.StopThread();
    const std::string text = capture.Text();
    const size_t at = text.find(wrapping);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(text.find("after the wrap\n"), at + wrapping.size());
    EXPECT_EQ(text.find("Writing too fast"), std::string::npos);
}

TEST(LogBuffers, WritingFasterThanTheWriterLosesNothing)
{
    CoutCapture capture;
    std::vector<std::string> lines;
    {
        CLogBuffers buffers;
        // 2000 lines of 100 bytes: twenty times what one slot holds, written
        // far quicker than one writer period.
        for (int i = 0; i < 2000; ++i) {
            std::string line = "fast " + std::to_string(i) + " ";
            line.resize(99, '.');
            lines.push_back(line + "\n");
            Write(buffers, lines.back());
        }
        // A slot exactly full would read as empty: 9999 unread bytes plus one.
        Write(buffers, std::string(9998, 'F') + "\n");
        Write(buffers, "Z");
    }
    // Leaving the scope above destroyed buffers, which wrote out the rest, so the text is complete
    // here.
    const std::string text = capture.Text();
    for (const std::string& line : lines)
        ASSERT_EQ(Count(text, line), 1u) << line;
    EXPECT_EQ(Count(text, std::string(9998, 'F') + "\n"), 1u);
    EXPECT_NE(text.find("Z"), std::string::npos);
    EXPECT_NE(text.find(" [WRITE] Writing too fast, no time to read ! Msg: fast "), std::string::npos);
}

TEST(LogBuffers, TwentyFirstThreadIsWrittenDirectly)
{
    CoutCapture capture;
    CLogBuffers buffers;
    std::mutex mutex;
    std::condition_variable allWritten;
    int written = 0;
    std::vector<std::thread> threads;
    for (int i = 0; i < 21; ++i) {
        threads.emplace_back([&, i] {
            Write(buffers, "thread " + std::to_string(i) + "\n");
            // Stay alive until every thread has written, so that each has its
            // own thread id.
            std::unique_lock<std::mutex> lock(mutex);
            ++written;
            allWritten.notify_all();
            // With the time limit the other threads still finish if the count never reaches 21.
            allWritten.wait_for(lock, std::chrono::seconds(10), [&] { return written == 21; });
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    buffers.StopThread();
    const std::string text = capture.Text();
    const std::string warning = "WARNING : TOO MANY THREADS ARE WORKING TOGETHER- LOG CAN BE CORRUPTED.\n";
    EXPECT_EQ(Count(text, warning), 1u) << text;
    const size_t at = text.find(warning);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(text.compare(at + warning.size(), 7, "thread "), 0) << "the line follows its warning";
    for (int i = 0; i < 21; ++i)
        EXPECT_EQ(Count(text, "thread " + std::to_string(i) + "\n"), 1u) << i;
}

TEST(LogBuffers, WriteAfterStopStartsTheWriterAgain)
{
    CoutCapture capture;
    {
        CLogBuffers buffers;
        // No StartThread here: a write starts the writer when it is not running, so the second
        // write gives a second start line, and the destructor gives the second done line.
        Write(buffers, "first\n");
        buffers.StopThread();
        Write(buffers, "second\n");
    }
    const std::string text = capture.Text();
    EXPECT_EQ(Count(text, "LOG - START THREAD "), 2u);
    EXPECT_EQ(Count(text, "LOG FLUSH DONE "), 2u);
    EXPECT_LT(text.find("first\n"), text.find("second\n"));
    EXPECT_LT(text.find("second\n"), text.rfind("LOG FLUSH DONE "));
}

} // namespace
