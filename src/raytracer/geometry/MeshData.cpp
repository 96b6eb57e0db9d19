#include "geometry/MeshData.h"

#include "geometry/BoxOperations.h"
#include "geometry/MeshKDTree.h"

#include <cmath>

namespace Orvex {

MeshData::MeshData() = default;

MeshData::~MeshData() = default;

void MeshData::BuildRecords()
{
    if (!records.empty())
        return;
    records.reserve(triangles.size());
    largestMarginTerms = {0.0f, 0.0f};
    for (MeshTriangle& triangle : triangles) {
        if (!triangle.IsValid())
            continue;
        triangle.Prepare();
        records.push_back(MakeTriangleRecord(triangle));
        const EdgeMarginTerms terms = MarginTermsOf(records.back());
        largestMarginTerms.corner = std::fmax(largestMarginTerms.corner, terms.corner);
        largestMarginTerms.edges = std::fmax(largestMarginTerms.edges, terms.edges);
    }
}

void MeshData::BuildBounds()
{
    if (IsValid(bounds))
        return;
    for (const Point& p : points)
        bounds.ExtendByPoint(p);
}

BoundingBox MeshData::RecordBounds(std::size_t j) const
{
    const MeshTriangle& triangle = *records[j].triangle;
    BoundingBox box = BoundingBox::FromPoints(triangle.GetPoint(0), triangle.GetPoint(1));
    box.ExtendByPoint(triangle.GetPoint(2));
    return box;
}

} // namespace Orvex
