// The reader that has libjpeg write grey and colour JPEGs straight in the
// viewer's pixel format: the same words and the same refusals as SDL_image's
// reading followed by SDL's conversion, on a table of files and damaged
// copies of them decoded both ways in this process, then in the decoding
// process within its limits.
#include "ImageFiles.h"
#include "LayoutSamples.h"
#include "TempDirectory.h"
#include "TestImage.h"
#include "decoding/ArgbJpeg.h"
#include "decoding/ImageDecoding.h"
#include "decoding/ImageLayout.h"

#include <SDL_image.h>
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {
constexpr size_t kMemory = size_t{64} << 20;
// Seconds far beyond what these small files need (see ImageLayoutTest).
constexpr DecodeLimits kLimits{kMemory, 20};

// An image as the viewer's current image, or the text SDL's error held.
struct Outcome {
    std::optional<TestImage> image;
    std::string error;
    ImageLayout::Reader reader = ImageLayout::Reader::Standard;
};

Outcome convertedOrError(SDL_Surface* loaded) {
    Outcome outcome;
    const TestSurface converted(loaded ? SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0) : nullptr);
    if (converted) {
        outcome.image = fromSurface(converted.get());
    } else {
        outcome.error = SDL_GetError();
    }
    return outcome;
}

// What the viewer read before: SDL_image's reading, then SDL's conversion.
Outcome bySdlImage(const std::string& path) {
    SDL_ClearError();
    const TestSurface loaded(IMG_Load(path.c_str()));
    return convertedOrError(loaded.get());
}

// What it reads now: the layout's reader, then the same conversion.
Outcome byLayout(const std::string& path, size_t memoryBytes = kMemory) {
    SDL_ClearError();
    SDL_RWops* stream = SDL_RWFromFile(path.c_str(), "rb");
    const ImageLayout layout = readImageLayout(stream, memoryBytes);
    const SurfacePtr loaded = decodeWithLayout(layout, stream, path.c_str(), loadImageStream, memoryBytes);
    Outcome outcome = convertedOrError(loaded.get());
    outcome.reader = layout.reader;
    return outcome;
}

void expectSame(const Outcome& actual, const Outcome& expected, const std::string& what) {
    ASSERT_EQ(actual.image.has_value(), expected.image.has_value())
        << what << ": " << (actual.image ? expected.error : actual.error);
    if (expected.image) {
        EXPECT_EQ(describeDifference(*actual.image, *expected.image), "") << what;
    } else {
        EXPECT_EQ(actual.error, expected.error) << what;
    }
}

struct Sample {
    std::string name;
    std::string bytes;
    // Whether the new reader must be the one that reads it.
    bool newReader;
};

struct Encoding {
    const char* name;
    JpegEncoding encoding;
};

// components, luma sampling (h, v), progressive, arithmetic, stored as RGB, restart rows, quality
const Encoding kEncodings[] = {
    {"grey", {1, 1, 1, false, false, false, 0, 90}},
    {"420", {3, 2, 2, false, false, false, 0, 90}},
    {"422", {3, 2, 1, false, false, false, 0, 90}},
    {"440", {3, 1, 2, false, false, false, 0, 90}},
    {"444", {3, 1, 1, false, false, false, 0, 100}},
    {"rgb", {3, 1, 1, false, false, true, 0, 90}},
    {"progressive-420", {3, 2, 2, true, false, false, 0, 90}},
    {"progressive-grey", {1, 1, 1, true, false, false, 0, 75}},
    {"arithmetic-422", {3, 2, 1, false, true, false, 0, 90}},
    {"restarts-420", {3, 2, 2, false, false, false, 1, 90}},
    {"restarts-progressive-444", {3, 1, 1, true, false, false, 2, 85}},
};

const int kSizes[][2] = {{1, 1}, {17, 9}, {4097, 3}, {7, 1}, {1, 7}, {33, 17}, {64, 48}};

std::vector<Sample> intactSamples() {
    std::vector<Sample> samples;
    uint32_t seed = 1;
    for (const auto& size : kSizes) {
        for (const Encoding& e : kEncodings) {
            const std::string name = std::to_string(size[0]) + "x" + std::to_string(size[1]) + "-" + e.name;
            samples.push_back({name, jpegWith(randomImage(size[0], size[1], seed++), e.encoding), true});
        }
        samples.push_back({"sdl-" + std::to_string(size[0]), jpegOf(randomImage(size[0], size[1], seed++)), true});
    }
    return samples;
}

size_t firstOf(const std::string& bytes, const std::string& marker) {
    const size_t at = bytes.find(marker);
    return at == std::string::npos ? 2 : at;
}

