#pragma once
// The mip levels of a bitmap texture: each level is a table of 64 x 64 blocks read from the
// texture's cache file on first use, stamped with the texture use counter on every fetch and
// freed by the render thread's purge once the stamp lags behind. The purge runs only between
// tracing passes, so a resident block is fetched without a lock; a block's mutex serialises
// its first load only.
#include "foundation/Colour.h"
#include "foundation/TextureBlockPurge.h"
#include "maps/TextureCacheFile.h"

#include <boost/throw_exception.hpp>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace Orvex {

// The clock of the use stamps: advanced by the render thread after every display update,
// read by every fetch; relaxed, since any recent value will do.
std::atomic<std::uint32_t>& TextureUseCounter();

template <class Texel>
struct TextureBlock {
    std::vector<Texel> texels;
    std::atomic<std::uint32_t> lastUse{0};
};

// Transparent black in both texel kinds.
template <class Texel>
constexpr Texel ZeroTexel()
{
    Texel t{};
    if constexpr (std::is_same_v<Texel, Colour>)
        t.a = 0.0f;
    return t;
}

template <class Texel>
class Mipmap {
public:
    using Block = TextureBlock<Texel>;

    Mipmap(std::shared_ptr<const TextureCacheFile> file, std::uint32_t level)
        : file_(std::move(file)), level_(level)
    {
        const TextureCacheLevel& entry = file_->GetLevels().at(level);
        width_ = static_cast<std::uint32_t>(entry.width);
        height_ = static_cast<std::uint32_t>(entry.height);
        Resize();
    }

    // One transparent black texel, for a texture without a cache file.
    Mipmap() : width_(1), height_(1) { Resize(); }

    ~Mipmap()
    {
        for (std::uint32_t i = 0; i < count_; ++i)
            std::unique_ptr<Block>(blocks_[i].load(std::memory_order_relaxed)).reset();
    }

    Mipmap(const Mipmap&) = delete;
    Mipmap& operator=(const Mipmap&) = delete;

    // Throws std::out_of_range "Invalid texture cache block" beyond the table.
    const Block* FetchBlock(std::uint32_t block, std::uint32_t level) const
    {
        if (block >= count_)
            BOOST_THROW_EXCEPTION(std::out_of_range("Invalid texture cache block"));
        Block* resident = blocks_[block].load(std::memory_order_acquire);
        if (resident == nullptr)
            resident = LoadBlock(block, level);
        // Stored only when it moves, so workers sharing a block do not fight over its line.
        const std::uint32_t now = TextureUseCounter().load(std::memory_order_relaxed);
        if (resident->lastUse.load(std::memory_order_relaxed) != now)
            resident->lastUse.store(now, std::memory_order_relaxed);
        return resident;
    }

    // The texel at column x, row y from the top; the caller keeps them inside the level.
    const Texel& FetchTexel(std::uint32_t x, std::uint32_t y) const
    {
        const Block* const block = FetchBlock(x / kTileSide + (y / kTileSide) * tilesAcross_, level_);
        return block->texels[(y % kTileSide) * kTileSide + x % kTileSide];
    }

    // Loads the block once: a second thread finds it set when it gets the lock.
    Block* LoadBlock(std::uint32_t block, std::uint32_t level) const
    {
        const std::lock_guard<std::mutex> hold(locks_[block]);
        Block* resident = blocks_[block].load(std::memory_order_acquire);
        if (resident != nullptr)
            return resident;
        auto made = std::make_unique<Block>();
        if (file_ != nullptr)
            file_->ReadTile(block, level, made->texels); // a failed read logged; what was read stays
        else
            made->texels.assign(kTileTexels, ZeroTexel<Texel>());
        resident = made.release();
        blocks_[block].store(resident, std::memory_order_release);
        return resident;
    }

    // Render thread, between passes: frees blocks last used before threshold; answers how
    // many stay.
    std::uint32_t PurgeBlocks(std::uint32_t threshold)
    {
        return PurgeBlockSlots<Block>(std::span(blocks_.get(), count_), std::span(locks_.get(), count_), threshold);
    }

