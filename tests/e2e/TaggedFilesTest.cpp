// Files whose layout says how to show them: a JPEG's EXIF orientation, CMYK
// and YCCK inks, straight alpha in a TIFF. The window and S's file show the
// picture as the file means it.
#include "ImageFiles.h"
#include "KelvorTest.h"
#include "LayoutSamples.h"
#include "UprightReference.h"

#include <algorithm>
#include <cstdlib>

using namespace std::chrono_literals;

namespace {
constexpr auto kSettle = 5s;

// Both sides above 200 and inside the 720 x 450 box either way round: the
// window is the image's own size, so the screen shows it 1:1.
constexpr int kTaggedW = 250;
constexpr int kTaggedH = 210;

// The largest difference of any channel, or -1 when the sizes differ.
int largestDifference(const TestImage& a, const TestImage& b) {
    if (a.w != b.w || a.h != b.h) return -1;
    int largest = 0;
    for (size_t i = 0; i < a.px.size(); ++i) {
        for (int shift = 0; shift < 32; shift += 8) {
            const int ca = static_cast<int>((a.px[i] >> shift) & 0xFF);
            const int cb = static_cast<int>((b.px[i] >> shift) & 0xFF);
            largest = std::max(largest, std::abs(ca - cb));
        }
    }
    return largest;
}
}  // namespace

class TaggedFileTest : public KelvorTest {
protected:
    // Opens `name`, checks the screen against `expected`, saves with S and quits.
    void expectShownAndSaved(const std::string& name, const TestImage& expected) {
        start({name});
        ASSERT_TRUE(openMainWindow());
        EXPECT_EQ(x().waitForSize(window(), {expected.w, expected.h}, kSettle), XWindowSize({expected.w, expected.h}));
        EXPECT_TRUE(sameImage(x().waitForPixels(window(), expected, file(".shot.png"), kSettle), expected));
        press("s Escape");
        const ExitStatus status = waitForExit();
        EXPECT_TRUE(status.exitedWith(0)) << status.describe();
        EXPECT_TRUE(sameImage(loadImage(file(kPngOutput)), expected));
    }

    // A JPEG without a tag, and its pixels as decoded here.
    std::pair<std::string, TestImage> plainJpeg() {
        const std::string bytes = jpegOf(opaqueRandomImage(kTaggedW, kTaggedH, 71));
        writeTextFile(file("plain.jpg"), bytes);
        const std::optional<TestImage> stored = loadImage(file("plain.jpg"));
        if (!stored) ADD_FAILURE() << "the plain JPEG does not load";
        return {bytes, stored.value_or(TestImage{})};
    }
};

class OrientationTest : public TaggedFileTest, public ::testing::WithParamInterface<int> {};

TEST_P(OrientationTest, JpegIsShownAndSavedUpright) {
    const auto [bytes, stored] = plainJpeg();
    writeTextFile(file("tagged.jpg"), withSegmentAfterStart(bytes, exifSegment(GetParam(), GetParam() % 2 == 0)));
    expectShownAndSaved("tagged.jpg", uprightAsTagged(stored, GetParam()));
}

INSTANTIATE_TEST_SUITE_P(TaggedFiles, OrientationTest, ::testing::Range(1, 9),
                         [](const auto& info) { return "Orientation" + std::to_string(info.param); });

struct DamagedCase {
    const char* label;
    ExifDamage damage;
};
inline void PrintTo(const DamagedCase& c, std::ostream* out) { *out << c.label; }

class DamagedExifTest : public TaggedFileTest, public ::testing::WithParamInterface<DamagedCase> {};

// Each damaged block still says 6 (a quarter turn) where it can be read at all.
TEST_P(DamagedExifTest, JpegOpensAsStored) {
    const auto [bytes, stored] = plainJpeg();
    writeTextFile(file("damaged.jpg"), withSegmentAfterStart(bytes, exifSegment(6, false, GetParam().damage)));
    expectShownAndSaved("damaged.jpg", stored);
}

INSTANTIATE_TEST_SUITE_P(TaggedFiles, DamagedExifTest,
                         ::testing::Values(DamagedCase{"Truncated", ExifDamage::Truncated},
                                           DamagedCase{"IfdPastTheEnd", ExifDamage::IfdPastEnd},
                                           DamagedCase{"ValuesPastTheEnd", ExifDamage::ValuesPastEnd},
                                           DamagedCase{"LoopOfIfds", ExifDamage::IfdLoop}),
                         [](const auto& info) { return std::string(info.param.label); });

class InkJpegTest : public TaggedFileTest, public ::testing::WithParamInterface<bool> {};

// ImageMagick's conversion of the same file to sRGB (no colour profile: the
// plain formula) is the reference; the saved image is opaque.
TEST_P(InkJpegTest, ShowsTheColoursImageMagickDecodes) {
    const bool ycck = GetParam();
    writeTextFile(file("inks.jpg"), cmykJpegOf(randomImage(64, 48, 72), ycck));
    const CommandResult converted = runCommand(
        {"convert", file("inks.jpg"), "-colorspace", "sRGB", "png24:" + file("reference.png")}, display().name());
    ASSERT_TRUE(converted.status.exitedWith(0)) << converted.err;
    const std::optional<TestImage> reference = loadImage(file("reference.png"));
    ASSERT_TRUE(reference);
    const ExitStatus status = runWithKeys("inks.jpg", "s Escape");
    EXPECT_TRUE(status.exitedWith(0)) << status.describe();
    const std::optional<TestImage> saved = loadImage(file(kPngOutput));
    ASSERT_TRUE(saved);
    EXPECT_LE(largestDifference(*saved, opaque(*reference)), 2);
    EXPECT_EQ(*saved, opaque(*saved)) << "not opaque";
}

INSTANTIATE_TEST_SUITE_P(TaggedFiles, InkJpegTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Ycck" : "Cmyk"; });

struct StraightAlphaCase {
    const char* label;
    int orientation;
};
inline void PrintTo(const StraightAlphaCase& c, std::ostream* out) { *out << c.label; }

class StraightAlphaTiffTest : public TaggedFileTest, public ::testing::WithParamInterface<StraightAlphaCase> {};

// Saved exactly as stored, alpha and all, turned as tagged; close to what
// ImageMagick reads too.
TEST_P(StraightAlphaTiffTest, KeepsTheStoredColoursWithTheirAlpha) {
    const TestImage stored = randomImage(kTaggedW, kTaggedH, 73);
    writeTextFile(file("straight.tif"), tiffOf(stored, GetParam().orientation, true));
    const CommandResult converted = runCommand(
        {"convert", file("straight.tif"), "-auto-orient", "png32:" + file("reference.png")}, display().name());
    ASSERT_TRUE(converted.status.exitedWith(0)) << converted.err;
    const ExitStatus status = runWithKeys("straight.tif", "s Escape");
    EXPECT_TRUE(status.exitedWith(0)) << status.describe();
    const std::optional<TestImage> saved = loadImage(file(kPngOutput));
    const TestImage expected = uprightAsTagged(stored, GetParam().orientation);
    EXPECT_TRUE(sameImage(saved, expected));
    const std::optional<TestImage> reference = loadImage(file("reference.png"));
    ASSERT_TRUE(reference && saved);
    EXPECT_LE(largestDifference(*saved, *reference), 1);
}

INSTANTIATE_TEST_SUITE_P(TaggedFiles, StraightAlphaTiffTest,
                         ::testing::Values(StraightAlphaCase{"AsStored", 1}, StraightAlphaCase{"TurnedRight", 6}),
                         [](const auto& info) { return std::string(info.param.label); });
