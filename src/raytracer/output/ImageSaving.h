#pragma once
// Writing an Image to an image file through FreeImage. A new file is written beside the
// target and renamed over it on success, so a failed save keeps the previous file. Failures
// return false with one log line; nothing is thrown.
#include "output/Image.h"

#include <string>

namespace Orvex {

namespace ImageFileFormat {
enum : int {
    BMP = 0, JPEG = 1, TARGA = 2, PNG = 3, TIFF = 4, GIF = 5, J2K = 6, PBM = 7, PBMRAW = 8, PPM = 9, PPMRAW = 10,
    PGM = 11, PGMRAW = 12, XPM = 13, EXR = 14, HDR = 15,
};
}

namespace ImagePixelFormat {
enum : int {
    Palette8 = 0, RGB565 = 1, RGB24 = 2, RGBA32 = 3, RGB16 = 4, RGBA16 = 5, RGBF = 6, RGBAF = 7,
};
}

bool IsValidSaveFormat(int fileFormat, int pixelFormat);

// The format from the path's extension (gif, jpg, jpeg, bmp, tga, png, tif, tiff, hdr, exr, in
// any case): PNG and TIFF with 16 bits per channel, OpenEXR and HDR with floats, the rest
// with 8 bits. A null correction is the identity.
bool SaveImageByExtension(const std::wstring& path, const Image& image, bool alpha,
                          const ColourCorrection::ColourCorrectionManager* correction);
// 8- and 16-bit pixels are clamped to [0, 1] and corrected for output; float pixels are
// written as they are.
bool SaveImageToFile(int fileFormat, int pixelFormat, const std::wstring& path, const Image& image,
                     const ColourCorrection::ColourCorrectionManager* correction);
// Writes a prepared bitmap, with the image's metadata packet in JPEG, PNG and TIFF files.
bool SaveImage(const std::wstring& path, int fileFormat, const Image& image, FIBITMAP* bitmap);

} // namespace Orvex
