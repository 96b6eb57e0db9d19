/*
 * Turns photometric text into a grid of intensities over the whole sphere, then into a read-only
 * function that interpolates the grid and draws directions from it. The constructor's steps run in
 * a fixed order: parse or fall back to the default, extend the angles to their full ranges,
 * convert, scale, reverse. Conversion leaves the angles descending, and the final reversal makes
 * them ascending again for the binary searches. The spherical function keeps its own copy of the
 * grid and weights one cell around each grid point.
 */
#include "lights/IESProfile.h"

#include "foundation/Logstream.h"
#include "foundation/WorkerGenerators.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <cmath>
#include <ostream>
#include <utility>

namespace Orvex {

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kDegree = 0.017453292f;
constexpr std::uint64_t kCountLimit = 0x3FFFFFFFFFFFFFFFull;

// Whitespace-separated numbers, as formatted stream input reads them; line ends of either
// kind and rows that wrap are all just whitespace.
class NumberReader {
public:
    explicit NumberReader(std::string_view text) : text_(text) {}

    // The whole token must be one finite number: "1.5x", "inf" and the empty token at the end of
    // the text all fail. from_chars takes no leading plus, so "+1.5" fails too.
    bool Read(float& value)
    {
        const std::string_view token = Next();
        const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
        return error == std::errc() && end == token.data() + token.size() && std::isfinite(value);
    }

    // A leading minus wraps around, as for unsigned stream input.
    bool Read(std::uint64_t& value)
    {
        // from_chars takes no sign for an unsigned type, so one is stripped here and a minus
        // applied afterwards. "-1" becomes 2^64 - 1, which the limits on counts and narrow fields
        // then refuse.
        std::string_view token = Next();
        const bool negative = !token.empty() && token.front() == '-';
        if (negative || (!token.empty() && token.front() == '+'))
            token.remove_prefix(1);
        const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
        if (error != std::errc() || end != token.data() + token.size() || token.empty())
            return false;
        if (negative)
            value = 0 - value;
        return true;
    }

    template <class Narrow>
    bool ReadNarrow(Narrow& value)
    {
        std::uint64_t wide = 0;
        if (!Read(wide) || wide > std::numeric_limits<Narrow>::max())
            return false;
        value = static_cast<Narrow>(wide);
        return true;
    }

    std::size_t Remaining() const { return text_.size() - position_; }

private:
    static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

    std::string_view Next()
    {
        while (position_ < text_.size() && IsSpace(text_[position_]))
            ++position_;
        const std::size_t start = position_;
        while (position_ < text_.size() && !IsSpace(text_[position_]))
            ++position_;
        return text_.substr(start, position_ - start);
    }

    std::string_view text_;
    std::size_t position_ = 0;
};

// The text after the tilt line, or none when the file has no usable one.
std::string_view AfterTiltLine(std::string_view text, std::string_view& line)
{
    std::size_t start = 0;
    // Without a tilt line the loop ends with some other line in the output, which is why Parse
    // tests it again.
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        start = end == std::string_view::npos ? text.size() : end + 1;
        if (line.size() >= 4 && line.find("TILT") != std::string_view::npos)
            break;
    }
    return text.substr(start);
}

bool ReadAngles(NumberReader& reader, std::vector<float>& angles, std::uint64_t count, float limit)
{
    angles.resize(count);
    for (float& angle : angles)
        if (!reader.Read(angle) || angle > limit)
            return false;
    return true;
}

} // namespace

Vector3 IESSamplingCell::Draw(float u1, float u2) const
{
    const float phi = phi0 + (phi1 - phi0) * u1;
    // Equal steps of cos(theta) cover equal solid angles, so u2 moves between the cosines, not the
    // angles. For a cell from 0 to pi, u2 = 0.5 gives c = 0, the horizon.
    const float c0 = std::cos(theta0);
    const float c = c0 + (std::cos(theta1) - c0) * u2;
    const float s = std::sin(std::acos(c));
    return {s * std::cos(phi), s * std::sin(phi), c};
}

