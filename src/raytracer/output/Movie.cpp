/*
 * Encodes a list of image files as a movie. The constructors only store the frame list, the rate
 * and the media libraries; Write does the work through Encode, which pulls frames one at a time
 * from a MovieFrameSource and passes them to the video writer. Encode reports failure by returning
 * false or by a runtime_error, which Write logs and turns into false.
 */
#include "output/Movie.h"

#include "foundation/FileSystemPath.h"
#include "foundation/LogLines.h"
#include "foundation/Logstream.h"
#include "foundation/StringConversions.h"
#include "output/MovieFrameSource.h"
#include "platform/MediaLibrary.h"
#include "platform/MediaVideoWriter.h"
#include "platform/ReplacingFile.h"

#include <filesystem>
#include <optional>
#include <stdexcept>

namespace Orvex {

namespace {

constexpr std::int64_t kBitRate = 800000;

} // namespace

// Held through a pointer to const, so copies of a Movie can share one instance.
struct Movie::MoviePrivateInternals {
    std::shared_ptr<const platform::MediaLibrary> media;
    std::vector<std::wstring> frames;
    std::int32_t rateNumerator = 0;
    std::int32_t rateDenominator = 0;

    bool Encode(const std::wstring& path) const
    {
        const std::optional<std::filesystem::path> native = ExactFileSystemPath(path);
        if (!native)
            throw std::runtime_error(FileSystemPathProblem(path));
        if (!media || !media->Loaded() || rateNumerator <= 0 || rateDenominator <= 0)
            return false;
        MovieFrameSource source(frames);
        // Both sides stay 0 when no file could be read. This is tested before the temporary file
        // is made.
        if (source.GetWidth() == 0 || source.GetHeight() == 0)
            return false;
        // Declared before the writer, so the writer is destroyed first when an exception leaves
        // this function.
        platform::ReplacingFile file{*native};
        if (!file.Opened())
            throw std::runtime_error("Could not create a file beside " + ToUtf8(path) + ": " +
                                     file.OpenError().message());
        platform::MediaVideoWriter writer(media, file.TemporaryPath(),
                                          {static_cast<int>(source.GetWidth()), static_cast<int>(source.GetHeight()),
                                           rateNumerator, rateDenominator, kBitRate});
        // The index counts readable frames, not files: if the second of three files is unreadable,
        // the third is written with index 1 and the movie has no gap.
        for (std::int64_t index = 0; source.HasFrame(); source.Next(), ++index)
            writer.WriteFrame(source.GetFrame().data(), index);
        // The movie must be finished before Commit, or an incomplete file would replace the
        // target.
        writer.Finish();
        if (const std::error_code error = file.Commit())
            throw std::runtime_error("Could not replace " + ToUtf8(path) + ": " + error.message());
        return true;
    }
};

Movie::Movie(std::vector<std::wstring> frames, std::int32_t rateNumerator, std::int32_t rateDenominator)
    : Movie(std::move(frames), rateNumerator, rateDenominator, platform::GetMediaLibrary())
{
}

Movie::Movie(std::vector<std::wstring> frames, std::int32_t rateNumerator, std::int32_t rateDenominator,
             std::shared_ptr<const platform::MediaLibrary> media)
    : internals_(std::make_shared<const MoviePrivateInternals>(
          MoviePrivateInternals{std::move(media), std::move(frames), rateNumerator, rateDenominator}))
{
}

bool Movie::Write(const std::wstring& path) const
{
    try {
        return internals_->Encode(path);
    } catch (const std::runtime_error& error) {
        LogLineStamped(GetLogstream(), std::string("Movie: ") + error.what());
        return false;
    }
}

} // namespace Orvex
