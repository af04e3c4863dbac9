#pragma once

#include <optional>
#include <string>

struct RendererLimits {
    std::string name;
    // 0 means no limit on that side, as SDL's software renderer reports.
    int maxTextureWidth = 0;
    int maxTextureHeight = 0;
};

// The renderer SDL makes on this X display when `driver` is asked for (as
// SDL_RENDER_DRIVER asks), found by making one in this process on a hidden
// window. SDL falls back to another driver when the one asked for fails, so
// the name says which one the program will get. Nothing when SDL cannot make
// a window or a renderer there.
std::optional<RendererLimits> probeRenderer(const std::string& display, const std::string& driver);