    // Render thread, between passes: blocks loaded from now on come from this file.
    void Rebind(std::shared_ptr<const TextureCacheFile> file) { file_ = std::move(file); }

    std::uint32_t Width() const { return width_; }
    std::uint32_t Height() const { return height_; }
    std::uint32_t Level() const { return level_; }
    std::uint32_t TilesAcross() const { return tilesAcross_; }
    std::uint32_t TilesDown() const { return tilesDown_; }
    std::uint32_t BlockCount() const { return count_; }
    const TextureCacheFile* File() const { return file_.get(); }
    bool IsResident(std::uint32_t block) const { return blocks_[block].load(std::memory_order_acquire) != nullptr; }

private:
    void Resize()
    {
        tilesAcross_ = (width_ + kTileSide - 1) / kTileSide;
        tilesDown_ = (height_ + kTileSide - 1) / kTileSide;
        count_ = tilesAcross_ * tilesDown_;
        blocks_ = std::make_unique<std::atomic<Block*>[]>(count_);
        locks_ = std::make_unique<std::mutex[]>(count_);
    }

    std::unique_ptr<std::atomic<Block*>[]> blocks_;
    std::shared_ptr<const TextureCacheFile> file_;
    std::unique_ptr<std::mutex[]> locks_;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    std::uint32_t level_ = 0;
    std::uint32_t tilesAcross_ = 0;
    std::uint32_t tilesDown_ = 0;
    std::uint32_t count_ = 0;
};

template <class Texel>
using LevelSet = std::vector<std::shared_ptr<Mipmap<Texel>>>;

// The level sets of every texture path of one texel kind, held weakly, so that maps of one
// path share their levels and the levels die with their last map.
template <class Texel>
class TextureRegistry {
public:
    static TextureRegistry& Instance();

    // The live level set of the path, else a new one (the file is then used).
    std::shared_ptr<LevelSet<Texel>> GetOrCreate(const std::wstring& path,
                                                 const std::shared_ptr<const TextureCacheFile>& file)
    {
        const std::lock_guard<std::mutex> hold(lock_);
        const auto entry = entries_.find(path);
        if (entry != entries_.end())
            if (auto levels = entry->second.lock())
                return levels;
        return CreateLevels(path, file);
    }

    // Always a new level set, which replaces the path's entry.
    std::shared_ptr<LevelSet<Texel>> Create(const std::wstring& path,
                                            const std::shared_ptr<const TextureCacheFile>& file)
    {
        const std::lock_guard<std::mutex> hold(lock_);
        return CreateLevels(path, file);
    }

    // Points the live levels of the path at a newer cache file of it.
    void Rebind(const std::wstring& path, const std::shared_ptr<const TextureCacheFile>& file)
    {
        const std::lock_guard<std::mutex> hold(lock_);
        const auto entry = entries_.find(path);
        if (entry == entries_.end())
            return;
        const auto levels = entry->second.lock();
        if (!levels)
            return;
        const std::size_t count = std::min(levels->size(), file != nullptr ? file->GetLevels().size() : 0);
        for (std::size_t i = 0; i < count; ++i)
            (*levels)[i]->Rebind(file);
    }

    // Render thread, between passes.
    std::uint32_t PurgeTexture(const std::wstring& path, std::uint32_t threshold)
    {
        return PurgeRegisteredTexture(lock_, entries_, path, threshold);
    }

private:
    std::shared_ptr<LevelSet<Texel>> CreateLevels(const std::wstring& path,
                                                  const std::shared_ptr<const TextureCacheFile>& file)
    {
        auto levels = std::make_shared<LevelSet<Texel>>();
        // An empty level table counts as no file.
        if (file != nullptr && !file->GetLevels().empty()) {
            for (std::size_t i = 0; i < file->GetLevels().size(); ++i)
                levels->push_back(std::make_shared<Mipmap<Texel>>(file, static_cast<std::uint32_t>(i)));
        } else {
            levels->push_back(std::make_shared<Mipmap<Texel>>());
        }
        entries_[path] = levels;
        return levels;
    }

    std::mutex lock_;
    std::map<std::wstring, std::weak_ptr<LevelSet<Texel>>> entries_;
};

} // namespace Orvex
