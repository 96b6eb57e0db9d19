/*
 * Loads three channel tables in the constructor and corrects display colours by interpolating in
 * them; byte colours are only scaled to the unit range, as LineariseInput changes nothing here.
 */
#include "output/LUTColourCorrection.h"

#include "foundation/FileSystemPath.h"
#include "foundation/TableLookup.h"
#include "output/LutLoadError.h"

#include <filesystem>
#include <optional>

namespace Orvex::ColourCorrection {

namespace {

std::filesystem::path LutPath(const std::wstring& file)
{
    std::optional<std::filesystem::path> path = ExactFileSystemPath(file);
    if (!path)
        throw LutLoadError(FileSystemPathProblem(file));
    return std::move(*path);
}

} // namespace

// The header declares file_ before tables_, so file_ is already set when the tables are loaded
// from it.
LUTColourCorrection::LUTColourCorrection(std::wstring file)
    : file_(std::move(file)), tables_(LoadLutFile(LutPath(file_)))
{
}

Colour LUTColourCorrection::CorrectForDisplay(const Colour& c) const
{
    // Alpha is its own lower and upper bound, so only r, g and b are limited.
    const Colour unit = ClampColour(c, {0.0f, 0.0f, 0.0f, c.a}, {1.0f, 1.0f, 1.0f, c.a});
    return {PiecewiseLinearLookup(tables_.red, unit.r), PiecewiseLinearLookup(tables_.green, unit.g),
            PiecewiseLinearLookup(tables_.blue, unit.b), c.a};
}

Colour LUTColourCorrection::DecodeBytes(const Colour8& c) const
{
    return LineariseInput({c.r * kByteToUnit, c.g * kByteToUnit, c.b * kByteToUnit, c.a * kByteToUnit});
}

} // namespace Orvex::ColourCorrection