IESProfile::IESProfile(std::string_view text)
{
    const std::string_view refusal = Parse(text);
    // Parse itself accepts types 0 to 3. After a refusal SetDefault replaces everything the later
    // steps use, while the other header fields keep whatever was read.
    if (!refusal.empty() || photometricType != 1) {
        GetLogstream() << "IES profile refused (" << (refusal.empty() ? "photometric type is not 1" : refusal)
                       << "): the uniform profile is used" << std::endl;
        SetDefault();
    }
    ExpandSymmetry();
    ConvertAngles();
    ScaleCandela();
    ReverseOrder();
}

std::string_view IESProfile::Parse(std::string_view text)
{
    std::string_view tilt;
    NumberReader reader(AfterTiltLine(text, tilt));
    if (tilt.size() < 4 || tilt.find("TILT") == std::string_view::npos)
        return "no TILT line";
    if (tilt.find("NONE") == std::string_view::npos)
        return "tilt data is not supported";

    std::uint64_t lamps = 0;
    if (!reader.Read(lamps) || !reader.Read(lumensPerLamp) || !reader.Read(candelaMultiplier) ||
        !reader.Read(verticalAngleCount) || !reader.Read(horizontalAngleCount) ||
        !reader.ReadNarrow(photometricType) || !reader.ReadNarrow(unitsType) || !reader.Read(width) ||
        !reader.Read(length) || !reader.Read(height))
        return "unreadable header";
    lampCount = static_cast<std::uint32_t>(lamps);
    if (verticalAngleCount > kCountLimit || horizontalAngleCount > kCountLimit)
        return "angle count too large";
    if (photometricType > 3)
        return "unknown photometric type";
    if (unitsType > 2)
        return "unknown units type";
    float discarded = 0.0f;
    if (!reader.Read(ballastFactor) || !reader.Read(discarded) || !reader.Read(inputWatts))
        return "unreadable ballast and watts";
    if (verticalAngleCount == 0 || horizontalAngleCount == 0)
        return "no angles";

    // Every value takes at least one character and a separator: counts the rest of the text
    // cannot hold are refused before anything is sized by them.
    const std::uint64_t values = (reader.Remaining() + 1) / 2;
    const std::uint64_t nv = verticalAngleCount;
    const std::uint64_t nh = horizontalAngleCount;
    // Tests nv + nh + nv * nh <= values without a sum or product that could overflow; nh is not
    // zero by now. For nv = 3 and nh = 2 the text needs 11 values: 11 gives (11 - 5) / 2 = 3 and
    // passes, 10 gives 2 and is refused.
    if (nv > values || nh > values - nv || nv > (values - nv - nh) / nh)
        return "more values than the text holds";

    if (!ReadAngles(reader, verticalAngles, nv, 180.0f))
        return "bad vertical angle";
    if (!ReadAngles(reader, horizontalAngles, nh, 360.0f))
        return "bad horizontal angle";
    // Mirroring builds on this 0, which reflects to exactly 180 and then to exactly 360, closing
    // the circle.
    if (horizontalAngles.front() != 0.0f)
        return "first horizontal angle is not 0";
    candela.assign(nh, std::vector<float>(nv));
    for (std::vector<float>& row : candela)
        for (float& value : row)
            if (!reader.Read(value))
                return "unreadable candela value";
    return {};
}

// The grid already spans both full ranges, so ExpandSymmetry adds nothing to it.
void IESProfile::SetDefault()
{
    candelaMultiplier = 1.0f;
    ballastFactor = 1.0f;
    horizontalAngles = {0.0f, 360.0f};
    verticalAngles = {0.0f, 180.0f};
    horizontalAngleCount = 2;
    verticalAngleCount = 2;
    candela.assign(2, std::vector<float>(2, 1500.0f));
}

