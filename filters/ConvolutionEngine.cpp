#include "ConvolutionEngine.h"

#include "CacheLines.h"
#include "CompilerHints.h"
#include "CpuDispatch.h"
#include "TapLoopsAvx2.h"
#include "ConvolutionAvx512.h"

#include <memory>
#include <new>
#include <type_traits>

// Scheduling: every source row the kernel reaches is converted once into three
// planes (R, G, B) that already hold the wrapped neighbouring columns, so a tap
// at kernel column kx reads plane[x + kx] for output column x with no
// remainder at all. A ring of such rows follows the output row down the image.
// Strips of columns, each all the way down, would keep the ring in the
// first-level cache, but measure slower than whole rows even for the AVX-512
// blur (0.16 against 0.23 of memcpy): their short row pieces cost more in the
// TLB and the prefetchers than the cache saves.
// Output rows are done in blocks that stay in the first-level cache; within a
// block each group of taps is one loop over the pixels, which the compiler
// vectorises across neighbouring pixels while every pixel still adds its taps
// in kernel order. A kernel of at most kMaxGroup taps (any 3 x 3) is one
// group: its sums stay in registers and are finished in the same pass. On
// AVX2, int16 and double sums of one group have tap loops of their own
// (TapLoopsAvx2.h); on AVX-512 the double rows and sums do (ConvolutionAvx512.h).
// Integer sums, exact in any order, may instead run down
// the image: each row from the one above and a difference kernel.

