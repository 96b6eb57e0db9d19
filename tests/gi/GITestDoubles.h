#pragma once
// A photon source whose colour the test sets, and records that name it.
#include "foundation/Sample.h"
#include "gi/VirtualLightRecord.h"

#include <memory>
#include <vector>

namespace test {

class SourceDouble final : public Orvex::Sample {
public:
    explicit SourceDouble(const Orvex::Colour& colour) : colour(colour) {}
    bool VisitChildrenWithPosition(const Orvex::SampleVisitor&, const Orvex::SampleContext&) override { return true; }
    bool VisitChildren(const Orvex::SampleVisitor&, const Orvex::SampleContext&) override { return true; }
    void* GetBlock() override { return this; }
    Orvex::Colour GetColour(const Orvex::SampleContext&) const override { return colour; }

    Orvex::Colour colour;
};

// Records of one white source; the list owns them.
struct RecordSet {
    SourceDouble source{Orvex::Colour(1.0f, 1.0f, 1.0f, 1.0f)};
    Orvex::VirtualLightList list;

    void Add(const Orvex::Point& p, const Orvex::Normal& n, const Orvex::Colour& c)
    {
        list.records.push_back(new Orvex::VirtualLightRecord(p, n, c, &source));
    }
};

} // namespace test