void IESProfile::ExpandSymmetry()
{
    constexpr float kEpsilon = 1.1920929e-7f;
    const auto prepend = [this](float angle) {
        verticalAngles.insert(verticalAngles.begin(), angle);
        for (std::vector<float>& row : candela)
            row.insert(row.begin(), 0.0f);
    };
    const auto append = [this](float angle) {
        verticalAngles.push_back(angle);
        for (std::vector<float>& row : candela)
            row.push_back(0.0f);
    };
    // Outside the measured range the profile is dark. One zero goes right beside the first
    // measured angle and another at 0, so the intensity drops at once instead of fading across the
    // gap. For a first angle of 90, 90 - kEpsilon rounds back to 90: the angles begin 0, 90, 90
    // with values 0, 0, v.
    if (verticalAngles.front() != 0.0f) {
        const float below = std::max(verticalAngles.front() - kEpsilon, 0.0f);
        prepend(below);
        if (below != 0.0f)
            prepend(0.0f);
    }
    if (verticalAngles.back() != 180.0f) {
        const float above = verticalAngles.back() + kEpsilon >= 180.0f ? 180.0f : verticalAngles.back() + kEpsilon;
        append(above);
        if (above != 180.0f)
            append(180.0f);
    }

    // Counted before the extra row is added, whose 90 must not pass for the end of a quarter
    // profile below. A single measured row holds all round, which two equal rows express.
    const std::size_t fileCount = horizontalAngles.size();
    if (fileCount == 1) {
        horizontalAngles.push_back(90.0f);
        candela.push_back(candela.front());
    }
    // Mirrors place row k at the mirror image of its own angle, so that unevenly spaced
    // angles mirror truly.
    const auto mirror = [this](std::size_t count, float about) {
        // Starts below the last row, so the one on the mirror plane is not doubled: 0, 45, 90
        // about 180 gains 135 and 180.
        for (std::size_t i = 1; i < count; ++i) {
            const std::size_t k = count - 1 - i;
            horizontalAngles.push_back(about - horizontalAngles[k]);
            candela.push_back(candela[k]);
        }
    };
    // The quarter comes first because its result ends at 180 and so goes on to the second mirror:
    // 0, 90 grows to 0, 90, 180 and then to 0, 90, 180, 270, 360.
    if (horizontalAngles.back() == 90.0f && fileCount > 1)
        mirror(fileCount, 180.0f);
    if (horizontalAngles.back() == 180.0f)
        mirror(horizontalAngles.size(), 360.0f);
    horizontalAngleCount = horizontalAngles.size();
    verticalAngleCount = verticalAngles.size();
}

// The nadir's 0 becomes pi, the angle Evaluate gets from acos for the -z axis.
void IESProfile::ConvertAngles()
{
    for (float& v : verticalAngles)
        v = (180.0f - v) * kDegree;
    for (float& h : horizontalAngles)
        h = (360.0f - h) * kDegree;
}

void IESProfile::ScaleCandela()
{
    const float scale = candelaMultiplier * ballastFactor * 0.0020943952f;
    for (std::vector<float>& row : candela)
        for (float& value : row)
            value *= scale;
}

void IESProfile::ReverseOrder()
{
    std::reverse(verticalAngles.begin(), verticalAngles.end());
    std::reverse(horizontalAngles.begin(), horizontalAngles.end());
    // Values and rows turn round with their angles, so candela[k][j] still belongs to horizontal
    // angle k and vertical angle j.
    for (std::vector<float>& row : candela)
        std::reverse(row.begin(), row.end());
    std::reverse(candela.begin(), candela.end());
}

std::shared_ptr<const IESProfile::SphericalFunction> IESProfile::CreateSphericalFunction() const
{
    // The arguments are copied, so the function can outlive the profile.
    return std::make_shared<const SphericalFunction>(verticalAngles, horizontalAngles, candela);
}

IESProfile::SphericalFunction::SphericalFunction(std::vector<float> verticalAngles,
                                                 std::vector<float> horizontalAngles,
                                                 std::vector<std::vector<float>> candela)
    : vertical_(std::move(verticalAngles)), horizontal_(std::move(horizontalAngles)), candela_(std::move(candela))
{
    BuildSamplingTable();
}

