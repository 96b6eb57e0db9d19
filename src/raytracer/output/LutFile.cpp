/*
 * Parses LUT text into three tables of floats. LoadLutFile reads the whole file into memory and
 * hands it to ReadLut, which picks the bit depths from a comment line and, at a table header,
 * calls ReadBlock for red, green and blue in turn. The bit-depth line must come before the table
 * header, because its output maximum is the divisor for the table values.
 */
#include "output/LutFile.h"

#include "output/LutLoadError.h"
#include "platform/RegularFile.h"

#include <cstdio>
#include <sstream>
#include <string>

namespace Orvex::ColourCorrection {

namespace {

constexpr std::size_t kHeaderLineLimit = 199;
constexpr std::size_t kTableLineLimit = 14;

struct Line {
    std::string text;
    bool tooLong = false;
};

// One line without its LF or CR LF; at most `limit` characters are kept and the rest of a
// longer line is skipped, so no line costs more memory than the limit.
bool ReadLine(std::istream& in, std::size_t limit, Line& line)
{
    line.text.clear();
    line.tooLong = false;
    std::streambuf& buffer = *in.rdbuf();
    bool any = false;
    for (;;) {
        // Reading from the buffer directly bypasses the stream's state, so the end-of-file bit is
        // set by hand.
        const int c = buffer.sbumpc();
        if (c == std::char_traits<char>::eof()) {
            in.setstate(std::ios::eofbit);
            break;
        }
        any = true;
        if (c == '\n')
            break;
        // One character over the limit is kept to leave room for a CR: with a limit of 14, 14
        // characters and a CR still fit once the CR is removed, while 15 other characters count as
        // too long.
        if (line.text.size() < limit + 1)
            line.text.push_back(static_cast<char>(c));
    }
    if (!line.text.empty() && line.text.back() == '\r')
        line.text.pop_back();
    if (line.text.size() > limit) {
        line.text.resize(limit);
        line.tooLong = true;
    }
    // True for an empty line and for a last line without LF; false only when no character was
    // left.
    return any;
}

std::uint16_t MaxValue(int bits)
{
    // Computed in 32 bits, so 16 gives 65536 - 1 = 65535. The mask keeps the shift below 32 for
    // whatever number the file holds; 32 itself becomes a shift of 0 and gives 0.
    return static_cast<std::uint16_t>((std::uint32_t{1} << (static_cast<unsigned>(bits) & 31u)) - 1u);
}

std::vector<float> ReadBlock(std::istream& in, int size, float maxOutput, const char* failure)
{
    // Grows line by line instead of reserving the size from the header, so a huge size without
    // data costs no memory.
    std::vector<float> table;
    bool failed = false;
    Line line;
    for (int i = 0; i < size; ++i) {
        if (!ReadLine(in, kTableLineLimit, line))
            throw LutLoadError(failure); // the file ends inside the block
        int value = 0;
        // The tab in the format matches any run of white space, even none, so an unindented number
        // is read too.
        if (line.tooLong || std::sscanf(line.text.c_str(), "\t%d", &value) != 1) {
            failed = true;
            value = 0;
        }
        // With 10 output bits the divisor is 1023, so 1023 becomes 1.0.
        table.push_back(static_cast<float>(value) / maxOutput);
    }
    if (failed)
        throw LutLoadError(failure);
    return table;
}

} // namespace

LutTables ReadLut(std::istream& in)
{
    LutTables tables;
    Line line;
    while (ReadLine(in, kHeaderLineLimit, line)) {
        int inputBits = 0;
        int outputBits = 0;
        // Holds the 199 characters that %199s may store and the terminating zero; the text itself
        // is not used.
        char word[kHeaderLineLimit + 1];
        if (std::sscanf(line.text.c_str(), "#   LUT to convert %d-bit%199s to %d", &inputBits, word, &outputBits) == 3) {
            tables.maxInput = MaxValue(inputBits);
            tables.maxOutput = MaxValue(outputBits);
            continue;
        }
        int channels = 0;
        int size = 0;
        if (std::sscanf(line.text.c_str(), "LUT: %d %d", &channels, &size) != 2)
            continue;
        if (channels != 3)
            throw LutLoadError("LUT Error: File containes unsupported number of channels.");
        if (size <= 0)
            throw LutLoadError("LUT Error: Invalid table size");
        // Without a usable bit depth every value would be divided by 0.
        if (tables.maxOutput == 0)
            throw LutLoadError("LUT Error: Missing or invalid output bit depth.");
        const float maxOutput = tables.maxOutput;
        std::vector<float> red =
            ReadBlock(in, size, maxOutput, "LUT Error: Failed to read red channel data. Unexpected values.");
        std::vector<float> green =
            ReadBlock(in, size, maxOutput, "LUT Error: Failed to read green channel data. Unexpected values.");
        std::vector<float> blue =
            ReadBlock(in, size, maxOutput, "LUT Error: Failed to read blue Channel data. Unexpected values.");
        tables.red = std::move(red);
        tables.green = std::move(green);
        tables.blue = std::move(blue);
    }
    return tables;
}

LutTables LoadLutFile(const std::filesystem::path& file)
{
    platform::FileContent content = platform::ReadRegularFile(file, kMaxLutFileBytes);
    if (!content)
        throw LutLoadError("Failed to open LUT file.", content.why);
    std::istringstream in(std::move(content.bytes));
    return ReadLut(in);
}

} // namespace Orvex::ColourCorrection
