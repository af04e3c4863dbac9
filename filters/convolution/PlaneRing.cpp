#include "convolution/PlaneRing.h"

RingShape ringShape(int kernelWidth, int kernelHeight, TapOrigin origin) {
    const int halfW = kernelWidth / 2;
    // The padded columns reach from the origin's left to the kernel's last
    // column, or one beyond it for a running sum.
    const int rightEnd = kernelWidth - origin.left;
    RingShape shape;
    shape.rows = kernelHeight - origin.top;
    shape.firstRow = origin.top - kernelHeight / 2;
    shape.borderLeft = halfW - origin.left;
    shape.borderRight = rightEnd - 1 - halfW;
    return shape;
}

int wrapIndex(long long i, int n) {
    const long long r = i % n;
    return static_cast<int>(r < 0 ? r + n : r);
}

void fillBorderColumns(const RingShape& shape, int width, int* border) {
    for (int i = 0; i < shape.borderLeft; ++i) border[i] = wrapIndex(static_cast<long long>(i) - shape.borderLeft, width);
    for (int i = 0; i < shape.borderRight; ++i) {
        border[shape.borderLeft + i] = wrapIndex(static_cast<long long>(width) + i, width);
    }
}
