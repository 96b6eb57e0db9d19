/*
 * TextureFolder is built first because its constructor installs the two global settings a texture
 * test relies on, the cache folder and a LinearCorrection. Its writers then fill a FreeImage
 * bitmap, save it under the scratch folder and return the wide path, which Native, Touch and Size
 * take back. A test can swap the correction afterwards with UseInputGamma.
 */
#pragma once
// Test support for textures: small images written with FreeImage into a scratch folder that is
// also the texture cache folder, and a colour correction whose input gamma the test chooses and
// whose 8-bit decoding is plain byte / 255.
#include "foundation/ColourCorrection.h"
#include "interface/LogCapture.h"
#include "maps/MapLayerOperations.h"
#include "platform/ScratchFolder.h"
#include "platform/Utf.h"
#include "scene/GlobalColourCorrection.h"

#include <FreeImage.h>
#include <sys/stat.h>
#include <utime.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace testing_support {

// Colours pass through unchanged and bytes are only divided by 255, so a test can work out
// expected texels by hand: byte 51 decodes to 0.2.
class LinearCorrection final : public Orvex::ColourCorrection::ColourCorrectionManager {
public:
    explicit LinearCorrection(float inputGamma) : inputGamma_(inputGamma) {}
    Orvex::Colour CorrectForDisplay(const Orvex::Colour& c) const override { return c; }
    Orvex::Colour CorrectForOutput(const Orvex::Colour& c) const override { return c; }
    Orvex::Colour DecodeBytes(const Orvex::Colour8& c) const override
    {
        return {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f};
    }
    Orvex::Colour LineariseInput(const Orvex::Colour& c) const override { return c; }
    Orvex::Colour EncodeInput(const Orvex::Colour& c) const override { return c; }
    // The gamma is only reported, not applied: with 2.2 here, LineariseInput still returns 0.5 for
    // 0.5.
    float GetInputGamma() const override { return inputGamma_; }
    float GetGamma() const override { return 1.0f; }
    // The answer is false even for the same object, so code that compares corrections sees a
    // difference each time.
    bool Equals(const ColourCorrectionManager&) const override { return false; }

private:
    float inputGamma_;
};

// Ownership passes to the global setting. The TextureFolder constructor calls this with 2.2, so a
// test that wants another gamma must call it after building the folder.
inline void UseInputGamma(float gamma)
{
    Orvex::SetGlobalColourCorrection(std::make_unique<LinearCorrection>(gamma));
}

struct Rgba8 {
    std::uint8_t r, g, b, a;
};

class TextureFolder {
public:
    TextureFolder()
    {
        // The cache gets its own subfolder, which keeps its files apart from the images the tests
        // write beside it.
        Orvex::SetTextureCacheFolder(platform::Utf8ToWide((folder_.path() / "cache").string() + "/"));
        UseInputGamma(2.2f);
    }
    // This body runs before folder_ is destroyed, so the cache setting stops naming the scratch
    // folder while that member still exists. The colour correction is left installed.
    ~TextureFolder() { Orvex::SetTextureCacheFolder(L""); }

    std::wstring Path(const std::string& name) const { return platform::Utf8ToWide((folder_ / name).string()); }
    std::filesystem::path Native(const std::wstring& path) const { return platform::WideToUtf8(path); }

    // A 32-bit PNG; pixel(x, y) with y from the top.
    std::wstring WritePng(const std::string& name, unsigned width, unsigned height,
                          const std::function<Rgba8(unsigned, unsigned)>& pixel) const
    {
        FIBITMAP* const dib = FreeImage_Allocate(static_cast<int>(width), static_cast<int>(height), 32);
        for (unsigned y = 0; y < height; ++y) {
            // FreeImage stores scanlines from the bottom up, so the row is flipped: with height 4,
            // y = 0 goes to scanline 3.
            BYTE* const line = FreeImage_GetScanLine(dib, static_cast<int>(height - 1 - y));
            for (unsigned x = 0; x < width; ++x) {
                const Rgba8 p = pixel(x, y);
                // The FI_RGBA offsets follow the platform's channel order, so fixed offsets 0 to 3
                // could swap red and blue.
                line[4 * x + FI_RGBA_RED] = p.r;
                line[4 * x + FI_RGBA_GREEN] = p.g;
                line[4 * x + FI_RGBA_BLUE] = p.b;
                line[4 * x + FI_RGBA_ALPHA] = p.a;
            }
        }
        const std::wstring path = Path(name);
        FreeImage_Save(FIF_PNG, dib, Native(path).c_str(), 0);
        FreeImage_Unload(dib);
        return path;
    }

    std::wstring WriteUniformPng(const std::string& name, unsigned width, unsigned height, Rgba8 colour) const
    {
        return WritePng(name, width, height, [colour](unsigned, unsigned) { return colour; });
    }

    // A TIFF of the given type (FIT_RGBAF, FIT_FLOAT or FIT_UINT16), every pixel value v.
    std::wstring WriteFloatTiff(const std::string& name, FREE_IMAGE_TYPE type, unsigned width, unsigned height,
                                float v) const
    {
        FIBITMAP* const dib = FreeImage_AllocateT(type, static_cast<int>(width), static_cast<int>(height));
        for (unsigned y = 0; y < height; ++y) {
            // No flip is needed here, as the rows are all alike.
            BYTE* const line = FreeImage_GetScanLine(dib, static_cast<int>(y));
            for (unsigned x = 0; x < width; ++x) {
                // Only FIT_FLOAT stores v as it is. For FIT_RGBAF, v = 0.8 gives (0.8, 0.4, 0.2)
                // with alpha 0.5, so mixed-up channels show. For FIT_UINT16, v must lie in 0 to 1,
                // and 0.5 is cut to 32767.
                if (type == FIT_RGBAF)
                    reinterpret_cast<FIRGBAF*>(line)[x] = {v, v / 2, v / 4, 0.5f};
                else if (type == FIT_UINT16)
                    reinterpret_cast<WORD*>(line)[x] = static_cast<WORD>(v * 65535.0f);
                else
                    reinterpret_cast<float*>(line)[x] = v;
            }
        }
        const std::wstring path = Path(name);
        FreeImage_Save(FIF_TIFF, dib, Native(path).c_str(), 0);
        FreeImage_Unload(dib);
        return path;
    }

    // Moves the file's last write by seconds.
    void Touch(const std::wstring& path, long seconds) const
    {
        // The current times are read first, so the access time is kept and the write time moves
        // relative to its old value; negative seconds make the file older.
        struct stat s {};
        ::stat(Native(path).c_str(), &s);
        utimbuf times{s.st_atime, s.st_mtime + seconds};
        ::utime(Native(path).c_str(), &times);
    }

    std::uintmax_t Size(const std::wstring& path) const
    {
        // With the error_code overload a missing file gives the largest uintmax_t value instead of
        // throwing.
        std::error_code error;
        return std::filesystem::file_size(Native(path), error);
    }

private:
    ScratchFolder folder_;
};

} // namespace testing_support