namespace {

constexpr int kBlock = 256;   // pixels per pass of the tap loops
constexpr int kMaxGroup = 9;  // taps added per pass: a whole 3 x 3 kernel
constexpr size_t kPlaneAlignment = 64;  // bytes: one cache line, one AVX-512 vector
#if KELVOR_HAVE_AVX2_CLONES
static_assert(kMaxGroup <= kTapLoopMax, "one group must fit the AVX2 tap loops");
#endif

template <class T>
std::unique_ptr<T[]> allocate(size_t count) {
    return std::unique_ptr<T[]>(new (std::nothrow) T[count]);
}

int wrap(long long i, int n) {
    const long long r = i % n;
    return static_cast<int>(r < 0 ? r + n : r);
}

int next(int i, int n) { return i + 1 == n ? 0 : i + 1; }

template <class T>
struct Tap {
    int row;     // of the ring, 0 for the kernel's first row
    int column;  // offset into the padded planes
    T weight;
};

template <class T>
struct TapList {
    const Tap<T>* taps;
    const int* groupEnd;  // group g is taps [groupEnd[g - 1], groupEnd[g]), at most kMaxGroup
    int groups;
};

// Sample is the plane element and the accumulator: the channel as an integer
// or a double, or, with SharedWeight, the channel times the one weight.
template <class Sample>
struct Job {
    const uint8_t* src;
    size_t srcPitch;
    uint8_t* dst;
    size_t dstPitch;
    int w;
    int h;
    int rows;       // ring rows: the kernel's, and the one above it for a running sum
    int firstRow;   // source row of ring row 0 for output row 0, before wrapping
    const int* border;  // source column of each padded column outside the image
    int borderLeft;
    int borderRight;
    TapList<Sample> direct;   // the kernel
    TapList<Sample> running;  // the difference kernel, for rows after the first
    int shift;
    Sample sharedWeight;
    double factor;
    double bias;
    int32_t multiplier;  // for Finish::Scaled
    int32_t offset;      // for Finish::Offset and Finish::Scaled
    Sample* cache;       // rows * 3 planes of `stride` samples
    size_t stride;
    int* slotOfRow;      // rows entries
    Sample* sums;        // running sum: two rows of 3 channels `stride` apart, w + 2 each, wrapped at both ends
    bool avx512;         // double rows and one-group tap loops in AVX-512 (ConvolutionAvx512.h)
};

template <class Sample, bool SharedWeight>
KELVOR_ALWAYS_INLINE Sample sampleOf(uint32_t channel, Sample weight) {
    if constexpr (SharedWeight) {
        return static_cast<Sample>(static_cast<Sample>(channel) * weight);
    } else {
        (void)weight;
        return static_cast<Sample>(channel);
    }
}

// Converts the padded columns [first, end) of a source row and borderLeft /
// borderRight beside them. Only beyond the image's edges do they wrap,
// through the border table.
template <class Sample, bool SharedWeight, bool Avx2>
KELVOR_ALWAYS_INLINE void convertRow(const Job<Sample>& job, int slot, int sourceRow, int first, int end) {
    const uint32_t* in = reinterpret_cast<const uint32_t*>(job.src + static_cast<size_t>(sourceRow) * job.srcPitch);
    Sample* __restrict r = job.cache + (static_cast<size_t>(slot) * 3) * job.stride;
    Sample* __restrict g = r + job.stride;
    Sample* __restrict b = g + job.stride;
    const Sample k = job.sharedWeight;
    auto put = [&](int i, uint32_t p) {
        r[i] = sampleOf<Sample, SharedWeight>((p >> 16) & 0xFF, k);
        g[i] = sampleOf<Sample, SharedWeight>((p >> 8) & 0xFF, k);
        b[i] = sampleOf<Sample, SharedWeight>(p & 0xFF, k);
    };
    // Padded column i is source column from + i.
    const int from = first - job.borderLeft;
    const int inside = from < 0 ? 0 : from;
    const int insideEnd = end + job.borderRight < job.w ? end + job.borderRight : job.w;
    for (int c = from; c < inside; ++c) put(c - from, in[job.border[c + job.borderLeft]]);
    Sample* __restrict ri = r + (inside - from);
    Sample* __restrict gi = g + (inside - from);
    Sample* __restrict bi = b + (inside - from);
    const uint32_t* ins = in + inside;
    const int n = insideEnd - inside;
    int done = 0;
#if KELVOR_HAVE_AVX2_CLONES
    if constexpr (Avx2 && std::is_same_v<Sample, double>) {
        if (job.avx512) done = doubleRowAvx512(ins, n, SharedWeight, k, ri, gi, bi);
    }
#endif
    for (int x = done; x < n; ++x) {
        const uint32_t p = ins[x];
        ri[x] = sampleOf<Sample, SharedWeight>((p >> 16) & 0xFF, k);
        gi[x] = sampleOf<Sample, SharedWeight>((p >> 8) & 0xFF, k);
        bi[x] = sampleOf<Sample, SharedWeight>(p & 0xFF, k);
    }
    for (int c = insideEnd; c < end + job.borderRight; ++c) {
        put(c - from, in[job.border[job.borderLeft + c - job.w]]);
    }
}

// The N taps of a group, held where the compiler keeps them in registers:
// term(i, at) is tap i's product at element `at` of its samples.
template <class Sample, bool SharedWeight, int N>
struct GroupTaps {
    const Sample* s[N];
    Sample weight[N];

    KELVOR_ALWAYS_INLINE GroupTaps(const Sample* const* src, const Sample* k) {
        for (int i = 0; i < N; ++i) {
            s[i] = src[i];
            weight[i] = k[i];
        }
    }

