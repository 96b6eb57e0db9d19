#pragma once
// Pixel reconstruction filters: a weight for an offset (dx, dy) in pixels from a pixel's
// centre, zero outside the footprint -width/2 <= d <= width/2 (inclusive; NaN is outside).
// Weights are not normalised: the pixel filter divides by their sum. Filters never change
// once built and are shared between threads.
namespace Orvex {

class Filter {
public:
    virtual ~Filter() = default;
    virtual float Weight(float dx, float dy) const = 0;

    float GetWidthX() const { return widthX; }
    float GetWidthY() const { return widthY; }
    float GetHalfWidthX() const { return widthX * 0.5f; }
    float GetHalfWidthY() const { return widthY * 0.5f; }
    bool InSupport(float dx, float dy) const
    {
        return -GetHalfWidthX() <= dx && dx <= GetHalfWidthX() && -GetHalfWidthY() <= dy && dy <= GetHalfWidthY();
    }

protected:
    Filter(float widthX_, float widthY_) : widthX(widthX_), widthY(widthY_) {}

private:
    float widthX;
    float widthY;
};

// 1 inside the footprint.
class BoxFilter final : public Filter {
public:
    BoxFilter(float widthX, float widthY) : Filter(widthX, widthY) {}
    float Weight(float dx, float dy) const override;
};

// (wx/2 - |dx|) * (wy/2 - |dy|) inside the footprint.
class TriangleFilter final : public Filter {
public:
    TriangleFilter(float widthX, float widthY) : Filter(widthX, widthY) {}
    float Weight(float dx, float dy) const override;
};

// max(0, exp(-alpha d^2) - edge) per axis, alpha = 10 / width^2, so each axis falls to 0 at
// the footprint's edge.
class GaussianFilter final : public Filter {
public:
    GaussianFilter(float widthX, float widthY);
    float Weight(float dx, float dy) const override;

    float GetEdgeX() const { return edgeX; }
    float GetEdgeY() const { return edgeY; }
    float GetAlphaX() const { return alphaX; }
    float GetAlphaY() const { return alphaY; }

private:
    float edgeX;
    float edgeY;
    float alphaX;
    float alphaY;
};

// The Mitchell-Netravali cubic of 2 |d| / width per axis: the footprint spans only its inner
// piece, so the weight stays positive and is b/6 at the edge.
class MitchellFilter final : public Filter {
public:
    static constexpr float kOneThird = 1.0f / 3.0f;

    MitchellFilter(float widthX, float widthY, float b = kOneThird, float c = kOneThird);
    float Weight(float dx, float dy) const override;

    float GetB() const { return b; }
    float GetC() const { return c; }
    float GetInverseWidthX() const { return inverseWidthX; }
    float GetInverseWidthY() const { return inverseWidthY; }

private:
    float b;
    float c;
    float inverseWidthX;
    float inverseWidthY;
};

// The one-dimensional cubic of the filter's b and c at t = |2 x|.
float MitchellKernel(const MitchellFilter& filter, float x);

} // namespace Orvex
