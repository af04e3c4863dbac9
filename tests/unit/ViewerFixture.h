#pragma once

#include "TestImage.h"
#include "Viewer.h"

#include <SDL.h>
#include <gtest/gtest.h>

// A Viewer with a real window and renderer on SDL's dummy video driver (the
// software renderer, no display needed). Teardown is the viewer's own.
class ViewerFixture : public ::testing::Test {
protected:
    // dummy: the software renderer, which has no texture size limit.
    virtual const char* videoDriver() const { return "dummy"; }

    void SetUp() override {
        SDL_setenv("SDL_VIDEODRIVER", videoDriver(), 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        viewer.window = SDL_CreateWindow("test", 0, 0, 200, 200, 0);
        ASSERT_NE(viewer.window, nullptr) << SDL_GetError();
        viewer.renderer = SDL_CreateRenderer(viewer.window, -1, 0);
        ASSERT_NE(viewer.renderer, nullptr) << SDL_GetError();
    }

    void TearDown() override { viewer.shutdown(); }

    // Shows a flat image and records it, as start-up and the filter command do.
    void showAndPush(uint32_t colour, int w = 8, int h = 6) {
        TestSurface s = toSurface(blankImage(w, h, colour));
        ASSERT_EQ(viewer.setImage(s.get()), 0);
        viewer.record();
    }

    uint32_t shownColour() const { return fromSurface(viewer.image).at(0, 0); }

    Viewer viewer;
};
