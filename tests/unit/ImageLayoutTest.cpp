// Reading what a file says beyond its pixels (EXIF orientation, CMYK inks,
// straight alpha, a TIFF's orientation), and decoding such files in the
// sandboxed decoding process.
#include "decoding/ImageDecoding.h"
#include "ImageFiles.h"
#include "LayoutSamples.h"
#include "TempDirectory.h"
#include "TestImage.h"
#include "UprightReference.h"
#include "decoding/CmykJpeg.h"
#include "decoding/ExifOrientation.h"
#include "decoding/JpegMarkers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace {
// Seconds far beyond what these small files need: the tests look at pixels, and
// a machine busy with other tests must not turn a slow start into a refusal.
constexpr DecodeLimits kLimits{size_t{64} << 20, 20};

// The reader holds a reference to the string, so the string must outlive it; a temporary passed in
// the same call as the read lives just long enough. Reads are clipped at the end: with 6 bytes,
// asking for 10 at offset 4 gives 2, and any offset from 6 on gives 0.
ReadAt readerOf(const std::string& bytes) {
    return [&bytes](uint64_t offset, void* buffer, size_t size) -> size_t {
        if (offset >= bytes.size()) return 0;
        const size_t n = std::min<size_t>(size, bytes.size() - offset);
        std::memcpy(buffer, bytes.data() + offset, n);
        return n;
    };
}

// Needs at least the four bytes it skips, two of marker and two of length; a shorter segment would
// make the unsigned size wrap.
int orientationOf(const std::string& segment) {
    // The payload follows the marker and the length.
    return exifOrientation(reinterpret_cast<const uint8_t*>(segment.data()) + 4, segment.size() - 4);
}

TEST(ExifOrientation, ReadsEachValueInEitherByteOrder) {
    for (const bool motorola : {false, true}) {
        for (int orientation = 1; orientation <= 8; ++orientation) {
            EXPECT_EQ(orientationOf(exifSegment(orientation, motorola)), orientation) << orientation << motorola;
        }
    }
}

struct DamageCase {
    const char* what;
    ExifDamage damage;
};

TEST(ExifOrientation, DamagedBlocksAndOtherValuesMeanAsStored) {
    const DamageCase cases[] = {{"truncated", ExifDamage::Truncated},
                                {"IFD past the end", ExifDamage::IfdPastEnd},
                                {"values past the end", ExifDamage::ValuesPastEnd},
                                {"a loop of IFDs", ExifDamage::IfdLoop}};
    // The tag written is 6, which differs from the fallback of 1, so a value read out of a damaged
    // block would show.
    for (const DamageCase& c : cases) {
        for (const bool motorola : {false, true}) {
            EXPECT_EQ(orientationOf(exifSegment(6, motorola, c.damage)), 1) << c.what;
        }
    }
    // 0 and 9 lie just outside the valid range of 1 to 8.
    EXPECT_EQ(orientationOf(exifSegment(0)), 1);
    EXPECT_EQ(orientationOf(exifSegment(9)), 1);
    EXPECT_EQ(exifOrientation(nullptr, 0), 1);
    // The explicit length keeps the two zero bytes; without it the string would end after "Exif".
    // The block then has its header and nothing behind it.
    const std::string header("Exif\0\0", 6);
    EXPECT_EQ(exifOrientation(reinterpret_cast<const uint8_t*>(header.data()), header.size()), 1);
}

TEST(JpegMarkers, FindsTheExifBlockAndTheFramesComponents) {
    const std::string segment = exifSegment(6);
    const std::string jpeg = withSegmentAfterStart(jpegOf(randomImage(9, 5, 1)), segment);
    const JpegMarkers markers = readJpegMarkers(readerOf(jpeg));
    EXPECT_TRUE(markers.isJpeg);
    EXPECT_EQ(markers.components, 3);
    // The block is kept without its marker and length, the form exifOrientation takes.
    EXPECT_EQ(std::string(markers.exif.begin(), markers.exif.end()), segment.substr(4));

    const JpegMarkers inks = readJpegMarkers(readerOf(cmykJpegOf(randomImage(9, 5, 2), true)));
    EXPECT_EQ(inks.components, 4);
    EXPECT_TRUE(inks.exif.empty());
}

