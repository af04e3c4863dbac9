/*
 * Builds the upright picture by walking its own pixels and looking up the stored pixel each one
 * shows, so every output pixel is written exactly once.
 */
#include "UprightReference.h"

TestImage uprightAsTagged(const TestImage& stored, int orientation) {
    const bool transposed = orientation >= 5 && orientation <= 8;
    const int w = stored.w;
    const int h = stored.h;
    TestImage upright = blankImage(transposed ? h : w, transposed ? w : h);
    for (int y = 0; y < upright.h; ++y) {
        for (int x = 0; x < upright.w; ++x) {
            int sx = x;
            int sy = y;
            // For 5 to 8, x runs below h and y below w, which keeps sx and sy in range. With 6 on
            // a 3 x 2 image, upright (0, 0) reads stored (0, 1), the bottom left.
            switch (orientation) {
            case 2: sx = w - 1 - x; break;
            case 3: sx = w - 1 - x; sy = h - 1 - y; break;
            case 4: sy = h - 1 - y; break;
            case 5: sx = y; sy = x; break;
            case 6: sx = y; sy = h - 1 - x; break;
            case 7: sx = w - 1 - y; sy = h - 1 - x; break;
            case 8: sx = w - 1 - y; sy = x; break;
            default: break;
            }
            upright.at(x, y) = stored.at(sx, sy);
        }
    }
    return upright;
}