float IESProfile::SphericalFunction::Evaluate(const Vector3& direction) const
{
    const Vector3 d = Normalise(direction);
    const float theta = std::acos(d.z);
    float phi = std::atan2(d.y, d.x);
    if (phi < 0.0f)
        phi += kTwoPi;
    return Lookup(theta, phi);
}

float IESProfile::SphericalFunction::Lookup(float theta, float phi) const
{
    const auto firstAbove = [](const std::vector<float>& angles, float x) {
        return static_cast<std::size_t>(std::upper_bound(angles.begin(), angles.end(), x) - angles.begin());
    };
    // Two equal angles would divide by zero; the lower one's value holds instead.
    const auto factor = [](float x, float low, float high) { return high > low ? (x - low) / (high - low) : 0.0f; };

    // At or past the last vertical angle (the nadir) that angle's values hold.
    std::size_t j = firstAbove(vertical_, theta);
    if (j == vertical_.size())
        j = vertical_.size() - 1;
    const std::size_t i = j == 0 ? 0 : j - 1;

    std::size_t k = firstAbove(horizontal_, phi);
    // Row 0 also serves, unblended, for a phi below the first angle. A profile of one measured row
    // has the angles 270 and 360 degrees by now, so this covers every phi below 270.
    if (k == horizontal_.size())
        k = 0;
    const std::size_t l = k == 0 ? 0 : k - 1;
    const float t = k == 0 ? 0.0f : factor(phi, horizontal_[l], horizontal_[k]);

    const std::vector<float>& low = candela_[l];
    const std::vector<float>& high = candela_[k];
    // Blends along phi at both vertical angles, then along theta: with a = 15, b = 25 and a theta
    // factor of 0.2 the answer is 17.
    const float a = low[i] + t * (high[i] - low[i]);
    const float b = low[j] + t * (high[j] - low[j]);
    return a + factor(theta, vertical_[i], vertical_[j]) * (b - a);
}

Vector3 IESProfile::SphericalFunction::SampleDirection() const
{
    RandomGeneratorMersenne& generator = GetWorkerMersenne();
    const IESSamplingCell& cell = *table_.Choose(generator.NextFloat()).item;
    // Drawn into named variables because the order in which call arguments are evaluated is
    // unspecified, and the same generator state could then give another direction.
    const float u1 = generator.NextFloat();
    const float u2 = generator.NextFloat();
    return cell.Draw(u1, u2);
}

void IESProfile::SphericalFunction::BuildSamplingTable()
{
    const std::size_t nv = vertical_.size();
    const std::size_t nh = horizontal_.size();
    // Reserved in full: the table points into it.
    cells_.reserve(nv * nh);
    table_.Reserve(nv * nh);
    for (std::size_t i = 0; i < nh; ++i) {
        // Cells meet halfway between neighbouring angles, and the outer ones reach the ends of the
        // range, so together they tile the sphere. Vertical angles of 0, 90 and 180 degrees give
        // cells 0 to 45, 45 to 135 and 135 to 180.
        const float phi0 = i == 0 ? 0.0f : (horizontal_[i] + horizontal_[i - 1]) / 2.0f;
        const float phi1 = i == nh - 1 ? kTwoPi : (horizontal_[i] + horizontal_[i + 1]) / 2.0f;
        for (std::size_t j = 0; j < nv; ++j) {
            const float theta0 = j == 0 ? 0.0f : (vertical_[j] + vertical_[j - 1]) / 2.0f;
            const float theta1 = j == nv - 1 ? kPi : (vertical_[j] + vertical_[j + 1]) / 2.0f;
            const IESSamplingCell& cell = cells_.emplace_back(IESSamplingCell{theta0, theta1, phi0, phi1});
            // The first two factors are the cell's solid angle. A cell of zero intensity gets zero
            // weight.
            table_.Add(&cell, std::fabs(std::cos(theta0) - std::cos(theta1)) * (phi1 - phi0) * candela_[i][j]);
        }
    }
    table_.Normalise();
}

} // namespace Orvex