    KELVOR_ALWAYS_INLINE Sample operator()(int i, size_t at) const {
        if constexpr (SharedWeight) {
            return s[i][at];
        } else {
            return static_cast<Sample>(s[i][at] * weight[i]);
        }
    }
};

// acc[x] += src[0][x] * k[0], then src[1][x] * k[1], ... for N taps in order.
// The first group starts from its first product rather than from +0.0 plus
// it: the two differ only when that product is -0.0, and then the sums differ
// at most in the sign of a zero result, which no factor or bias can turn into
// a different channel value.
template <class Sample, bool SharedWeight, bool First, int N>
KELVOR_ALWAYS_INLINE void addTaps(Sample* __restrict acc, const Sample* const* src, const Sample* k, int n) {
    const GroupTaps<Sample, SharedWeight, N> term(src, k);
    for (int x = 0; x < n; ++x) {
        const size_t at = static_cast<size_t>(x);
        Sample a = First ? term(0, at) : static_cast<Sample>(acc[x] + term(0, at));
        for (int i = 1; i < N; ++i) a = static_cast<Sample>(a + term(i, at));
        acc[x] = a;
    }
}

template <class Sample, bool SharedWeight, bool First>
KELVOR_ALWAYS_INLINE void addGroup(Sample* acc, const Sample* const* src, const Sample* k, int count, int n) {
    switch (count) {
    case 1: addTaps<Sample, SharedWeight, First, 1>(acc, src, k, n); break;
    case 2: addTaps<Sample, SharedWeight, First, 2>(acc, src, k, n); break;
    case 3: addTaps<Sample, SharedWeight, First, 3>(acc, src, k, n); break;
    case 4: addTaps<Sample, SharedWeight, First, 4>(acc, src, k, n); break;
    case 5: addTaps<Sample, SharedWeight, First, 5>(acc, src, k, n); break;
    case 6: addTaps<Sample, SharedWeight, First, 6>(acc, src, k, n); break;
    case 7: addTaps<Sample, SharedWeight, First, 7>(acc, src, k, n); break;
    case 8: addTaps<Sample, SharedWeight, First, 8>(acc, src, k, n); break;
    default: addTaps<Sample, SharedWeight, First, kMaxGroup>(acc, src, k, n); break;
    }
}

template <Finish F, class Sample>
KELVOR_ALWAYS_INLINE uint32_t finishChannel(Sample sum, double factor, double bias, int32_t multiplier,
                                            int32_t offset) {
    if constexpr (F == Finish::Offset) {
        // int16 sums stay int16: the plan has checked that sum + offset fits.
        using Wide = std::conditional_t<std::is_same_v<Sample, int16_t>, int16_t, int32_t>;
        return clampChannel(static_cast<Wide>(static_cast<Wide>(sum) + static_cast<Wide>(offset)));
    } else if constexpr (F == Finish::Scaled) {
        const int16_t high = static_cast<int16_t>((static_cast<int32_t>(sum) * multiplier) >> 16);
        return clampChannel(static_cast<int16_t>(high + offset));
    } else if constexpr (F == Finish::Bounded) {
        double v = static_cast<double>(sum) * factor;
        v = v + bias;
        return clampChannel(static_cast<int32_t>(v));
    } else {
        return convolutionChannel(static_cast<double>(sum), factor, bias);
    }
}

// When every tap fits in one group, the three channels' sums stay in
// registers: each pixel adds all its taps in kernel order and is finished and
// written in the same pass, with no sums stored in between. Tap i of channel c
// reads src[i][x + c * stride]: one pointer per tap serves all three channels.
template <class Sample, bool SharedWeight, Finish F, int N>
KELVOR_ALWAYS_INLINE void fusedTaps(uint32_t* __restrict out, const Sample* const* src, size_t stride,
                                    const Sample* k, int n, double factor, double bias, int32_t multiplier,
                                    int32_t offset) {
    const GroupTaps<Sample, SharedWeight, N> term(src, k);
    const size_t g = stride, b = 2 * stride;
    for (int x = 0; x < n; ++x) {
        const size_t ats[3] = {static_cast<size_t>(x), static_cast<size_t>(x) + g, static_cast<size_t>(x) + b};
        uint16_t ch[3];
        for (int c = 0; c < 3; ++c) {
            const size_t at = ats[c];
            Sample a = term(0, at);
            for (int i = 1; i < N; ++i) a = static_cast<Sample>(a + term(i, at));
            ch[c] = static_cast<uint16_t>(finishChannel<F>(a, factor, bias, multiplier, offset));
        }
        // Two 16-bit halves, then one word: narrow lanes for as long as possible.
        const uint16_t low = static_cast<uint16_t>(ch[1] << 8 | ch[2]);
        const uint16_t high = static_cast<uint16_t>(ch[0] | 0xFF00u);
        out[x] = static_cast<uint32_t>(high) << 16 | low;
    }
}

template <class Sample, bool SharedWeight, Finish F>
KELVOR_ALWAYS_INLINE void fusedGroup(uint32_t* out, const Sample* const* src, size_t stride, const Sample* k,
                                     int count, int n, double factor, double bias, int32_t multiplier,
                                     int32_t offset) {
    switch (count) {
    case 1: fusedTaps<Sample, SharedWeight, F, 1>(out, src, stride, k, n, factor, bias, multiplier, offset); break;
    case 2: fusedTaps<Sample, SharedWeight, F, 2>(out, src, stride, k, n, factor, bias, multiplier, offset); break;
    case 3: fusedTaps<Sample, SharedWeight, F, 3>(out, src, stride, k, n, factor, bias, multiplier, offset); break;
    case 4: fusedTaps<Sample, SharedWeight, F, 4>(out, src, stride, k, n, factor, bias, multiplier, offset); break;
    case 5: fusedTaps<Sample, SharedWeight, F, 5>(out, src, stride, k, n, factor, bias, multiplier, offset); break;
    case 6: fusedTaps<Sample, SharedWeight, F, 6>(out, src, stride, k, n, factor, bias, multiplier, offset); break;
    case 7: fusedTaps<Sample, SharedWeight, F, 7>(out, src, stride, k, n, factor, bias, multiplier, offset); break;
    case 8: fusedTaps<Sample, SharedWeight, F, 8>(out, src, stride, k, n, factor, bias, multiplier, offset); break;
    default: fusedTaps<Sample, SharedWeight, F, kMaxGroup>(out, src, stride, k, n, factor, bias, multiplier, offset); break;
    }
}

// Where group g's taps read channel c for column x of the range (the other
// channels follow `stride` apart), and their weights; returns the count.
template <class Sample>
KELVOR_ALWAYS_INLINE int groupTaps(const Job<Sample>& job, const TapList<Sample>& list, int g, int c, int x,
                                   const Sample** src, Sample* k) {
    const int t0 = g == 0 ? 0 : list.groupEnd[g - 1];
    const int count = list.groupEnd[g] - t0;
    for (int i = 0; i < count; ++i) {
        const Tap<Sample>& tap = list.taps[t0 + i];
        const size_t slot = static_cast<size_t>(job.slotOfRow[tap.row]);
        src[i] = job.cache + (slot * 3 + static_cast<size_t>(c)) * job.stride + static_cast<size_t>(x) +
                 static_cast<size_t>(tap.column);
        k[i] = tap.weight;
    }
    return count;
}

#if KELVOR_HAVE_AVX2_CLONES
// One group's taps through the AVX2 tap loops (TapLoopsAvx2.h), in whole
// vectors of pixels; returns how many pixels are done, the rest being left to
// the portable loop. Beyond int, double sums keep the portable clamp. `keep`
// (int16 only) receives the sums as well, `stride` apart per channel.
template <class Sample, bool SharedWeight, Finish F>
KELVOR_TARGET_AVX2 int avx2Taps(const Job<Sample>& job, const Sample* const* src, const Sample* k, int count,
                                int n, uint32_t* out, Sample* keep = nullptr) {
    if constexpr (std::is_same_v<Sample, int16_t> && F != Finish::Bounded) {
        const int done = n / kTapLoopStep * kTapLoopStep;
        integerTapsAvx2(IntegerTaps{src, job.stride, k, count, keep},
                        IntegerFinish{F == Finish::Scaled, static_cast<int16_t>(job.multiplier),
                                      static_cast<int16_t>(job.offset)},
                        done, out);
        return done;
    } else if constexpr (std::is_same_v<Sample, double> && F != Finish::Clamped) {
        const int done = n / kTapLoopStep * kTapLoopStep;
        const RealTaps taps{src, job.stride, SharedWeight ? nullptr : k, count};
        const RealFinish finish{F == Finish::Bounded, job.factor, job.bias};
        if (job.avx512) {
            realTapsAvx512(taps, finish, done, out);
        } else {
            realTapsAvx2(taps, finish, done, out);
        }
        return done;
    } else {
        return 0;
    }
}
#endif

// A block of a kernel that is one group: one pass, AVX2 where it has a loop
// for these sums, the portable loop for the rest.
template <class Sample, bool SharedWeight, Finish F, bool Avx2>
KELVOR_ALWAYS_INLINE void oneGroupBlock(const Job<Sample>& job, const TapList<Sample>& list, int column, int n,
                                        uint32_t* out) {
    const Sample* src[kMaxGroup];
    Sample k[kMaxGroup];
    const int count = groupTaps(job, list, 0, 0, column, src, k);
    int done = 0;
#if KELVOR_HAVE_AVX2_CLONES
    if constexpr (Avx2) {
        done = avx2Taps<Sample, SharedWeight, F>(job, src, k, count, n, out);
        for (int i = 0; i < count; ++i) src[i] += done;
    }
#endif
    if (done < n) {
        fusedGroup<Sample, SharedWeight, F>(out + done, src, job.stride, k, count, n - done, job.factor, job.bias,
                                            job.multiplier, job.offset);
    }
}

#if KELVOR_HAVE_AVX2_CLONES
// A block of a running sum through the AVX2 int16 loop when its taps fit:
// the row above, shifted, is one more tap of weight 1, and each sum is kept
// for the row below. Returns the pixels done (0 when the taps do not fit).
template <Finish F>
KELVOR_ALWAYS_INLINE int runningBlockAvx2(const Job<int16_t>& job, const TapList<int16_t>& list, bool direct,
                                          const int16_t* above, int16_t* current, int x0, int n, uint32_t* out) {
    const int above1 = direct ? 0 : 1;
    if (list.groups != 1 || list.groupEnd[0] + above1 > kTapLoopMax) return 0;
    const int16_t* src[kTapLoopMax];
    int16_t k[kTapLoopMax];
    if (!direct) {
        src[0] = above + 1 + x0 - job.shift;
        k[0] = 1;
    }
    const int count = above1 + groupTaps(job, list, 0, 0, x0, src + above1, k + above1);
    return avx2Taps<int16_t, false, F>(job, src, k, count, n, out, current + 1 + x0);
}
#endif

// Avx2 is true in the AVX2 clone, which has tap loops of its own
// (TapLoopsAvx2.h).
template <class Sample, bool SharedWeight, bool Running, Finish F, bool Avx2>
KELVOR_ALWAYS_INLINE void convolveColumns(const Job<Sample>& job, int first, int end) {
    // Either every source row is held (an image no taller than the ring), or
    // a ring: ring row r of output row y lives in slot (y + r) % rows and
    // holds source row y + r + firstRow, wrapped. Slots and source rows
    // advance by one per output row, so no remainder is needed after the start.
    const bool resident = job.h <= job.rows;
    int head = 0;      // slot of ring row 0
    int entering = 0;  // source row that enters the ring for the current output row
    if (resident) {
        for (int row = 0; row < job.h; ++row) convertRow<Sample, SharedWeight, Avx2>(job, row, row, first, end);
    } else {
        entering = wrap(job.firstRow, job.h);
        for (int slot = 0; slot + 1 < job.rows; ++slot) {
            convertRow<Sample, SharedWeight, Avx2>(job, slot, entering, first, end);
            entering = next(entering, job.h);
        }
    }

    const size_t sumsStride = job.stride;  // as the planes', so a row of sums can serve as a tap
    Sample acc[3][kBlock];
    const Sample* src[kMaxGroup];
    Sample k[kMaxGroup];
    for (int y = 0; y < job.h; ++y) {
        const uint8_t* ahead = nullptr;
        if (resident) {
            int row = wrap(static_cast<long long>(y) + job.firstRow, job.h);
            for (int r = 0; r < job.rows; ++r) {
                job.slotOfRow[r] = row;
                row = next(row, job.h);
            }
        } else {
            // The last ring row takes the slot that row y - 1 has just left.
            convertRow<Sample, SharedWeight, Avx2>(job, head == 0 ? job.rows - 1 : head - 1, entering, first, end);
            entering = next(entering, job.h);
            ahead = job.src + static_cast<size_t>(entering) * job.srcPitch;
            int slot = head;
            for (int r = 0; r < job.rows; ++r) {
                job.slotOfRow[r] = slot;
                slot = next(slot, job.rows);
            }
            head = next(head, job.rows);
        }
        // A running sum starts each row from the row above, shifted, and adds
        // the difference kernel; its first row is summed directly.
        const bool direct = !Running || y == 0;
        const TapList<Sample>& list = direct ? job.direct : job.running;
        Sample* current = Running ? job.sums + static_cast<size_t>(y & 1) * 3 * sumsStride : nullptr;
        const Sample* above = Running ? job.sums + static_cast<size_t>((y + 1) & 1) * 3 * sumsStride : nullptr;

        uint32_t* out = reinterpret_cast<uint32_t*>(job.dst + static_cast<size_t>(y) * job.dstPitch);
        // The vector loops store whole cache lines: on them, blocks start on
        // the row's line boundaries, and the words before the first are a
        // short block of their own, which the portable loop does.
        const int lead = Avx2 ? wordsToCacheLine(out + first) : 0;
        for (int x0 = first, n = 0; x0 < end; x0 += n) {
            const int size = x0 == first && lead > 0 ? lead : kBlock;
            n = end - x0 < size ? end - x0 : size;
            // The row that enters next is fetched while this one is computed.
            if (ahead) {
                const size_t bytesEnd = static_cast<size_t>(x0 + n) * 4;
                for (size_t byte = static_cast<size_t>(x0) * 4; byte < bytesEnd; byte += 64) {
                    KELVOR_PREFETCH(ahead + byte);
                }
            }
            if constexpr (!Running) {
                if (list.groups == 1) {
                    oneGroupBlock<Sample, SharedWeight, F, Avx2>(job, list, x0 - first, n, out + x0);
                    continue;
                }
            }
            int done = 0;
#if KELVOR_HAVE_AVX2_CLONES
            if constexpr (Avx2 && Running) {
                done = runningBlockAvx2<F>(job, list, direct, above, current, x0, n, out + x0);
            }
#endif
            if (done == n) continue;
            // Multi-group kernels, and what a vector loop has left of the block.
            const int xs = x0 + done;
            const int m = n - done;
            Sample* channelSums[3];
            for (int c = 0; c < 3; ++c) {
                Sample* a = Running ? current + static_cast<size_t>(c) * sumsStride + 1 + xs : acc[c];
                channelSums[c] = a;
                if (!direct) {
                    const Sample* from = above + static_cast<size_t>(c) * sumsStride + 1 + xs - job.shift;
                    for (int x = 0; x < m; ++x) a[x] = from[x];
                }
                for (int g = 0; g < list.groups; ++g) {
                    const int count = groupTaps(job, list, g, c, xs - first, src, k);
                    if (direct && g == 0) {
                        addGroup<Sample, SharedWeight, true>(a, src, k, count, m);
                    } else {
                        addGroup<Sample, SharedWeight, false>(a, src, k, count, m);
                    }
                }
            }
            const Sample* __restrict ar = channelSums[0];
            const Sample* __restrict ag = channelSums[1];
            const Sample* __restrict ab = channelSums[2];
            uint32_t* __restrict o = out + xs;
            const double f = job.factor;
            const double bias = job.bias;
            const int32_t multiplier = job.multiplier;
            const int32_t offset = job.offset;
            for (int x = 0; x < m; ++x) {
                o[x] = 0xFF000000u | finishChannel<F>(ar[x], f, bias, multiplier, offset) << 16 |
                       finishChannel<F>(ag[x], f, bias, multiplier, offset) << 8 |
                       finishChannel<F>(ab[x], f, bias, multiplier, offset);
            }
        }
        if constexpr (Running) {
            for (int c = 0; c < 3; ++c) {
                Sample* row = current + static_cast<size_t>(c) * sumsStride;
                row[0] = row[job.w];
                row[job.w + 1] = row[1];
            }
        }
    }
}

template <class Sample, bool SharedWeight, bool Running, Finish F, bool Avx2>
KELVOR_ALWAYS_INLINE void convolveRows(const Job<Sample>& job) {
    convolveColumns<Sample, SharedWeight, Running, F, Avx2>(job, 0, job.w);
#if KELVOR_HAVE_AVX2_CLONES
    if constexpr (Avx2) tapLoopsFinished();
#endif
}

template <class Sample, bool SharedWeight, bool Running, Finish F>
void convolveBaseline(const Job<Sample>& job) {
    convolveRows<Sample, SharedWeight, Running, F, false>(job);
}

#if KELVOR_HAVE_AVX2_CLONES
template <class Sample, bool SharedWeight, bool Running, Finish F>
KELVOR_TARGET_AVX2 void convolveAvx2(const Job<Sample>& job) {
    convolveRows<Sample, SharedWeight, Running, F, true>(job);
}
#endif

template <class Sample, bool SharedWeight, bool Running, Finish F>
bool runOnActiveIsa(const Job<Sample>& job) {
#if KELVOR_HAVE_AVX2_CLONES
    if (runsAvx2Clones(activeIsa())) {
        convolveAvx2<Sample, SharedWeight, Running, F>(job);
        return true;
    }
#endif
    convolveBaseline<Sample, SharedWeight, Running, F>(job);
    return true;
}

// Only the combinations the plan can choose are compiled.
template <class Sample, bool SharedWeight, bool Running>
bool runWithFinish(const Job<Sample>& job, Finish finish) {
    constexpr bool narrow = std::is_same_v<Sample, int16_t>;
    constexpr bool real = std::is_floating_point_v<Sample>;
    switch (finish) {
    case Finish::Offset: return runOnActiveIsa<Sample, SharedWeight, Running, Finish::Offset>(job);
    case Finish::Bounded: return runOnActiveIsa<Sample, SharedWeight, Running, Finish::Bounded>(job);
    case Finish::Scaled:
        if constexpr (narrow) return runOnActiveIsa<Sample, SharedWeight, Running, Finish::Scaled>(job);
        break;
    case Finish::Clamped:
        if constexpr (real && !Running) return runOnActiveIsa<Sample, SharedWeight, Running, Finish::Clamped>(job);
        break;
    }
    return false;
}

// Taps in the order ky, kx, with their ring row and padded column, grouped.
template <class Sample, class Weight>
int collectTaps(int rowFirst, int rowEnd, int columnFirst, int columnEnd, int top, int left, Weight weight,
                Tap<Sample>* taps, int* groupEnd, int* groups) {
    int count = 0;
    *groups = 0;
    for (int ky = rowFirst; ky < rowEnd; ++ky) {
        for (int kx = columnFirst; kx < columnEnd; ++kx) {
            const double w = weight(ky, kx);
            if (w == 0.0) continue;
            taps[count++] = Tap<Sample>{ky - top, kx - left, static_cast<Sample>(w)};
            if (*groups > 0 && count - (*groups > 1 ? groupEnd[*groups - 2] : 0) <= kMaxGroup) {
                groupEnd[*groups - 1] = count;
            } else {
                groupEnd[(*groups)++] = count;
            }
        }
    }
    return count;
}

template <class Sample, bool SharedWeight, bool Running>
bool run(const ConstPixelRows& source, const PixelRows& target, const ConvolutionKernel& kernel,
         const ConvolutionPlan& plan) {
    const int w = source.width;
    const int h = source.height;
    const int kw = kernel.width;
    const int kh = kernel.height;
    const int halfW = kw / 2;
    // A running sum also reads the row above the kernel and one column on either side.
    const int top = Running ? -1 : 0;
    const int left = Running ? -1 : 0;
    const int rightEnd = Running ? kw + 1 : kw;
    const int rows = kh - top;
    const int slots = h <= rows ? h : rows;
    // Planes are whole vectors apart and the column under the kernel's centre
    // starts on a vector: of a 3 x 3 kernel's loads only those beside the
    // centre column can straddle two cache lines.
    constexpr size_t perVector = kPlaneAlignment / sizeof(Sample);
    const bool avx512 = activeIsa() == Isa::Avx512;
    const size_t columns = static_cast<size_t>(w) + static_cast<size_t>(rightEnd - left) - 1;
    const size_t stride = (columns + perVector - 1) / perVector * perVector;
    if (stride > (SIZE_MAX - perVector) / (3 * sizeof(Sample)) / static_cast<size_t>(slots)) return false;
    const size_t runningTaps = Running ? static_cast<size_t>(kh + 1) * static_cast<size_t>(kw + 2) : 0;

    std::unique_ptr<Tap<Sample>[]> taps = allocate<Tap<Sample>>(static_cast<size_t>(plan.taps) + runningTaps);
    std::unique_ptr<int[]> groupEnd = allocate<int>(static_cast<size_t>(plan.taps) + runningTaps);
    std::unique_ptr<int[]> border = allocate<int>(static_cast<size_t>(rightEnd - left) - 1);
    std::unique_ptr<int[]> slotOfRow = allocate<int>(static_cast<size_t>(rows));
    std::unique_ptr<Sample[]> cache = allocate<Sample>(3 * stride * static_cast<size_t>(slots) + perVector);
    std::unique_ptr<Sample[]> sums = allocate<Sample>(Running ? 6 * stride : 0);
    if (!taps || !groupEnd || !border || !slotOfRow || !cache || !sums) return false;

    TapList<Sample> direct{taps.get(), groupEnd.get(), 0};
    const int directCount =
        collectTaps(0, kh, 0, kw, top, left, [&](int ky, int kx) { return kernelWeight(kernel, ky, kx); },
                    taps.get(), groupEnd.get(), &direct.groups);
    TapList<Sample> running{taps.get() + directCount, groupEnd.get() + direct.groups, 0};
    if (Running) {
        collectTaps(-1, kh, -1, kw + 1, top, left,
                    [&](int ky, int kx) { return runningDifference(kernel, plan.runningShift, ky, kx); },
                    taps.get() + directCount, groupEnd.get() + direct.groups, &running.groups);
    }

    // Padded column i is source column i + left - halfW, wrapped: the ones
    // left of the image first, then those right of it, wrapping more than once
    // for images narrower than the kernel.
    const int borderLeft = halfW - left;
    const int borderRight = rightEnd - 1 - halfW;
    Sample* planes = cache.get();
    while (reinterpret_cast<uintptr_t>(planes + borderLeft) % kPlaneAlignment != 0) ++planes;
    for (int i = 0; i < borderLeft; ++i) border[i] = wrap(static_cast<long long>(i) - borderLeft, w);
    for (int i = 0; i < borderRight; ++i) border[borderLeft + i] = wrap(static_cast<long long>(w) + i, w);

    const Job<Sample> job{source.pixels, source.pitch, target.pixels, target.pitch,
                          w, h, rows, top - kh / 2,
                          border.get(), borderLeft, borderRight,
                          direct, running, plan.runningShift, static_cast<Sample>(plan.weight),
                          kernel.factor, kernel.bias, plan.multiplier, plan.offset,
                          planes, stride, slotOfRow.get(), sums.get(), avx512};
    return runWithFinish<Sample, SharedWeight, Running>(job, plan.finish);
}

void fill(const PixelRows& target, uint32_t word) {
    for (int y = 0; y < target.height; ++y) {
        uint32_t* out = reinterpret_cast<uint32_t*>(target.pixels + static_cast<size_t>(y) * target.pitch);
        for (int x = 0; x < target.width; ++x) out[x] = word;
    }
}

}  // namespace

bool convolveWrapped(const ConstPixelRows& source, const PixelRows& target, const ConvolutionKernel& kernel) {
    if (source.width <= 0 || source.height <= 0) return true;
    const ConvolutionPlan plan = planConvolution(kernel);
    if (plan.taps == 0) {
        // Every sum stays +0.0.
        const uint32_t c = convolutionChannel(0.0, kernel.factor, kernel.bias);
        fill(target, 0xFF000000u | c << 16 | c << 8 | c);
        return true;
    }
    // With a tap, the kernel's width and height are positive.
    if (plan.runningSum) return run<int16_t, false, true>(source, target, kernel, plan);
    switch (plan.accumulation) {
    case Accumulation::Int16: return run<int16_t, false, false>(source, target, kernel, plan);
    case Accumulation::Int32: return run<int32_t, false, false>(source, target, kernel, plan);
    case Accumulation::Double:
        return plan.sharedWeight ? run<double, true, false>(source, target, kernel, plan)
                                 : run<double, false, false>(source, target, kernel, plan);
    }
    return false;
}
