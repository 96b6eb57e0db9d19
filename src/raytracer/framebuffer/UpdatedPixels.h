#pragma once
// The pixels whose updated flag filing set since the flags were last cleared, noted by the
// worker that set it, so that a display update visits only those. Whatever sets every flag or
// forgets which pixels hold computed colours (a new pixel grid, deleting the samples, a
// sampling restart, a refilter) marks them all instead.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Orvex {

class PixelSample;

class UpdatedPixels {
public:
    // All pixels, until the first Clear.
    UpdatedPixels();

    // A pixel whose flag worker w's addition set; only that worker notes into its list while
    // a pass runs. An addition sets a clear flag once between two resets, so each pixel is
    // noted at most once.
    void Note(std::size_t worker, PixelSample& pixel) { lists[worker].pixels.push_back(&pixel); }
    void NoteAll() { all = true; }
    bool AreAll() const { return all; }
    // Forgets the notes and the mark, keeping the lists' storage for the next pass.
    void Clear();

    // The notes of each worker, in the order it noted them.
    std::size_t ListCount() const { return lists.size(); }
    const std::vector<PixelSample*>& Notes(std::size_t worker) const { return lists[worker].pixels; }

private:
    // A cache line apart per worker.
    struct alignas(64) List {
        std::vector<PixelSample*> pixels;
    };
    std::vector<List> lists;
    bool all = true;
};

} // namespace Orvex