TEST(JpegMarkers, ABrokenSegmentEndsTheWalkWithWhatCameBefore) {
    const std::string segment = exifSegment(3);
    const std::string jpeg = withSegmentAfterStart(jpegOf(randomImage(9, 5, 3)), segment);
    // A length past the end of the file, right after the EXIF block.
    std::string cut = jpeg.substr(0, 2 + segment.size()) + "\xFF\xE2\xFF\xFF" + "abc";
    // The second segment claims 0xFFFF bytes, 65535, with three left in the file. The walk must
    // keep the EXIF block it already has and report 0 components, as no frame header was reached.
    JpegMarkers markers = readJpegMarkers(readerOf(cut));
    EXPECT_EQ(markers.exif.size(), segment.size() - 4);
    EXPECT_EQ(markers.components, 0);
    // No marker where one must be; a length below its own two bytes.
    for (const std::string& tail : {std::string("\x12\x34"), std::string("\xFF\xE2\x00\x01", 4)}) {
        // Just the two start bytes precede each tail, so isJpeg has to rest on them alone. The
        // second tail is built with its size because it contains a zero byte.
        markers = readJpegMarkers(readerOf(jpeg.substr(0, 2) + tail));
        EXPECT_TRUE(markers.isJpeg);
        EXPECT_TRUE(markers.exif.empty());
    }
    EXPECT_FALSE(readJpegMarkers(readerOf("GIF89a")).isJpeg);
}

TEST(ArgbFromCmyk, AdobesInvertedInksAndPlainOnes) {
    // With the inverted flag 255 means no ink, without it 0 does, so both of these are white
    // paper.
    EXPECT_EQ(argbFromCmyk(255, 255, 255, 255, true), 0xFFFFFFFFu);
    EXPECT_EQ(argbFromCmyk(0, 0, 0, 0, false), 0xFFFFFFFFu);
    EXPECT_EQ(argbFromCmyk(255, 255, 255, 0, true), 0xFF000000u);
    // Full cyan: no red; half the black halves the rest.
    EXPECT_EQ(argbFromCmyk(0, 255, 255, 255, true), 0xFF00FFFFu);
    EXPECT_EQ(argbFromCmyk(255, 0, 0, 128, false), 0xFF007F7Fu);
    // Each channel is ink times black over 255, rounded to nearest: 143 * 200 / 255 = 112.2 gives
    // 0x70, 14 * 200 / 255 = 10.98 gives 0x0B and 192 * 200 / 255 = 150.6 gives 0x97.
    EXPECT_EQ(argbFromCmyk(143, 14, 192, 200, true), 0xFF700B97u);
}

// The threads of this process, or -1 where /proc cannot tell.
int threadCount() {
    // The error_code overloads keep a missing /proc from throwing. An error part way discards the
    // count, so a partial number is never returned.
    std::error_code error;
    int threads = 0;
    for (std::filesystem::directory_iterator task("/proc/self/task", error), end; !error && task != end;
         task.increment(error)) {
        ++threads;
    }
    return error ? -1 : threads;
}

// What decodeImageFile gave: its image, or the text it left in SDL's error.
struct Decoded {
    SurfacePtr image;
    std::string error;
};

class DecodedLayoutTest : public ::testing::Test {
protected:
    // Reusing a name within a test overwrites the earlier file, so each call decodes the bytes it
    // was given.
    Decoded decode(const std::string& name, const std::string& bytes) {
        writeTextFile(dir.file(name), bytes);
        // Clears what an earlier decode left, so that the text read below belongs to this one.
        SDL_ClearError();
        Decoded result;
        result.image = decodeImageFile(dir.file(name).c_str(), kLimits);
        if (!result.image) result.error = SDL_GetError();
        return result;
    }
    TempDirectory dir;
};

// In the sandboxed process: libexif's reading, the turn, and libtiff's.
TEST_F(DecodedLayoutTest, TaggedJpegsComeBackUpright) {
    // Taken before the first decode, so that a thread started by any of the decodes below shows in
    // the last check.
    const int threadsBefore = threadCount();
    const std::string plain = jpegOf(opaque(randomImage(13, 6, 4)));
    const Decoded stored = decode("plain.jpg", plain);
    ASSERT_TRUE(stored.image) << stored.error;
    // JPEG is lossy, so the reference is the decoded untagged file and not the random source. The
    // tagged files carry the same compressed data and must match it bit for bit once turned.
    const TestImage storedPixels = fromSurface(stored.image.get());
    for (int orientation = 1; orientation <= 8; ++orientation) {
        const Decoded tagged = decode("tagged.jpg", withSegmentAfterStart(plain, exifSegment(orientation)));
        ASSERT_TRUE(tagged.image) << tagged.error << " (orientation " << orientation << ")";
        EXPECT_EQ(fromSurface(tagged.image.get()), uprightAsTagged(storedPixels, orientation)) << orientation;
    }
    for (const ExifDamage damage :
         {ExifDamage::Truncated, ExifDamage::IfdPastEnd, ExifDamage::ValuesPastEnd, ExifDamage::IfdLoop}) {
        const Decoded damaged = decode("damaged.jpg", withSegmentAfterStart(plain, exifSegment(8, false, damage)));
        ASSERT_TRUE(damaged.image) << damaged.error;
        // Honouring the damaged tag 8 would turn the 13 x 6 picture into 6 x 13, so the comparison
        // fails on size as well as on pixels.
        EXPECT_EQ(fromSurface(damaged.image.get()), storedPixels) << static_cast<int>(damage);
    }    // The turns started no thread (the filters' workers): the next decode forks.
    EXPECT_EQ(threadCount(), threadsBefore);
}

