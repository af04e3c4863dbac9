// PNG saving through the strip encoder: the file decodes to exactly the
// current image's pixels through SDL_image and through libpng, passes
// pngcheck's chunk and stream checks, whatever the size and thread count; a
// sink that refuses the data part way ends the encoding with every thread.
#include "Constants.h"
#include "saving/SaveImage.h"
#include "saving/PngEncoder.h"

#include "ImageFiles.h"
#include "TempDirectory.h"
#include "TestImage.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {
// Smooth colour ramps with a little noise, so that rows take different filters,
// and an alpha that varies across the image.
TestImage photographLike(int w, int h, uint32_t seed) {
    TestImage image = blankImage(w, h);
    uint32_t state = seed;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            state = state * 1664525u + 1013904223u;
            const uint32_t noise = (state >> 24) & 7;
            const uint32_t r = (x * 255 / (w + 1) + noise) & 0xff;
            const uint32_t g = (y * 255 / (h + 1) + noise) & 0xff;
            const uint32_t b = ((x + y) & 0xff) ^ noise;
            const uint32_t a = (x * 7 + y * 3) & 0xff;
            image.at(x, y) = a << 24 | r << 16 | g << 8 | b;
        }
    }
    return image;
}

// libpng's own reading, with its CRC and Adler-32 checks, as ARGB8888 words.
std::optional<TestImage> decodeWithLibpng(const std::string& path, std::string& error) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) {
        error = png.message;
        return std::nullopt;
    }
    png.format = PNG_FORMAT_BGRA;
    std::vector<uint32_t> words(static_cast<size_t>(png.width) * png.height);
    if (!png_image_finish_read(&png, nullptr, words.data(), 0, nullptr)) {
        error = png.message;
        png_image_free(&png);
        return std::nullopt;
    }
    return imageOf(static_cast<int>(png.width), static_cast<int>(png.height), std::move(words));
}

bool passesPngcheck(const std::string& path) {
    const std::string command = "pngcheck -q '" + path + "' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

struct RoundTripCase {
    const char* label;
    int w;
    int h;
    unsigned threads;
};
void PrintTo(const RoundTripCase& c, std::ostream* out) { *out << c.label; }

// A strip holds about 1 MiB of filtered rows: 3001 wide takes 87 rows a
// strip, so 1000 rows make 12 strips, the last one short.
constexpr RoundTripCase kRoundTripCases[] = {
    {"OnePixel", 1, 1, 1},
    {"OnePixelManyThreads", 1, 1, 16},
    {"OneColumn", 1, 5000, 4},
    {"OneRow", 5000, 1, 4},
    {"SmallerThanAStrip", 300, 200, 16},
    {"StripsWithShortLastOneThread", 3001, 1000, 1},
    {"StripsWithShortLastTwoThreads", 3001, 1000, 2},
    {"StripsWithShortLastManyThreads", 3001, 1000, 16},
    {"MoreThreadsThanStrips", 1500, 400, 64},
};

class PngRoundTripTest : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(PngRoundTripTest, DecodesToThePixelsAndPassesTheChecks) {
    const RoundTripCase& c = GetParam();
    const TestImage image = photographLike(c.w, c.h, 0x5eed);
    const TestSurface surface = toSurface(image);
    TempDirectory work;
    const std::string path = work.file(kPngOutputFile);
    ASSERT_EQ(saveImageFile(surface.get(), path.c_str(), ImageFileFormat::Png, c.threads), 0) << SDL_GetError();

    const std::optional<TestImage> bySdlImage = loadImage(path);
    ASSERT_TRUE(bySdlImage) << "SDL_image does not load the file";
    EXPECT_EQ(describeDifference(*bySdlImage, image), "") << "through SDL_image";
    std::string error;
    const std::optional<TestImage> byLibpng = decodeWithLibpng(path, error);
    ASSERT_TRUE(byLibpng) << "libpng: " << error;
    EXPECT_EQ(describeDifference(*byLibpng, image), "") << "through libpng";
    EXPECT_TRUE(passesPngcheck(path)) << "pngcheck -v " << path;
    if (HasFailure()) work.keep();
}

INSTANTIATE_TEST_SUITE_P(Png, PngRoundTripTest, ::testing::ValuesIn(kRoundTripCases),
                         [](const auto& info) { return std::string(info.param.label); });

// What the viewer holds straight after opening a file with transparency: the
// loaded image converted to ARGB8888, alpha kept.
TEST(PngSaveTest, TransparentImageAfterLoadingRoundTrips) {
    TempDirectory work;
    const std::string input = work.file("input.png");
    writePng(photographLike(257, 129, 7), input);
    const std::optional<TestImage> loaded = loadImage(input);
    ASSERT_TRUE(loaded);
    const TestSurface surface = toSurface(*loaded);
    const std::string path = work.file(kPngOutputFile);
    ASSERT_EQ(saveImageFile(surface.get(), path.c_str(), ImageFileFormat::Png), 0) << SDL_GetError();
    const std::optional<TestImage> saved = loadImage(path);
    ASSERT_TRUE(saved);
    EXPECT_EQ(describeDifference(*saved, *loaded), "");
    std::string error;
    const std::optional<TestImage> byLibpng = decodeWithLibpng(path, error);
    ASSERT_TRUE(byLibpng) << "libpng: " << error;
    EXPECT_EQ(describeDifference(*byLibpng, *loaded), "");
    EXPECT_TRUE(passesPngcheck(path));
}

struct FailingSinkCase {
    const char* label;
    unsigned threads;
    // The sink takes this many bytes, then refuses.
    size_t accepted;
};
void PrintTo(const FailingSinkCase& c, std::ostream* out) { *out << c.label; }

constexpr FailingSinkCase kFailingSinkCases[] = {
    {"SignatureOneThread", 1, 0},
    {"SignatureManyThreads", 16, 0},
    {"FirstStripTwoThreads", 2, 100},
    {"LaterStripManyThreads", 16, 3u << 20},
};

class PngFailingSinkTest : public ::testing::TestWithParam<FailingSinkCase> {};

TEST_P(PngFailingSinkTest, EndsWithTheReasonAndWritesNothingMore) {
    const FailingSinkCase& c = GetParam();
    const TestImage image = photographLike(3001, 1000, 3);
    const TestSurface surface = toSurface(image);
    // The encoder reads R, G, B, A bytes, which ARGB8888 words are not.
    const TestSurface rgba(SDL_ConvertSurfaceFormat(surface.get(), SDL_PIXELFORMAT_RGBA32, 0));
    ASSERT_TRUE(rgba);
    RgbaRows rows;
    rows.pixels = static_cast<const uint8_t*>(rgba->pixels);
    rows.pitch = static_cast<size_t>(rgba->pitch);
    rows.width = static_cast<uint32_t>(rgba->w);
    rows.height = static_cast<uint32_t>(rgba->h);
    size_t taken = 0;
    int callsAfterRefusal = 0;
    bool refused = false;
    const PngSink sink = [&](const void*, size_t size) {
        if (refused) ++callsAfterRefusal;
        if (taken + size > c.accepted) {
            refused = true;
            return -1;
        }
        taken += size;
        return 0;
    };
    std::string reason;
    EXPECT_EQ(encodePng(rows, c.threads, sink, reason), -1);
    EXPECT_EQ(reason, "Couldn't write the file");
    EXPECT_TRUE(refused);
    EXPECT_EQ(callsAfterRefusal, 0);
}

INSTANTIATE_TEST_SUITE_P(Png, PngFailingSinkTest, ::testing::ValuesIn(kFailingSinkCases),
                         [](const auto& info) { return std::string(info.param.label); });
}  // namespace