// The first frame header, whichever coding it names.
size_t frameOf(const std::string& bytes) {
    for (size_t at = 2; at + 1 < bytes.size(); ++at) {
        const unsigned char code = static_cast<unsigned char>(bytes[at + 1]);
        if (bytes[at] == '\xFF' && (code == 0xC0 || code == 0xC1 || code == 0xC2 || code == 0xC9 || code == 0xCA)) {
            return at;
        }
    }
    return 2;
}

// Copies of a file cut short, with garbage, with a wrong marker, and with a
// few bits flipped by a generator seeded from its name.
std::vector<Sample> damagedCopies(const Sample& intact) {
    const std::string& b = intact.bytes;
    const size_t scan = firstOf(b, "\xFF\xDA");
    const size_t scanData = scan + 2 + (static_cast<size_t>(static_cast<unsigned char>(b[scan + 2])) << 8 |
                                        static_cast<unsigned char>(b[scan + 3]));
    std::mt19937 random(static_cast<uint32_t>(std::hash<std::string>{}(intact.name)));
    std::vector<Sample> copies;
    const auto add = [&](const std::string& kind, std::string bytes, bool newReader) {
        copies.push_back({intact.name + "-" + kind, std::move(bytes), newReader});
    };
    add("cut-soi", b.substr(0, 2), false);
    add("cut-header", b.substr(0, scan), false);
    add("cut-scan-start", b.substr(0, scanData + 1), true);
    add("cut-half", b.substr(0, std::max(scanData, b.size() / 2)), true);
    add("cut-last", b.substr(0, b.size() - 1), true);
    std::string garbage = b;
    for (size_t i = scanData; i + 2 < garbage.size(); ++i) garbage[i] = static_cast<char>(random());
    add("garbage-after-header", garbage, true);
    add("garbage-after-end", b + "trailing bytes\xFF\xD8\xFF", true);
    // No marker where one must be; a lossless frame; a reserved marker.
    std::string unmarked = b;
    unmarked[firstOf(b, "\xFF\xDB")] = '\x00';
    add("no-marker", unmarked, false);
    std::string lossless = b;
    lossless[frameOf(b) + 1] = '\xC3';
    add("lossless-frame", lossless, true);
    std::string reserved = b;
    reserved[firstOf(b, "\xFF\xC4") + 1] = '\x02';
    add("reserved-marker", reserved, false);
    for (const int flips : {1, 8}) {
        std::string flipped = b;
        for (int i = 0; i < flips; ++i) {
            const size_t bit = random() % (flipped.size() * 8);
            flipped[bit / 8] = static_cast<char>(flipped[bit / 8] ^ (1 << (bit % 8)));
        }
        add("flip" + std::to_string(flips), flipped, false);
    }
    return copies;
}

Sample copyNamed(const Sample& intact, const std::string& kind) {
    for (Sample& copy : damagedCopies(intact)) {
        if (copy.name == intact.name + "-" + kind) return copy;
    }
    throw std::invalid_argument("no damage " + kind);
}

class ArgbJpegTest : public ::testing::Test {
protected:
    std::string written(const Sample& sample) {
        const std::string path = dir.file("sample.jpg");
        writeTextFile(path, sample.bytes);
        return path;
    }
    TempDirectory dir;
};

TEST_F(ArgbJpegTest, EveryFileGivesSdlImagesWordsOrItsRefusal) {
    int refusals = 0;
    int read = 0;
    for (const Sample& intact : intactSamples()) {
        std::vector<Sample> samples = damagedCopies(intact);
        samples.insert(samples.begin(), intact);
        for (const Sample& sample : samples) {
            const std::string path = written(sample);
            const Outcome expected = bySdlImage(path);
            const Outcome actual = byLayout(path);
            expectSame(actual, expected, sample.name);
            if (sample.newReader) {
                EXPECT_EQ(actual.reader, ImageLayout::Reader::ArgbJpeg) << sample.name;
            }
            if (actual.reader == ImageLayout::Reader::ArgbJpeg) (expected.image ? read : refusals) += 1;
        }
    }
    // The table reaches both ends of the new reader.
    EXPECT_GT(read, 500);
    EXPECT_GT(refusals, 50);
}

TEST_F(ArgbJpegTest, RefusalsKeepSdlImagesTexts) {
    const Sample intact{"444", jpegWith(randomImage(17, 9, 3), JpegEncoding{3, 1, 1}), true};
    const struct {
        const char* kind;
        const char* text;
    } cases[] = {
        {"lossless-frame", "JPEG loading error"},
        {"no-marker", "Unsupported image format"},
        {"cut-header", "Unsupported image format"},
    };
    for (const auto& c : cases) {
        const Outcome outcome = byLayout(written(copyNamed(intact, c.kind)));
        EXPECT_FALSE(outcome.image) << c.kind;
        EXPECT_EQ(outcome.error, c.text) << c.kind;
    }
}

