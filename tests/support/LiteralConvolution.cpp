/*
 * Computes reference results for the convolution filters by direct evaluation. literalConvolve
 * gathers a weighted sum per colour channel for each pixel, wrapping round at the image edges, and
 * channelResult scales, shifts and clamps each sum to a byte. The named functions after it supply
 * a kernel, a factor and a bias. Input alpha is ignored and the output is opaque.
 */
#include "LiteralFilters.h"

#include <cmath>

// One pixel at a time, every tap including the zero ones, a remainder for every
// sample: slow on purpose, so that it is plainly the definition.

namespace {

uint32_t channelResult(double sum, double factor, double bias) {
    double v = sum * factor;
    v = v + bias;
    // Truncate toward zero, then clamp. Done in double so that no sum, however
    // large, reaches an undefined int conversion; NaN counts as below 0.
    const double t = std::trunc(v);
    if (std::isnan(t) || t < 0.0) return 0;
    if (t > 255.0) return 255;
    return static_cast<uint32_t>(t);
}

}  // namespace

TestImage literalConvolve(const TestImage& in, int kernelWidth, int kernelHeight, const double* kernel,
                          double factor, double bias) {
    TestImage out = blankImage(in.w, in.h);
    const int halfW = kernelWidth / 2;
    const int halfH = kernelHeight / 2;
    for (int y = 0; y < in.h; ++y) {
        for (int x = 0; x < in.w; ++x) {
            double sumR = 0.0;
            double sumG = 0.0;
            double sumB = 0.0;
            for (int ky = 0; ky < kernelHeight; ++ky) {
                for (int kx = 0; kx < kernelWidth; ++kx) {
                    // The remainder of a negative number is not positive in C++, so the size is
                    // added and a second remainder taken. With the 9-wide kernel on a 3-wide
                    // image, x = 0 and kx = 0 give -4, then -1, then 2.
                    const int sy = ((y + ky - halfH) % in.h + in.h) % in.h;
                    const int sx = ((x + kx - halfW) % in.w + in.w) % in.w;
                    const uint32_t p = in.at(sx, sy);
                    const double k = kernel[ky * kernelWidth + kx];
                    const double productR = static_cast<double>((p >> 16) & 0xFF) * k;
                    const double productG = static_cast<double>((p >> 8) & 0xFF) * k;
                    const double productB = static_cast<double>(p & 0xFF) * k;
                    // Taps are added in row order; with doubles, another order could round
                    // differently and change a truncated result.
                    sumR += productR;
                    sumG += productG;
                    sumB += productB;
                }
            }
            out.at(x, y) = 0xFFu << 24 | channelResult(sumR, factor, bias) << 16 |
                           channelResult(sumG, factor, bias) << 8 | channelResult(sumB, factor, bias);
        }
    }
    return out;
}

TestImage literalBlur(const TestImage& in) {
    const double kernel[] = {0, 0.2, 0, 0.2, 0.2, 0.2, 0, 0.2, 0};
    return literalConvolve(in, 3, 3, kernel, 1.0, 0.0);
}

TestImage literalMotionBlur(const TestImage& in) {
    double kernel[81] = {};
    // The ones lie on the main diagonal, and the factor 1/9 makes their sum an average.
    for (int i = 0; i < 9; ++i) kernel[i * 9 + i] = 1.0;
    return literalConvolve(in, 9, 9, kernel, 1.0 / 9.0, 0.0);
}

TestImage literalEdge(const TestImage& in) {
    // The taps add up to 0, so an area of one colour comes out black.
    const double kernel[] = {-1, -1, -2, 8, -2, -1, -1, 0, 0};
    return literalConvolve(in, 3, 3, kernel, 1.0, 0.0);
}

TestImage literalEmboss(const TestImage& in) {
    // These taps also add up to 0, so the bias turns a flat area into grey 128.
    const double kernel[] = {-1, -1, 0, -1, 0, 1, 0, 1, 1};
    return literalConvolve(in, 3, 3, kernel, 1.0, 128.0);
}

TestImage literalMean(const TestImage& in) {
    const double kernel[] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    return literalConvolve(in, 3, 3, kernel, 1.0 / 9.0, 0.0);
}

TestImage literalSharpen(const TestImage& in) {
    // The edge kernel with 9 in the centre instead of 8: the taps add up to 1, so flat areas keep
    // their colour.
    const double kernel[] = {-1, -1, -2, 9, -2, -1, -1, 0, 0};
    return literalConvolve(in, 3, 3, kernel, 1.0, 0.0);
}
