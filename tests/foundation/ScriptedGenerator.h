#pragma once
// A generator double that hands out a fixed list of floats, over and over.
#include "foundation/RandomNumberGenerator.h"

#include <cstddef>
#include <initializer_list>
#include <vector>

class ScriptedGenerator final : public Orvex::RandomNumberGenerator {
public:
    ScriptedGenerator(std::initializer_list<float> values_) : values(values_) {}

    float NextFloat() override { return values[next++ % values.size()]; }
    std::uint32_t NextIndex(std::uint32_t n) override { return Orvex::UnitDrawToIndex(NextFloat(), n); }
    std::uint32_t NextUInt() override { return Orvex::UnitDrawToUInt(NextFloat()); }
    void Seed(std::uint32_t) override { next = 0; }

    std::size_t Drawn() const { return next; }

private:
    std::vector<float> values;
    std::size_t next = 0;
};
