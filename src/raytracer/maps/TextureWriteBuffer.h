#pragma once
// Appends the tiles of a texture being generated to its cache file on a thread of its own,
// while the producer makes the next tiles. The producer fills one buffer while the writer
// writes the other; when the producer's buffer passes the limit it waits until the writer has
// taken it over, so at most two buffers of about the limit wait in memory. Tiles reach the
// file in the order they were pushed.
#include "maps/TextureCacheException.h"
#include "maps/TextureCacheFile.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

namespace Orvex {

inline constexpr std::uint64_t kWriteBufferLimitBytes = 157286400; // 150 MiB
inline constexpr std::uint64_t kWriteBatchBytes = 4 << 20;

template <class Texel>
class WriteBuffer {
public:
    explicit WriteBuffer(const std::filesystem::path& file, std::uint64_t limitBytes = kWriteBufferLimitBytes)
        : limitTexels_(limitBytes / sizeof(Texel)),
          batchTexels_(std::min<std::uint64_t>(limitBytes, kWriteBatchBytes) / sizeof(Texel)),
          file_(file, std::ios::binary | std::ios::app)
    {
        // The two buffers trade places and keep their room, so their pages are made once.
        front_.reserve(batchTexels_ + kTileTexels);
        writer_ = std::thread([this] { Run(); });
    }
    WriteBuffer(const WriteBuffer&) = delete;
    WriteBuffer& operator=(const WriteBuffer&) = delete;

    // Lets the writer end without reporting: only an exception leaves the buffer unfinished.
    ~WriteBuffer() { Stop(); }

    // Rethrows a failure of the writer.
    void Push(const std::vector<Texel>& tile)
    {
        std::unique_lock<std::mutex> hold(lock_);
        RethrowFailure();
        front_.insert(front_.end(), tile.begin(), tile.end());
        if (front_.size() >= batchTexels_)
            work_.notify_one();
        if (front_.size() > limitTexels_) {
            taken_.wait(hold, [this] { return front_.size() <= limitTexels_ || failure_; });
            RethrowFailure();
        }
    }

    // Writes everything still queued, ends the writer and closes the file; throws the writer's
    // failure, or TextureCacheException when the file reports a failed write.
    void Finish()
    {
        Stop();
        if (failure_)
            std::rethrow_exception(failure_);
        if (!closed_) {
            file_.close();
            closed_ = true;
            if (file_.fail())
                throw TextureCacheException();
        }
    }

private:
    void Stop()
    {
        {
            const std::lock_guard<std::mutex> hold(lock_);
            done_ = true;
        }
        work_.notify_all();
        if (writer_.joinable())
            writer_.join();
    }

    void RethrowFailure() const
    {
        if (failure_)
            std::rethrow_exception(failure_);
    }

    void Run()
    {
        std::vector<Texel> writing;
        writing.reserve(batchTexels_ + kTileTexels);
        std::unique_lock<std::mutex> hold(lock_);
        for (;;) {
            work_.wait(hold, [this] { return done_ || front_.size() >= batchTexels_; });
            if (front_.empty())
                return; // done, and nothing left
            writing.swap(front_);
            taken_.notify_all();
            hold.unlock();
            const bool written = Write(writing);
            writing.clear();
            hold.lock();
            if (!written) {
                failure_ = std::make_exception_ptr(TextureCacheException());
                taken_.notify_all();
                return;
            }
        }
    }

    bool Write(const std::vector<Texel>& texels)
    {
        file_.write(reinterpret_cast<const char*>(texels.data()),
                    static_cast<std::streamsize>(texels.size() * sizeof(Texel)));
        return static_cast<bool>(file_);
    }

    const std::size_t limitTexels_;
    const std::size_t batchTexels_; // the writer wakes for a batch this large, or at the end
    std::ofstream file_;
    std::mutex lock_;
    std::condition_variable work_;  // the writer: texels queued, or done
    std::condition_variable taken_; // the producer: the writer took the queue over, or failed
    std::vector<Texel> front_;
    bool done_ = false;
    bool closed_ = false;
    std::exception_ptr failure_;
    std::thread writer_;
};

} // namespace Orvex
