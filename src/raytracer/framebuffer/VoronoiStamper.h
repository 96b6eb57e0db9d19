#pragma once
// The Voronoi grid of the render region and the stamps that keep it: each worker notes the pixels
// that receive their first sample, and the notes are stamped into the grid, on the workers, when a
// reader needs the nearest centres. A stamp's disc is written four cells at a time, band by band
// of rows, past the blocks and row segments whose cells are all nearer their own centres already.
#include "foundation/Grid.h"
#include "foundation/ParallelFor.h"
#include "framebuffer/PixelSample.h"
#include "framebuffer/VoronoiGrid.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace Orvex {

class VoronoiStamper {
public:
    // The widest reach of a stamp.
    static constexpr std::int64_t kWidestStamp = 65;

    // Notes for every worker; the grid is resized and cleared before the first stamp. The
    // pixels are the region's, whose addresses the centres' cells hold.
    explicit VoronoiStamper(const Grid<PixelSample>& pixels);

    void Resize(std::uint64_t width, std::uint64_t height);
    // No centre known, no notes, no batches set aside.
    void Clear();

    // On a worker: the pixel at region coordinates (x, y), of tile-order key `key`, has just
    // received its first sample; its disc reaches `radius`. Only noted here.
    void Note(std::uint32_t key, std::uint32_t x, std::uint32_t y, std::int32_t radius, const PixelSample* pixel);
    // Stamps the noted first samples in the tile order of their pixels, the order in which a
    // single worker meets them in a pass, a later stamp winning a tie. Called from outside the
    // worker team.
    void Apply();
    // Sets the noted stamps aside as one batch instead, for an update that resolves no colours:
    // the batches are stamped in their order before anything reads the grid.
    void Defer();
    // Stamps the batches set aside; Apply begins with it.
    void ApplyDeferred();
    // Apply in steps, for a caller that runs them on the workers alongside other work: Take on
    // the render thread (false when nothing is noted), then SortList for every list, then
    // StampBand for every band once all the lists are sorted.
    bool Take();
    std::uint64_t ListCount() const { return noted.size(); }
    void SortList(std::uint64_t list);
    // The region's rows in bands that are stamped apart.
    std::uint64_t BandCount() const;
    IndexRange BandRows(std::uint64_t band) const;
    std::uint64_t BandOf(std::uint64_t row) const;
    void StampBand(std::uint64_t band);

    // The grid as stamped so far.
    const VoronoiGrid& GetGrid() const { return voronoi; }

private:
    // A first sample not yet stamped: its pixel's tile-order key, region coordinates and reach.
    struct Stamp {
        std::uint32_t key;
        std::uint32_t x;
        std::uint32_t y;
        std::int32_t radius;
        const PixelSample* pixel;
    };
    // Per worker, the stamps it noted since the last application; each written by its own
    // worker only, and kept at their capacity.
    struct alignas(64) StampList {
        std::vector<Stamp> stamps;
    };
    // Row segments of the grid a band keeps a bound for: kTileColumns wide, a band's segments of
    // one tile column making a block.
    std::uint64_t TileCount() const;
    // The stamp's disc over the rows [firstRow, endRow) of a band, but for the cells it cannot
    // reach nearer than `blockFarthest` and `farthest` say their block and row segment already
    // are. Leaves the bounds of the segments it reaches exact.
    void StampRows(const Stamp& stamp, std::int64_t firstRow, std::int64_t endRow);
    // Sorts and stamps the noted lists once taken.
    void StampNoted();
    // What stamping a first sample of every pixel of the region leaves, in whatever order:
    // every pixel its own centre, every bound 0.
    void MakeEveryPixelACentre();
    // Empties the batches set aside into the spare ones.
    void ForgetDeferredStamps();

    const Grid<PixelSample>& pixels;
    VoronoiGrid voronoi;
    // The grid's distances, each row padded with 0 to whole segments, so that the stamps read
    // them without the references beside them.
    std::vector<std::int32_t> distances;
    // Per row segment of the grid, block by block, a block's segments row after row: the
    // farthest any of its cells is from its nearest centre. Exact, since a stamp that reaches
    // a segment sees all of it.
    std::vector<std::int32_t> farthest;
    // Per block, band after band: the largest bound of its segments.
    std::vector<std::int32_t> blockFarthest;
    std::vector<StampList> noted;
    // The batches Defer set aside, oldest first, with how many stamps they hold; their lists go
    // back to `spareBatches` once stamped, keeping their capacity.
    std::vector<std::vector<StampList>> deferredStamps;
    std::uint64_t deferredCount = 0;
    std::vector<std::vector<StampList>> spareBatches;
    // Per noted list, per band: the list's stamps that reach the band, in key order; each
    // list's written by its own sort, each band's emptied by its own stamping.
    struct alignas(64) BandedStamps {
        std::vector<std::vector<Stamp>> bands;
    };
    std::vector<BandedStamps> banded;
    // Set by noting workers, cleared by the application.
    std::atomic<bool> unapplied{false};
};

} // namespace Orvex
