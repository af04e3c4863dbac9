#pragma once

#include "TestImage.h"

#include <optional>
#include <string>

// Writes the image's words as a PNG, alpha included.
void writePng(const TestImage& image, const std::string& path);
// Loads any image file SDL_image reads and returns it as ARGB8888 words, the
// way the viewer sees a file it opens. Nothing when the file cannot be read.
std::optional<TestImage> loadImage(const std::string& path);

// The reference of a key that changes nothing.
TestImage unchanged(const TestImage& image);
// A random image with every alpha byte 0xFF.
TestImage opaqueRandomImage(int w, int h, uint32_t seed);
// The same words with the top byte set to 0xFF.
TestImage opaque(TestImage image);
// `image` drawn at (x, y) onto a black canvas of the given size.
TestImage placedOnBlack(const TestImage& image, int canvasW, int canvasH, int x, int y);

// Where two images differ, for a readable failure message; empty when equal.
std::string describeDifference(const TestImage& actual, const TestImage& expected);