// SDL_image reads a file named as a TGA with its TGA reader, which refuses a JPEG.
TEST_F(ArgbJpegTest, AJpegNamedAsATgaStaysSdlImages) {
    const std::string path = dir.file("photo.TGA");
    writeTextFile(path, jpegWith(randomImage(9, 4, 5), JpegEncoding{}));
    const Outcome outcome = byLayout(path);
    EXPECT_EQ(outcome.reader, ImageLayout::Reader::ArgbJpeg);
    EXPECT_FALSE(outcome.image);
    expectSame(outcome, bySdlImage(path), "photo.TGA");
}

// 1024 x 1024 at 4:4:4: the image takes 4 MiB, a progressive frame's
// coefficients 6 MiB, more than the 5.5 MiB left of a 9.5 MiB limit.
TEST_F(ArgbJpegTest, AFrameTooBigForLibjpegsShareIsSdlImagesToRead) {
    const size_t limit = size_t{19} << 19;
    const std::string bytes = jpegWith(randomImage(1024, 1024, 6), JpegEncoding{3, 1, 1, true});
    const std::string path = written({"progressive", bytes, true});
    SDL_RWops* stream = SDL_RWFromFile(path.c_str(), "rb");
    ASSERT_TRUE(stream);
    const ArgbJpeg direct = decodeArgbJpeg(stream, limit);
    SDL_RWclose(stream);
    EXPECT_TRUE(direct.declined);
    EXPECT_FALSE(direct.image);
    const Outcome outcome = byLayout(path, limit);
    EXPECT_EQ(outcome.reader, ImageLayout::Reader::ArgbJpeg);
    expectSame(outcome, bySdlImage(path), "progressive");
    // The same in the decoding process, where the reader gives the file up
    // after it sized the pixel object for its rows.
    const SurfacePtr inChild = decodeImageFile(path.c_str(), DecodeLimits{limit, 5});
    ASSERT_TRUE(inChild) << SDL_GetError();
    EXPECT_EQ(fromSurface(inChild.get()), *bySdlImage(path).image);
    // With room for both, the reader reads it itself.
    stream = SDL_RWFromFile(path.c_str(), "rb");
    ASSERT_TRUE(stream);
    const ArgbJpeg roomy = decodeArgbJpeg(stream, kMemory);
    SDL_RWclose(stream);
    EXPECT_FALSE(roomy.declined);
    EXPECT_TRUE(roomy.image);
}

// In the sandboxed process, within its memory limit.
TEST_F(ArgbJpegTest, TheDecodingProcessGivesTheSameWordsAndTexts) {
    for (const Encoding& e : kEncodings) {
        const Sample intact{e.name, jpegWith(randomImage(17, 9, 7), e.encoding), true};
        for (const Sample& sample : {intact, copyNamed(intact, "cut-half"), copyNamed(intact, "lossless-frame")}) {
            const std::string path = written(sample);
            const Outcome expected = bySdlImage(path);
            SDL_ClearError();
            const SurfacePtr decoded = decodeImageFile(path.c_str(), kLimits);
            Outcome actual;
            if (decoded) {
                actual.image = fromSurface(decoded.get());
            } else {
                actual.error = SDL_GetError();
            }
            expectSame(actual, expected, sample.name);
        }
    }
}

// The frame's size patched to 60000 x 60000: the image alone would take 13 GiB.
TEST_F(ArgbJpegTest, AHugeJpegIsRefusedWithinTheLimit) {
    for (const Encoding& e : {kEncodings[0], kEncodings[1], kEncodings[6]}) {
        std::string bytes = jpegWith(randomImage(16, 16, 8), e.encoding);
        const size_t frame = frameOf(bytes);
        for (const size_t side : {frame + 5, frame + 7}) {
            bytes[side] = static_cast<char>(60000 >> 8);
            bytes[side + 1] = static_cast<char>(60000 & 0xFF);
        }
        const std::string path = dir.file("huge.jpg");
        writeTextFile(path, bytes);
        SDL_ClearError();
        EXPECT_FALSE(decodeImageFile(path.c_str(), kLimits)) << e.name;
        EXPECT_EQ(SDL_GetError(), path + " needs more than 64 MiB to decode") << e.name;
    }
}
}  // namespace
