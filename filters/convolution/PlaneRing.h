#pragma once

#include "convolution/PixelRows.h"
#include "convolution/Taps.h"
#include "simd/CompilerHints.h"
#include "simd/TapLoopSet.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>

// Every source row the kernel reaches is converted once into three planes
// (R, G, B) that already hold the wrapped neighbouring columns, so a tap at
// kernel column kx reads plane[x + kx] for output column x with no remainder
// at all. A ring of such rows follows the output row down the image.
//
// Planes are whole lines apart, and the column under the kernel's centre
// starts a line at the image column where the row driver's blocks start
// (those start on the output's lines where the vector loops stream): of a
// 3 x 3 kernel's loads for such a block, only those beside the centre column
// straddle two cache lines. Output rows that are not whole lines apart start
// their blocks elsewhere in the planes (simd/TapLoopsAvx512.cpp loads in halves
// there).

constexpr size_t kPlaneAlignment = 64;  // bytes: one cache line, one AVX-512 vector

// Which rows and padded columns a ring holds for a kernel of the given size.
struct RingShape {
    int rows;         // the kernel's, and the one above it for a running sum
    int firstRow;     // source row of ring row 0 for output row 0, before wrapping
    int borderLeft;   // padded columns left of the image
    int borderRight;  // and right of it
};

RingShape ringShape(int kernelWidth, int kernelHeight, TapOrigin origin);

// The source column of each padded column outside an image `width` wide: the
// ones left of the image first, then those right of it, wrapping more than
// once for images narrower than the kernel.
void fillBorderColumns(const RingShape& shape, int width, int* border);

int wrapIndex(long long i, int n);

inline int nextIndex(int i, int n) { return i + 1 == n ? 0 : i + 1; }

// Sample is the plane element: the channel as an integer or a double, or,
// with a shared weight, the channel times that weight.
template <class Sample, bool SharedWeight>
KELVOR_ALWAYS_INLINE Sample sampleOf(uint32_t channel, Sample weight) {
    if constexpr (SharedWeight) {
        return static_cast<Sample>(static_cast<Sample>(channel) * weight);
    } else {
        (void)weight;
        return static_cast<Sample>(channel);
    }
}

template <class Sample>
class PlaneRing {
public:
    // Holds the rows `shape` asks of `source`; false when the memory cannot be
    // had. `doubleRow` (double planes only) and `int16Row` (int16 planes
    // only), each null for the compiler's loop, convert the inside of a row;
    // with a shared weight every sample is channel * sharedWeight. Image
    // column `lineColumn` (0 to 15) starts a line in every plane.
    bool allocate(const ConstPixelRows& source, const RingShape& shape, DoubleRowLoop doubleRow,
                  Int16RowLoop int16Row, Sample sharedWeight, int lineColumn) {
        source_ = source;
        shape_ = shape;
        doubleRow_ = doubleRow;
        int16Row_ = int16Row;
        sharedWeight_ = sharedWeight;
        const int h = source.height;
        const int slots = h <= shape.rows ? h : shape.rows;
        constexpr size_t perVector = kPlaneAlignment / sizeof(Sample);
        const size_t columns = static_cast<size_t>(source.width) + static_cast<size_t>(borderColumns());
        stride_ = (columns + perVector - 1) / perVector * perVector;
        if (stride_ > (SIZE_MAX - perVector) / (3 * sizeof(Sample)) / static_cast<size_t>(slots)) return false;
        border_.reset(new (std::nothrow) int[static_cast<size_t>(borderColumns())]);
        slotOfRow_.reset(new (std::nothrow) int[static_cast<size_t>(shape.rows)]);
        memory_.reset(new (std::nothrow) Sample[3 * stride_ * static_cast<size_t>(slots) + perVector]);
        if (!border_ || !slotOfRow_ || !memory_) return false;
        planes_ = memory_.get();
        while (reinterpret_cast<uintptr_t>(planes_ + shape.borderLeft + lineColumn) % kPlaneAlignment != 0) ++planes_;
        fillBorderColumns(shape, source.width, border_.get());
        return true;
    }

    // Samples from one channel's plane to the next; a ring row is three planes.
    size_t stride() const { return stride_; }

    // Channel c of ring row `row` for the current output row, from padded column 0.
    KELVOR_ALWAYS_INLINE const Sample* plane(int row, int c) const {
        const size_t slot = static_cast<size_t>(slotOfRow_[row]);
        return planes_ + (slot * 3 + static_cast<size_t>(c)) * stride_;
    }

    // Either every source row is held (an image no taller than the ring), or
    // a ring: ring row r of output row y lives in slot (y + r) % rows and
    // holds source row y + r + firstRow, wrapped. Slots and source rows
    // advance by one per output row, so no remainder is needed after the start.

