#include "ConvolutionEngine.h"

#include "CpuDispatch.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>

// Scheduling: every source row the kernel reaches is converted once into three
// planes (R, G, B) that are padded with the wrapped columns, so a tap at kernel
// column kx reads plane[x + kx] for output column x with no remainder at all.
// A ring of kernelHeight such rows follows the output row down the image.
// Output rows are done in blocks of pixels; within a block each group of taps
// is one loop over the pixels, which the compiler vectorises across
// neighbouring pixels while every pixel still adds its taps in kernel order.

namespace {

#define KELVOR_ALWAYS_INLINE inline __attribute__((always_inline))

constexpr int kBlock = 256;
constexpr int kMaxGroup = 8;  // taps added per pass over a block

template <class T>
std::unique_ptr<T[]> allocate(size_t count) {
    return std::unique_ptr<T[]>(new (std::nothrow) T[count]);
}

int wrap(long long i, int n) {
    const long long r = i % n;
    return static_cast<int>(r < 0 ? r + n : r);
}

template <class T>
struct Tap {
    int ky;
    int kx;
    T weight;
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
    int kh;
    int halfW;
    int halfH;
    const int* border;  // source column of each padded column outside the image
    int borderLeft;
    int borderRight;
    const Tap<Sample>* taps;
    int tapCount;
    Sample sharedWeight;
    double factor;
    double bias;
    int32_t offset;  // the bias as an integer, for Finish::Offset
    Sample* cache;   // slots * 3 planes of `stride` samples
    size_t stride;
    int* slotOfKernelRow;  // kh entries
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

template <class Sample, bool SharedWeight>
KELVOR_ALWAYS_INLINE void convertRow(const Job<Sample>& job, int slot, int sourceRow) {
    const uint32_t* in = reinterpret_cast<const uint32_t*>(job.src + static_cast<size_t>(sourceRow) * job.srcPitch);
    Sample* __restrict r = job.cache + (static_cast<size_t>(slot) * 3) * job.stride;
    Sample* __restrict g = r + job.stride;
    Sample* __restrict b = g + job.stride;
    const Sample k = job.sharedWeight;
    auto put = [&](size_t i, uint32_t p) {
        r[i] = sampleOf<Sample, SharedWeight>((p >> 16) & 0xFF, k);
        g[i] = sampleOf<Sample, SharedWeight>((p >> 8) & 0xFF, k);
        b[i] = sampleOf<Sample, SharedWeight>(p & 0xFF, k);
    };
    for (int i = 0; i < job.borderLeft; ++i) put(static_cast<size_t>(i), in[job.border[i]]);
    Sample* __restrict ri = r + job.borderLeft;
    Sample* __restrict gi = g + job.borderLeft;
    Sample* __restrict bi = b + job.borderLeft;
    for (int x = 0; x < job.w; ++x) {
        const uint32_t p = in[x];
        ri[x] = sampleOf<Sample, SharedWeight>((p >> 16) & 0xFF, k);
        gi[x] = sampleOf<Sample, SharedWeight>((p >> 8) & 0xFF, k);
        bi[x] = sampleOf<Sample, SharedWeight>(p & 0xFF, k);
    }
    const size_t right = static_cast<size_t>(job.borderLeft) + static_cast<size_t>(job.w);
    for (int i = 0; i < job.borderRight; ++i) put(right + static_cast<size_t>(i), in[job.border[job.borderLeft + i]]);
}

// acc[x] += src[0][x] * k[0], then src[1][x] * k[1], ... for N taps in order;
// the first group starts from +0.0 instead of reading acc.
template <class Sample, bool SharedWeight, bool First, int N>
KELVOR_ALWAYS_INLINE void addTaps(Sample* __restrict acc, const Sample* const* src, const Sample* k, int n) {
    const Sample* s[N];
    Sample weight[N];
    for (int i = 0; i < N; ++i) {
        s[i] = src[i];
        weight[i] = k[i];
    }
    for (int x = 0; x < n; ++x) {
        Sample a = First ? Sample(0) : acc[x];
        for (int i = 0; i < N; ++i) {
            if constexpr (SharedWeight) {
                a = static_cast<Sample>(a + s[i][x]);
            } else {
                a = static_cast<Sample>(a + s[i][x] * weight[i]);
            }
        }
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
    default: addTaps<Sample, SharedWeight, First, kMaxGroup>(acc, src, k, n); break;
    }
}

template <Finish F, class Sample>
KELVOR_ALWAYS_INLINE uint32_t finishChannel(Sample sum, double factor, double bias, int32_t offset) {
    if constexpr (F == Finish::Offset) {
        (void)factor;
        (void)bias;
        const int32_t t = static_cast<int32_t>(sum) + offset;
        return static_cast<uint32_t>(t < 0 ? 0 : t > 255 ? 255 : t);
    } else if constexpr (F == Finish::Bounded) {
        (void)offset;
        double v = static_cast<double>(sum) * factor;
        v = v + bias;
        const int32_t t = static_cast<int32_t>(v);
        return static_cast<uint32_t>(t < 0 ? 0 : t > 255 ? 255 : t);
    } else {
        (void)offset;
        return convolutionChannel(static_cast<double>(sum), factor, bias);
    }
}

template <class Sample, bool SharedWeight, Finish F>
KELVOR_ALWAYS_INLINE void convolveRows(const Job<Sample>& job) {
    const bool resident = job.h <= job.kh;  // the ring would hold every row anyway
    if (resident) {
        for (int row = 0; row < job.h; ++row) convertRow<Sample, SharedWeight>(job, row, row);
    } else {
        for (int u = 0; u < job.kh; ++u) {
            convertRow<Sample, SharedWeight>(job, u, wrap(static_cast<long long>(u) - job.halfH, job.h));
        }
    }

    Sample acc[3][kBlock];
    const Sample* src[kMaxGroup];
    Sample k[kMaxGroup];
    for (int y = 0; y < job.h; ++y) {
        if (!resident && y > 0) {
            // Row u = y + kh - 1 of the unwrapped image enters the ring in the
            // slot that row y - 1 has just left.
            const long long u = static_cast<long long>(y) + job.kh - 1;
            convertRow<Sample, SharedWeight>(job, static_cast<int>(u % job.kh), wrap(u - job.halfH, job.h));
        }
        for (int ky = 0; ky < job.kh; ++ky) {
            const long long u = static_cast<long long>(y) + ky;
            job.slotOfKernelRow[ky] = resident ? wrap(u - job.halfH, job.h) : static_cast<int>(u % job.kh);
        }
        uint32_t* out = reinterpret_cast<uint32_t*>(job.dst + static_cast<size_t>(y) * job.dstPitch);
        // The next row to enter the ring and the next output row are fetched
        // while this row is computed, a block's worth at a time.
        const uint8_t* nextIn = job.src + static_cast<size_t>(wrap(static_cast<long long>(y) + job.kh - job.halfH, job.h)) * job.srcPitch;
        for (int x0 = 0; x0 < job.w; x0 += kBlock) {
            const int n = job.w - x0 < kBlock ? job.w - x0 : kBlock;
            for (size_t byte = static_cast<size_t>(x0) * 4; byte < static_cast<size_t>(x0 + n) * 4; byte += 64) {
                if (!resident) __builtin_prefetch(nextIn + byte, 0, 0);
            }
            for (int c = 0; c < 3; ++c) {
                for (int t0 = 0; t0 < job.tapCount; t0 += kMaxGroup) {
                    const int count = job.tapCount - t0 < kMaxGroup ? job.tapCount - t0 : kMaxGroup;
                    for (int i = 0; i < count; ++i) {
                        const Tap<Sample>& tap = job.taps[t0 + i];
                        const size_t slot = static_cast<size_t>(job.slotOfKernelRow[tap.ky]);
                        src[i] = job.cache + (slot * 3 + static_cast<size_t>(c)) * job.stride +
                                 static_cast<size_t>(x0) + static_cast<size_t>(tap.kx);
                        k[i] = tap.weight;
                    }
                    if (t0 == 0) {
                        addGroup<Sample, SharedWeight, true>(acc[c], src, k, count, n);
                    } else {
                        addGroup<Sample, SharedWeight, false>(acc[c], src, k, count, n);
                    }
                }
            }
            const Sample* __restrict ar = acc[0];
            const Sample* __restrict ag = acc[1];
            const Sample* __restrict ab = acc[2];
            uint32_t* __restrict o = out + x0;
            const double f = job.factor;
            const double bias = job.bias;
            const int32_t offset = job.offset;
            for (int x = 0; x < n; ++x) {
                o[x] = 0xFF000000u | finishChannel<F>(ar[x], f, bias, offset) << 16 |
                       finishChannel<F>(ag[x], f, bias, offset) << 8 | finishChannel<F>(ab[x], f, bias, offset);
            }
        }
    }
}

template <class Sample, bool SharedWeight, Finish F>
void convolveBaseline(const Job<Sample>& job) {
    convolveRows<Sample, SharedWeight, F>(job);
}

#if KELVOR_HAVE_AVX2_CLONES
template <class Sample, bool SharedWeight, Finish F>
KELVOR_TARGET_AVX2 void convolveAvx2(const Job<Sample>& job) {
    convolveRows<Sample, SharedWeight, F>(job);
}
#endif

template <class Sample, bool SharedWeight, Finish F>
void runOnActiveIsa(const Job<Sample>& job) {
#if KELVOR_HAVE_AVX2_CLONES
    if (activeIsa() == Isa::Avx2) {
        convolveAvx2<Sample, SharedWeight, F>(job);
        return;
    }
#endif
    convolveBaseline<Sample, SharedWeight, F>(job);
}

template <class Sample, bool SharedWeight>
void runWithFinish(const Job<Sample>& job, Finish finish) {
    switch (finish) {
    case Finish::Offset:
        if constexpr (!std::is_floating_point_v<Sample>) {
            runOnActiveIsa<Sample, SharedWeight, Finish::Offset>(job);
            return;
        }
        break;  // never planned for double sums
    case Finish::Bounded: runOnActiveIsa<Sample, SharedWeight, Finish::Bounded>(job); return;
    case Finish::Clamped: break;
    }
    runOnActiveIsa<Sample, SharedWeight, Finish::Clamped>(job);
}

struct KernelFacts {
    int taps = 0;
    bool integers = true;  // every non-zero weight an integer of at most 2^31 - 1
    bool shared = true;    // every non-zero weight the same
    double first = 0.0;
    double positive = 0.0;  // sum of the positive weights
    double negative = 0.0;  // sum of |negative weights|
};

KernelFacts examine(const ConvolutionKernel& kernel) {
    KernelFacts facts;
    const size_t count = static_cast<size_t>(kernel.width) * static_cast<size_t>(kernel.height);
    for (size_t i = 0; i < count; ++i) {
        const double weight = kernel.weights[i];
        if (weight == 0.0) continue;
        if (!(std::fabs(weight) <= 2147483647.0 && weight == std::trunc(weight))) facts.integers = false;
        if (facts.taps == 0) facts.first = weight;
        if (!(weight == facts.first)) facts.shared = false;
        ++facts.taps;
        if (weight > 0.0) {
            facts.positive += weight;
        } else {
            facts.negative -= weight;
        }
    }
    return facts;
}

template <class Sample>
bool run(const ConstPixelRows& source, const PixelRows& target, const ConvolutionKernel& kernel,
         const ConvolutionPlan& plan, const KernelFacts& facts) {
    const int w = source.width;
    const int h = source.height;
    const int kw = kernel.width;
    const int kh = kernel.height;
    const int halfW = kw / 2;
    const int slots = h <= kh ? h : kh;
    const size_t stride = static_cast<size_t>(w) + static_cast<size_t>(kw) - 1;
    if (stride > SIZE_MAX / (3 * sizeof(Sample)) / static_cast<size_t>(slots)) return false;

    std::unique_ptr<Tap<Sample>[]> taps = allocate<Tap<Sample>>(static_cast<size_t>(facts.taps));
    std::unique_ptr<int[]> border = allocate<int>(static_cast<size_t>(kw) - 1);
    std::unique_ptr<int[]> slotOfKernelRow = allocate<int>(static_cast<size_t>(kh));
    std::unique_ptr<Sample[]> cache = allocate<Sample>(3 * stride * static_cast<size_t>(slots));
    if (!taps || !border || !slotOfKernelRow || !cache) return false;

    int t = 0;
    for (int ky = 0; ky < kh; ++ky) {
        for (int kx = 0; kx < kw; ++kx) {
            const double weight = kernel.weights[static_cast<size_t>(ky) * static_cast<size_t>(kw) + static_cast<size_t>(kx)];
            if (weight != 0.0) taps[t++] = Tap<Sample>{ky, kx, static_cast<Sample>(weight)};
        }
    }
    const int borderRight = kw - 1 - halfW;
    for (int i = 0; i < halfW; ++i) border[i] = wrap(static_cast<long long>(i) - halfW, w);
    for (int i = 0; i < borderRight; ++i) border[halfW + i] = wrap(static_cast<long long>(w) + i, w);

    const Job<Sample> job{source.pixels, source.pitch, target.pixels, target.pitch,
                          w, h, kh, halfW, kh / 2,
                          border.get(), halfW, borderRight,
                          taps.get(), facts.taps, static_cast<Sample>(facts.first),
                          kernel.factor, kernel.bias,
                          plan.finish == Finish::Offset ? static_cast<int32_t>(kernel.bias) : 0,
                          cache.get(), stride, slotOfKernelRow.get()};
    if (plan.sharedWeight) {
        runWithFinish<Sample, true>(job, plan.finish);
    } else {
        runWithFinish<Sample, false>(job, plan.finish);
    }
    return true;
}

void fill(const PixelRows& target, uint32_t word) {
    for (int y = 0; y < target.height; ++y) {
        uint32_t* out = reinterpret_cast<uint32_t*>(target.pixels + static_cast<size_t>(y) * target.pitch);
        for (int x = 0; x < target.width; ++x) out[x] = word;
    }
}

ConvolutionPlan planFrom(const KernelFacts& facts, double factor, double bias) {
    const double absSum = facts.positive + facts.negative;
    ConvolutionPlan plan{Accumulation::Double, facts.shared, Finish::Clamped};
    // |partial sum| <= 255 * sum |weight|: the bound picks the narrowest exact integer.
    if (facts.integers && 255.0 * absSum <= 32767.0) {
        plan.accumulation = Accumulation::Int16;
    } else if (facts.integers && 255.0 * absSum <= 2147483647.0) {
        plan.accumulation = Accumulation::Int32;
    }
    const bool integerSums = plan.accumulation != Accumulation::Double;
    if (integerSums && factor == 1.0 && bias == std::trunc(bias) && 255.0 * absSum + std::fabs(bias) <= 2147483647.0) {
        plan.finish = Finish::Offset;
        return plan;
    }
    // sum * factor + bias, each step rounded, is monotonic in the sum, so its
    // ends bound it. Rounded double sums stay within 256 * sum |weight|.
    const double reach = integerSums ? 255.0 : 256.0;
    double low = -reach * facts.negative * factor;
    low = low + bias;
    double high = reach * facts.positive * factor;
    high = high + bias;
    const double limit = 1073741824.0;  // 2^30, far inside int
    if (std::fabs(low) <= limit && std::fabs(high) <= limit) plan.finish = Finish::Bounded;
    return plan;
}

}  // namespace

ConvolutionPlan planConvolution(const ConvolutionKernel& kernel) {
    const ConvolutionKernel usable{kernel.width > 0 ? kernel.width : 0, kernel.height > 0 ? kernel.height : 0,
                                   kernel.weights, kernel.factor, kernel.bias};
    return planFrom(examine(usable), kernel.factor, kernel.bias);
}

bool convolveWrapped(const ConstPixelRows& source, const PixelRows& target, const ConvolutionKernel& kernel) {
    if (source.width <= 0 || source.height <= 0) return true;
    const ConvolutionKernel usable{kernel.width > 0 ? kernel.width : 0, kernel.height > 0 ? kernel.height : 0,
                                   kernel.weights, kernel.factor, kernel.bias};
    const KernelFacts facts = examine(usable);
    if (facts.taps == 0) {
        // Every sum stays +0.0.
        const uint32_t c = convolutionChannel(0.0, kernel.factor, kernel.bias);
        fill(target, 0xFF000000u | c << 16 | c << 8 | c);
        return true;
    }
    const ConvolutionPlan plan = planFrom(facts, kernel.factor, kernel.bias);
    switch (plan.accumulation) {
    case Accumulation::Int16: return run<int16_t>(source, target, usable, plan, facts);
    case Accumulation::Int32: return run<int32_t>(source, target, usable, plan, facts);
    case Accumulation::Double: return run<double>(source, target, usable, plan, facts);
    }
    return false;
}
