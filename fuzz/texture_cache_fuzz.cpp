// Texture cache files as bad input: the header and level table checks, then every tile of
// every level through the block fetch. Valid small files seed the corpus: a 1 x 1 and a
// 65 x 1 image with 8-bit texels and a 2 x 2 image with float texels.
#include "maps/MapLayerOperations.h"
#include "maps/TextureBlockCache.h"
#include "maps/TextureCacheFile.h"
#include "platform/Utf.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace Orvex;

namespace {

// Stands for the source image in both uses below: the cache file's path is derived from it, and
// the rebuild check is asked about it.
const std::wstring kSource = L"fuzzed-source.png";

// Made on the first call and kept for the process. The unique name gives fuzzers running side by
// side a folder each, so they do not overwrite each other's cache file. mkdtemp fills in the X's
// in place, which is why the path is taken from the pattern afterwards.
std::filesystem::path ScratchFolder()
{
    static const std::filesystem::path folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "texture-cache-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        return std::filesystem::path(pattern);
    }();
    return folder;
}

// Truncating matters because inputs reuse one path: without it, the tail of a longer earlier input
// would follow a shorter one.
void WriteFile(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// Lays out the header, the level table straight after it, then the tiles at the offsets the chain
// gives. The size is the end of the last level, which relies on that level lying last in the file.
std::vector<std::uint8_t> ValidFile(std::int32_t width, std::int32_t height, std::int32_t bits)
{
    const std::vector<TextureCacheLevel> chain = TextureLevelChain(width, height, bits);
    TextureCacheHeader header;
    header.version = kTextureCacheVersion;
    header.gamma = 2.2f;
    header.levelCount = static_cast<std::int32_t>(chain.size());
    header.bitsPerTexel = bits;
    const std::uint64_t size = chain.back().offset + std::uint64_t(chain.back().tileCount) * TileBytes(bits);
    // The texels keep this fill; read as a float, four such bytes make about 1.5e16, which is
    // large but finite.
    std::vector<std::uint8_t> bytes(size, 0x5a);
    std::memcpy(bytes.data(), &header, sizeof header);
    std::memcpy(bytes.data() + sizeof header, chain.data(), chain.size() * sizeof(TextureCacheLevel));
    return bytes;
}

// Texel must match the file's bits per texel; the caller picks it from the header.
template <class Texel>
void FetchEveryBlock(const std::shared_ptr<const TextureCacheFile>& file)
{
    for (std::size_t i = 0; i < file->GetLevels().size(); ++i) {
        const Mipmap<Texel> level(file, static_cast<std::uint32_t>(i));
        for (std::uint32_t b = 0; b < level.BlockCount(); ++b) {
            const auto* block = level.FetchBlock(b, level.Level());
            // A block must hold a full tile of texels, even where the level itself is as small as
            // 1 x 1.
            if (block->texels.size() != kTileTexels)
                std::abort();
        }
        // The last texel of the level lies inside its last block.
        (void)level.FetchTexel(level.Width() - 1, level.Height() - 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // libFuzzer calls this before the first input, so the folder is set by the time a cache path
    // is asked for.
    SetTextureCacheFolder(platform::Utf8ToWide(ScratchFolder().string() + "/"));
    // The corpus folder (the first argument that is a folder) gets the seeds.
    for (int i = 1; i < *argc; ++i) {
        const std::filesystem::path corpus((*argv)[i]);
        std::error_code error;
        if ((*argv)[i][0] == '-' || !std::filesystem::is_directory(corpus, error))
            continue;
        const struct {
            const char* name;
            std::int32_t width, height, bits;
        } seeds[] = {{"seed-1x1-bytes.tcf", 1, 1, 32}, {"seed-65x1-bytes.tcf", 65, 1, 32},
                     {"seed-2x2-floats.tcf", 2, 2, 128}};
        for (const auto& seed : seeds) {
            const std::vector<std::uint8_t> bytes = ValidFile(seed.width, seed.height, seed.bits);
            WriteFile(corpus / seed.name, bytes.data(), bytes.size());
        }
        // Only the first folder is seeded; it is also the one where libFuzzer stores its new
        // finds.
        break;
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::wstring cachePath = TextureCacheFile::GetFileName(kSource);
    WriteFile(platform::WideToUtf8(cachePath), data, size);
    // The rebuild check gets an object of its own, so nothing it leaves behind reaches the read
    // below. Its answer is dropped, as either one is acceptable for arbitrary bytes.
    TextureCacheFile check;
    (void)check.NeedsRebuild(kSource);
    auto file = std::make_shared<TextureCacheFile>();
    // A refused header ends the run here, before any level or tile is touched.
    if (!file->ReadHeader(cachePath))
        return 0;
    if (file->GetHeader().bitsPerTexel == 32)
        FetchEveryBlock<Colour8>(file);
    else
        FetchEveryBlock<Colour>(file);
    return 0;
}