    // Converts the rows that are held throughout, or all but the last ring row
    // of output row 0.
    template <bool SharedWeight>
    KELVOR_ALWAYS_INLINE void start() {
        head_ = 0;
        entering_ = 0;
        if (resident()) {
            for (int row = 0; row < source_.height; ++row) convertRow<SharedWeight>(row, row);
        } else {
            entering_ = wrapIndex(shape_.firstRow, source_.height);
            for (int slot = 0; slot + 1 < shape_.rows; ++slot) {
                convertRow<SharedWeight>(slot, entering_);
                entering_ = nextIndex(entering_, source_.height);
            }
        }
    }

    // Makes the ring hold output row y's rows, for y = 0, 1, ... after start.
    // Returns the source row that enters next, for fetching ahead; null when
    // every row is held.
    template <bool SharedWeight>
    KELVOR_ALWAYS_INLINE const uint8_t* advance(int y) {
        const int h = source_.height;
        const int rows = shape_.rows;
        if (resident()) {
            int row = wrapIndex(static_cast<long long>(y) + shape_.firstRow, h);
            for (int r = 0; r < rows; ++r) {
                slotOfRow_[r] = row;
                row = nextIndex(row, h);
            }
            return nullptr;
        }
        // The last ring row takes the slot that row y - 1 has just left.
        convertRow<SharedWeight>(head_ == 0 ? rows - 1 : head_ - 1, entering_);
        entering_ = nextIndex(entering_, h);
        int slot = head_;
        for (int r = 0; r < rows; ++r) {
            slotOfRow_[r] = slot;
            slot = nextIndex(slot, rows);
        }
        head_ = nextIndex(head_, rows);
        return source_.pixels + static_cast<size_t>(entering_) * source_.pitch;
    }

private:
    int borderColumns() const { return shape_.borderLeft + shape_.borderRight; }
    bool resident() const { return source_.height <= shape_.rows; }

    // Converts a source row with borderLeft / borderRight padded columns
    // beside it. Only beyond the image's edges do they wrap, through the
    // border table.
    template <bool SharedWeight>
    KELVOR_ALWAYS_INLINE void convertRow(int slot, int sourceRow) {
        const uint32_t* in =
            reinterpret_cast<const uint32_t*>(source_.pixels + static_cast<size_t>(sourceRow) * source_.pitch);
        Sample* __restrict r = planes_ + (static_cast<size_t>(slot) * 3) * stride_;
        Sample* __restrict g = r + stride_;
        Sample* __restrict b = g + stride_;
        const Sample k = sharedWeight_;
        const int w = source_.width;
        const int borderLeft = shape_.borderLeft;
        const int borderRight = shape_.borderRight;
        const int* border = border_.get();
        auto put = [&](int i, uint32_t p) {
            r[i] = sampleOf<Sample, SharedWeight>((p >> 16) & 0xFF, k);
            g[i] = sampleOf<Sample, SharedWeight>((p >> 8) & 0xFF, k);
            b[i] = sampleOf<Sample, SharedWeight>(p & 0xFF, k);
        };
        // Padded column i is source column i - borderLeft.
        for (int i = 0; i < borderLeft; ++i) put(i, in[border[i]]);
        Sample* __restrict ri = r + borderLeft;
        Sample* __restrict gi = g + borderLeft;
        Sample* __restrict bi = b + borderLeft;
        int done = 0;
        if constexpr (std::is_same_v<Sample, double>) {
            if (doubleRow_) done = doubleRow_(in, w, SharedWeight, k, ri, gi, bi);
        } else if constexpr (std::is_same_v<Sample, int16_t> && !SharedWeight) {
            if (int16Row_) done = int16Row_(in, w, ri, gi, bi);
        }
        for (int x = done; x < w; ++x) {
            const uint32_t p = in[x];
            ri[x] = sampleOf<Sample, SharedWeight>((p >> 16) & 0xFF, k);
            gi[x] = sampleOf<Sample, SharedWeight>((p >> 8) & 0xFF, k);
            bi[x] = sampleOf<Sample, SharedWeight>(p & 0xFF, k);
        }
        for (int i = 0; i < borderRight; ++i) put(borderLeft + w + i, in[border[borderLeft + i]]);
    }

    ConstPixelRows source_{};
    RingShape shape_{};
    DoubleRowLoop doubleRow_ = nullptr;
    Int16RowLoop int16Row_ = nullptr;
    Sample sharedWeight_{};
    size_t stride_ = 0;
    Sample* planes_ = nullptr;  // rows * 3 planes of `stride` samples
    int head_ = 0;              // slot of ring row 0
    int entering_ = 0;          // source row that enters the ring for the current output row
    std::unique_ptr<int[]> border_;
    std::unique_ptr<int[]> slotOfRow_;  // ring row -> slot
    std::unique_ptr<Sample[]> memory_;
};
