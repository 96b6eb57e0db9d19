#include "output/ImageLoading.h"

#include "foundation/FileSystemPath.h"
#include "foundation/LogLines.h"
#include "foundation/Logstream.h"
#include "foundation/StringConversions.h"
#include "output/TiffMessages.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>

namespace Orvex {

namespace {

constexpr int kLoadAttempts = 30;
constexpr auto kRetryPause = std::chrono::milliseconds(20);

struct MemoryCloser {
    void operator()(FIMEMORY* memory) const noexcept { FreeImage_CloseMemory(memory); }
};

enum class ReadResult { Missing, Empty, Read };

ReadResult ReadWholeFile(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes)
{
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file)
        return ReadResult::Missing;
    const std::streamoff size = file.tellg();
    if (size <= 0)
        return size == 0 ? ReadResult::Empty : ReadResult::Missing;
    bytes.resize(static_cast<std::size_t>(size));
    file.seekg(0);
    if (!file.read(reinterpret_cast<char*>(bytes.data()), size))
        return ReadResult::Missing;
    return ReadResult::Read;
}

} // namespace

void FreeImageMessageHandler(FREE_IMAGE_FORMAT format, const char* message)
{
    std::ostream& log = GetLogstream();
    if (format != FIF_UNKNOWN) {
        const char* name = FreeImage_GetFormatFromFIF(format);
        log << (name != nullptr ? name : "") << " Format" << std::endl;
    }
    LogLineStamped(log, message != nullptr ? message : "");
}

void InstallFreeImageMessageHandler()
{
    static std::once_flag installed;
    std::call_once(installed, [] {
        FreeImage_SetOutputMessage(FreeImageMessageHandler);
        InstallTiffMessageHandlers();
    });
}

platform::BitmapPtr DecodeImageMemory(const std::vector<std::uint8_t>& bytes, const std::string& name)
{
    InstallFreeImageMessageHandler();
    const TiffMessageScope codecMessages(name);
    if (bytes.empty() || bytes.size() > std::numeric_limits<DWORD>::max())
        return nullptr;
    // FreeImage only reads the buffer.
    BYTE* const data = const_cast<BYTE*>(bytes.data());
    const std::unique_ptr<FIMEMORY, MemoryCloser> memory(FreeImage_OpenMemory(data, static_cast<DWORD>(bytes.size())));
    if (!memory)
        return nullptr;
    const FREE_IMAGE_FORMAT format = FreeImage_GetFileTypeFromMemory(memory.get(), 0);
    if (format == FIF_UNKNOWN) {
        LogLineStamped(GetLogstream(), "Unknown image format or file not found.");
        return nullptr;
    }
    platform::BitmapPtr bitmap(FreeImage_LoadFromMemory(format, memory.get(), format == FIF_JPEG ? JPEG_ACCURATE : 0));
    if (!bitmap)
        return nullptr;

    const unsigned width = FreeImage_GetWidth(bitmap.get());
    const unsigned height = FreeImage_GetHeight(bitmap.get());
    if (width > kMaxDecodedSide || height > kMaxDecodedSide) {
        platform::BitmapPtr scaled(FreeImage_Rescale(bitmap.get(), static_cast<int>(std::min(width, kMaxDecodedSide)),
                                                     static_cast<int>(std::min(height, kMaxDecodedSide)), FILTER_BOX));
        if (!scaled)
            return nullptr;
        bitmap = std::move(scaled);
    }
    if (FreeImage_GetImageType(bitmap.get()) == FIT_BITMAP && FreeImage_GetBPP(bitmap.get()) != 32) {
        platform::BitmapPtr converted(FreeImage_ConvertTo32Bits(bitmap.get()));
        if (!converted)
            return nullptr;
        bitmap = std::move(converted);
    }
    return bitmap;
}

platform::BitmapPtr LoadImageFromFile(const std::wstring& path)
{
    InstallFreeImageMessageHandler();
    // Refused at once: no retry can make a lossy name the right one.
    const std::optional<std::filesystem::path> native = FileSystemPathOrLog(path);
    if (!native)
        return nullptr;
    std::vector<std::uint8_t> bytes;
    for (int attempt = 0; attempt < kLoadAttempts; ++attempt) {
        const ReadResult read = ReadWholeFile(*native, bytes);
        if (read == ReadResult::Empty)
            continue;
        if (read == ReadResult::Read) {
            if (platform::BitmapPtr bitmap = DecodeImageMemory(bytes, native->string()))
                return bitmap;
        }
        if (attempt + 1 < kLoadAttempts)
            std::this_thread::sleep_for(kRetryPause);
    }
    LogTimestamp(GetLogstream()) << "An error occured while reading: [" << ToUtf8(path) << "]" << std::endl;
    return nullptr;
}

bool CopyBitmapTile(FIBITMAP* bitmap, unsigned x, unsigned y, std::vector<std::uint32_t>& tile)
{
    constexpr unsigned kSide = 64;
    tile.assign(kSide * kSide, 0u);
    const unsigned width = FreeImage_GetWidth(bitmap);
    const unsigned height = FreeImage_GetHeight(bitmap);
    const unsigned rowEnd = std::min(y + kSide, height);
    const unsigned columnEnd = std::min(x + kSide, width);
    for (unsigned row = y; row < rowEnd; ++row) {
        const BYTE* const line = FreeImage_GetScanLine(bitmap, static_cast<int>(height - 1 - row));
        std::uint32_t* const out = tile.data() + (row - y) * kSide;
        for (unsigned column = x; column < columnEnd; ++column) {
            const BYTE* const p = line + column * 4;
            out[column - x] = std::uint32_t{p[FI_RGBA_RED]} << 24 | std::uint32_t{p[FI_RGBA_GREEN]} << 16 |
                              std::uint32_t{p[FI_RGBA_BLUE]} << 8 | std::uint32_t{p[FI_RGBA_ALPHA]};
        }
    }
    return true;
}

} // namespace Orvex
