#pragma once
// A movie from a list of image files: WMV2 video in an ASF (.wmv) file at 800000 bit/s,
// the frame size of the first readable frame and the given frame rate.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class MediaLibrary;
}

namespace Orvex {

class Movie {
public:
    Movie(std::vector<std::wstring> frames, std::int32_t rateNumerator, std::int32_t rateDenominator);
    // With the media libraries to use (the process's own by default).
    Movie(std::vector<std::wstring> frames, std::int32_t rateNumerator, std::int32_t rateDenominator,
          std::shared_ptr<const platform::MediaLibrary> media);

    // False, with the path untouched, when the media libraries are not loaded, the rate is not
    // positive or no frame is readable; false, with the previous file kept, when encoding fails.
    bool Write(const std::wstring& path) const;

private:
    struct MoviePrivateInternals;
    std::shared_ptr<const MoviePrivateInternals> internals_;
};

} // namespace Orvex