// The expected pixels come straight from the source image, without a reference decode as for JPEG:
// these files must return every word exactly. The sides differ, 11 and 7, so a missed quarter turn
// changes the size.
TEST_F(DecodedLayoutTest, TiffsComeBackUprightAndStraightAlphaAsStored) {
    const TestImage stored = randomImage(11, 7, 5);
    for (int orientation = 1; orientation <= 8; ++orientation) {
        const Decoded straight = decode("straight.tif", tiffOf(stored, orientation, true));
        ASSERT_TRUE(straight.image) << straight.error << " (orientation " << orientation << ")";
        EXPECT_EQ(fromSurface(straight.image.get()), uprightAsTagged(stored, orientation)) << orientation;
        // Written without alpha, the same pixels must come back with every alpha at 0xFF, hence
        // opaque() in the expected image.
        const Decoded rgb = decode("rgb.tif", tiffOf(stored, orientation, false));
        ASSERT_TRUE(rgb.image) << rgb.error << " (orientation " << orientation << ")";
        EXPECT_EQ(fromSurface(rgb.image.get()), uprightAsTagged(opaque(stored), orientation)) << orientation;
    }
}

TEST_F(DecodedLayoutTest, CmykAndYcckJpegsComeBackOpaqueInTheirColours) {
    const TestImage inks = randomImage(16, 8, 6);
    for (const bool ycck : {false, true}) {
        const Decoded decoded = decode("inks.jpg", cmykJpegOf(inks, ycck));
        ASSERT_TRUE(decoded.image) << decoded.error;
        const TestImage rgb = fromSurface(decoded.image.get());
        ASSERT_EQ(rgb.w, inks.w);
        // The top byte of an ARGB word is its alpha; four ink channels must not leave one of them
        // there.
        for (size_t i = 0; i < rgb.px.size(); ++i) EXPECT_EQ(rgb.px[i] >> 24, 0xFFu) << i;
    }
}

// The frame's size patched to 60000 x 60000: the image alone would take 13 GiB.
TEST_F(DecodedLayoutTest, AHugeCmykJpegIsRefusedWithinTheLimit) {
    std::string bytes = cmykJpegOf(randomImage(16, 16, 8), true);
    // FF C0 opens a baseline frame header: two bytes of marker, two of length and one of
    // precision, then the height at offset 5 and the width at offset 7.
    const size_t frame = bytes.find("\xFF\xC0");
    ASSERT_NE(frame, std::string::npos);
    for (const size_t side : {frame + 5, frame + 7}) {
        // JPEG stores sizes with the high byte first: 60000 is 0xEA60, written as EA then 60.
        bytes[side] = static_cast<char>(60000 >> 8);
        bytes[side + 1] = static_cast<char>(60000 & 0xFF);
    }
    const Decoded decoded = decode("huge.jpg", bytes);
    EXPECT_FALSE(decoded.image);
    // The text must name the file and the limit from kLimits, 64 << 20 bytes, so the refusal comes
    // from the size check and not from some other decoding failure.
    EXPECT_EQ(decoded.error, dir.file("huge.jpg") + " needs more than 64 MiB to decode");
}

TEST_F(DecodedLayoutTest, ACmykJpegCutShortStillOpens) {
    const std::string bytes = cmykJpegOf(randomImage(64, 64, 7), false);
    // Half the file keeps the headers but loses the end of the pixel data. A partial picture
    // counts as a success, and its width is still the one in the frame header.
    const Decoded decoded = decode("cut.jpg", bytes.substr(0, bytes.size() / 2));
    ASSERT_TRUE(decoded.image) << decoded.error;
    EXPECT_EQ(decoded.image->w, 64);
}
}  // namespace
