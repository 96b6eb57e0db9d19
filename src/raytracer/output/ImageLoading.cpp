/*
 * Decodes images with FreeImage from memory, reads files with retries on top of that, and cuts
 * fixed-size tiles out of bitmaps. LoadImageFromFile reads the whole file and passes its bytes to
 * DecodeImageMemory, which detects the format from the content, limits the size and brings
 * standard bitmaps to 32 bits. CopyBitmapTile relies on that 32-bit layout. Library messages go to
 * the shared log through handlers installed once per process.
 */
#include "output/ImageLoading.h"

#include "foundation/FileSystemPath.h"
#include "foundation/LogLines.h"
#include "foundation/Logstream.h"
#include "foundation/StringConversions.h"
#include "output/TiffMessages.h"
#include "platform/RegularFile.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>

namespace Orvex {

namespace {

// With no pause after the last attempt there are at most 29 pauses of 20 ms, so a file that stays
// unreadable costs about 580 ms of sleeping.
constexpr int kLoadAttempts = 30;
constexpr auto kRetryPause = std::chrono::milliseconds(20);

struct MemoryCloser {
    void operator()(FIMEMORY* memory) const noexcept { FreeImage_CloseMemory(memory); }
};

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
    // call_once lets each entry point install the handlers without caring about order or about
    // other threads doing the same.
    std::call_once(installed, [] {
        FreeImage_SetOutputMessage(FreeImageMessageHandler);
        InstallTiffMessageHandlers();
    });
}

platform::BitmapPtr DecodeImageMemory(std::span<const std::uint8_t> bytes, const std::string& name)
{
    InstallFreeImageMessageHandler();
    // Must stay alive to the end of the function, so that codec messages raised while detecting
    // and decoding carry this name.
    const TiffMessageScope codecMessages(name);
    // FreeImage_OpenMemory takes the size as a DWORD, so a longer buffer would have its length
    // truncated by the cast below.
    if (bytes.empty() || bytes.size() > std::numeric_limits<DWORD>::max())
        return nullptr;
    // FreeImage only reads the buffer.
    BYTE* const data = const_cast<BYTE*>(reinterpret_cast<const BYTE*>(bytes.data()));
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
    // Each side is limited on its own: 20000 x 10000 becomes 16000 x 10000.
    if (width > kMaxDecodedSide || height > kMaxDecodedSide) {
        platform::BitmapPtr scaled(FreeImage_Rescale(bitmap.get(), static_cast<int>(std::min(width, kMaxDecodedSide)),
                                                     static_cast<int>(std::min(height, kMaxDecodedSide)), FILTER_BOX));
        if (!scaled)
            return nullptr;
        bitmap = std::move(scaled);
    }
    // Checked after the rescale, so that it sees the depth of the bitmap actually returned. Types
    // with 16-bit or float channels skip it and keep their precision.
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
    const auto report = [&path](const std::string& why) {
        std::ostream& line = LogTimestamp(GetLogstream()) << "An error occured while reading: [" << ToUtf8(path) << "]";
        if (!why.empty())
            line << " (" << why << ")";
        line << std::endl;
    };
    for (int attempt = 0; attempt < kLoadAttempts; ++attempt) {
        const platform::FileContent file = platform::ReadRegularFile(*native, kMaxImageFileBytes);
        // No retry makes a folder, a device or an oversized file a picture.
        if (file.problem == platform::FileReadProblem::NotAFile || file.problem == platform::FileReadProblem::TooLarge) {
            report(file.why);
            return nullptr;
        }
        if (file && file.bytes.empty())
            continue;
        if (file) {
            const auto* const bytes = reinterpret_cast<const std::uint8_t*>(file.bytes.data());
            // Bytes that do not decode are treated like a failed read and fall through to the
            // pause, since the file may still be half written.
            if (platform::BitmapPtr bitmap = DecodeImageMemory({bytes, file.bytes.size()}, native->string()))
                return bitmap;
        }
        if (attempt + 1 < kLoadAttempts)
            std::this_thread::sleep_for(kRetryPause);
    }
    report({});
    return nullptr;
}

bool CopyBitmapTile(FIBITMAP* bitmap, unsigned x, unsigned y, std::vector<std::uint32_t>& tile)
{
    constexpr unsigned kSide = 64;
    // Zeroing the whole tile first covers the part beyond the bitmap: at y = 64 in a bitmap 100
    // high, 36 rows are copied and 28 stay 0.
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
            // Red 0x12, green 0x34, blue 0x56 and alpha 0xFF pack to 0x123456FF, whatever the byte
            // order of the bitmap.
            out[column - x] = std::uint32_t{p[FI_RGBA_RED]} << 24 | std::uint32_t{p[FI_RGBA_GREEN]} << 16 |
                              std::uint32_t{p[FI_RGBA_BLUE]} << 8 | std::uint32_t{p[FI_RGBA_ALPHA]};
        }
    }
    return true;
}

} // namespace Orvex
