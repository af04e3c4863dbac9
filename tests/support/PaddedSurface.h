#pragma once

#include "TestImage.h"

#include <cstdint>
#include <vector>

// A w x h surface in createSurface's format whose rows are longer than 4 * w,
// every word preset: a filter that steps through rows by width instead of
// pitch writes in the wrong places, and one that writes past a row's last
// pixel changes the padding.
class PaddedSurface {
public:
    static constexpr int kPadWords = 3;
    static constexpr uint32_t kCanary = 0x5AA5C33Cu;

    PaddedSurface(int width, int height);
    PaddedSurface(const PaddedSurface&) = delete;
    PaddedSurface& operator=(const PaddedSurface&) = delete;

    SDL_Surface* get() const { return surface_.get(); }
    bool paddingIntact() const;

private:
    int width_;
    int height_;
    int pitchWords_;
    std::vector<uint32_t> words_;
    TestSurface surface_;
};
