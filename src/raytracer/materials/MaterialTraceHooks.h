#pragma once
// The material operations that the renderer's trace services hand to the foundation.
namespace Orvex {

class Intersectable;
class Material;
class MaterialSample;
class Sample;
class TraceContext;

Sample* CreateMaterialSample(const Material& material, TraceContext& context);
bool IsMaterialOpaque(const Material& material, const Intersectable& object);
float GetMaterialTransparency(const Material& material, const Intersectable& object);
// The occluded total of an occluded material sample, or null.
float* GetOcclusionTotal(Sample& owner);
// The sample as a material sample, or null.
MaterialSample* AsMaterialSample(Sample& sample);

} // namespace Orvex
