// Opening files an attacker wrote, and genuine ones at the limits: a hostile
// file ends in the "Image init error" box saying why, soon and within bounded
// memory; a 16384 x 16384 image and every format still open.
#include "FormatSamples.h"
#include "ImageFiles.h"
#include "KelvorTest.h"

#include <sys/resource.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

using namespace std::chrono_literals;

namespace {
constexpr size_t kMiB = size_t{1} << 20;
// The whole program, viewer and decoder together, on any hostile file.
constexpr size_t kMemoryBound = 3072 * kMiB;

std::string fromHex(const std::string& hex) {
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

// The largest resident size among the processes this test has waited for:
// the program and, through it, its decoder.
size_t waitedChildrenPeak() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return static_cast<size_t>(usage.ru_maxrss) * 1024;
}
}  // namespace

struct HostileFile {
    const char* label;
    const char* name;
    std::string bytes;
    // The box's text.
    const char* text;
    // From the start until the box is up. Touching 2 GiB takes 4 s here and
    // 21 s under the sanitizers on two busy cores; the loop takes the 10 s
    // limit, or 30 s on the clock when the cores are busy.
    std::chrono::seconds bound;
};
inline void PrintTo(const HostileFile& c, std::ostream* out) { *out << c.label; }

class HostileFileTest : public KelvorTest, public ::testing::WithParamInterface<HostileFile> {};

TEST_P(HostileFileTest, IsRefusedWithTheReasonSoonAndWithinBoundedMemory) {
    const HostileFile& c = GetParam();
    writeTextFile(file(c.name), c.bytes);
    readDrawnText();
    const auto begin = std::chrono::steady_clock::now();
    start({c.name});
    const std::optional<TopLevelWindow> box = x().waitForOtherWindow(kWindowTitle, c.bound + 20s);
    const auto took = std::chrono::steady_clock::now() - begin;
    ASSERT_TRUE(box) << "no message box appeared; stderr: " << programStderr();
    const std::optional<size_t> viewerPeak = program().peakResidentBytes();
    EXPECT_EQ(box->title, "Image init error");
    EXPECT_TRUE(drewText(c.text));
    dismissMessageBox(box->id);
    const ExitStatus status = waitForExit();
    EXPECT_TRUE(status.exitedWith(255)) << status.describe();

    EXPECT_LT(took, c.bound);
    ASSERT_TRUE(viewerPeak);
    const size_t decoderPeak = waitedChildrenPeak();
    EXPECT_LT(*viewerPeak + decoderPeak, kMemoryBound);
    std::cout << c.label << ": box after " << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
              << " ms, peak resident viewer " << *viewerPeak / kMiB << " MiB, decoder " << decoderPeak / kMiB
              << " MiB\n";
}

// Each was found to crash, hang or exhaust the machine when decoded in the
// viewer itself.
INSTANTIATE_TEST_SUITE_P(
    Opening, HostileFileTest,
    ::testing::Values(
        // Found by fuzzing the GIF reader: grows without end.
        HostileFile{"Gif25Bytes", "x.gif", fromHex("47494638396108000000080048002c00000000f8ffb7fd0000"),
                    "x.gif needs more than 2304 MiB to decode", 10s},
        HostileFile{"Png40000Square", "x.png",
                    fromHex("89504e470d0a1a0a0000000d4948445200009c4000009c400806000000510c0e050000000d4944415478"
                            "9c63601805c40200012c0001078ac62e0000000049454e44ae426082"),
                    "x.png needs more than 2304 MiB to decode", 10s},
        HostileFile{"Ppm40000Square", "x.ppm", "P6 40000 40000 255\n", "x.ppm needs more than 2304 MiB to decode", 10s},
        // Reaches 2 GB, then crashed in SDL_image.
        HostileFile{"Svg23200Square", "x.svg",
                    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"23200\" height=\"23200\">"
                    "<rect width=\"10\" height=\"10\" fill=\"red\"/></svg>",
                    "x.svg needs more than 2304 MiB to decode", 40s},
        // A dashed line 3e22 long: the rasteriser loops.
        HostileFile{"SvgDashLoop", "x.svg",
                    "<svg width=\"9\" height=\"9\"><path d=\"M0 0H3e22\" stroke=\"red\" stroke-dasharray=\"1\"/></svg>",
                    "x.svg took longer than 10 s to decode", 40s},
        // A 30000 x 30000 header and nothing else: loops for ever in the viewer.
        HostileFile{"Xcf30000Square", "x.xcf",
                    fromHex("67696d70207863662066696c65000000753000007530000000000000000000000000"),
                    "x.xcf needs more than 2304 MiB to decode", 10s},
        // Headers cut short.
        HostileFile{"PngCutInIhdr", "x.png", fromHex("89504e470d0a1a0a0000000d4948445200009c40"),
                    "Error reading the PNG file.", 10s},
        HostileFile{"GifCutInScreenDescriptor", "x.gif", "GIF89a\x08", "failed to read screen descriptor", 10s},
        HostileFile{"BmpCutInHeader", "x.bmp", std::string("BM\x36\0\0\0\0\0\0\0", 10),
                    "BMP file with bad dimensions (0x0)", 10s},
        HostileFile{"TiffCutInDirectory", "x.tif", std::string("II*\0\x08\0\0\0\x05\0", 10),
                    "x.tif could not be decoded", 10s}),
    [](const auto& info) { return std::string(info.param.label); });

class FormatTest : public KelvorTest, public ::testing::WithParamInterface<std::string> {};

// Decoded in a process of its own, each file gives the very pixels decoding
// it in the viewer did (as the tests' own loader still does).
TEST_P(FormatTest, OpensToThePixelsOfDecodingInProcess) {
    const std::string& name = GetParam();
    if (name == "sample.png") {
        std::filesystem::copy_file(std::string(KELVOR_ASSETS_DIR) + "/sample.png", file(name));
    } else {
        writeFormatSample(directory(), name);
    }
    const std::optional<TestImage> expected = loadImage(file(name));
    ASSERT_TRUE(expected);
    const ExitStatus status = runWithKeys(name, "s Escape");
    EXPECT_TRUE(status.exitedWith(0)) << status.describe();
    EXPECT_TRUE(sameImage(loadImage(file(kPngOutput)), *expected));
}

namespace {
// Under wine, kelvor.exe reads JPEG with SDL_image's built-in decoder, which
// rounds unlike libjpeg: every other sample opens to the same pixels there.
bool portableFormat(const std::string& name) { return name.substr(name.rfind('.') + 1) != "jpg"; }

std::vector<std::string> formatCases(bool wantPortable) {
    std::vector<std::string> names = formatSampleNames();
    names.push_back("sample.png");
    names.erase(std::remove_if(names.begin(), names.end(),
                               [&](const std::string& name) { return portableFormat(name) != wantPortable; }),
                names.end());
    return names;
}

std::string formatLabel(const ::testing::TestParamInfo<std::string>& info) {
    std::string label = info.param;
    label[label.find('.')] = '_';
    return label;
}
}  // namespace

INSTANTIATE_TEST_SUITE_P(Opening, FormatTest, ::testing::ValuesIn(formatCases(false)), formatLabel);
INSTANTIATE_TEST_SUITE_P(PortableOpening, FormatTest, ::testing::ValuesIn(formatCases(true)), formatLabel);

namespace {
constexpr int kLargestSide = 16384;
// The image's four bands, top to bottom.
constexpr uint32_t kBands[] = {0xFFC01020u, 0xFF20C040u, 0xFF3040C0u, 0xFFF0F0F0u};

void appendChunk(std::string& png, const char* type, const std::string& data) {
    const auto be32 = [&](uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) png += static_cast<char>(v >> shift);
    };
    be32(static_cast<uint32_t>(data.size()));
    const std::string body = std::string(type, 4) + data;
    png += body;
    be32(static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

// A kLargestSide-square RGBA PNG of four horizontal bands, written row by row
// (the whole image would be 1 GiB here too); it compresses to about 1 MB.
void writeBandedPng(const std::string& path) {
    std::string header;
    for (int value : {kLargestSide, kLargestSide}) {
        for (int shift = 24; shift >= 0; shift -= 8) header += static_cast<char>(value >> shift);
    }
    header += std::string("\x08\x06\0\0\0", 5);
    z_stream z{};
    deflateInit(&z, 1);
    std::string compressed;
    std::string rows[4];
    for (int b = 0; b < 4; ++b) {
        rows[b] = std::string(1, '\0');
        const uint32_t c = kBands[b];
        for (int x = 0; x < kLargestSide; ++x) {
            rows[b] += {static_cast<char>(c >> 16), static_cast<char>(c >> 8), static_cast<char>(c),
                        static_cast<char>(c >> 24)};
        }
    }
    std::vector<Bytef> out(1 << 20);
    for (int y = 0; y <= kLargestSide; ++y) {
        const bool last = y == kLargestSide;
        std::string& row = rows[last ? 0 : y / (kLargestSide / 4)];
        z.next_in = reinterpret_cast<Bytef*>(last ? nullptr : &row[0]);
        z.avail_in = last ? 0 : static_cast<uInt>(row.size());
        do {
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            compressed.append(reinterpret_cast<char*>(out.data()), out.size() - z.avail_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    std::string png("\x89PNG\r\n\x1a\n", 8);
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", compressed);
    appendChunk(png, "IEND", "");
    writeTextFile(path, png);
}
}  // namespace

// The largest image the OpenGL renderer can show still opens: the decoder's
// limits leave room for it, read and converted.
TEST_F(KelvorTest, LargestImageOpens) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "a 1 GiB image under the sanitizers takes too long, and its peak memory means nothing there";
#endif
    writeBandedPng(file("large.png"));
    const auto begin = std::chrono::steady_clock::now();
    // The software renderer: no second copy of 1 GiB in the GL driver.
    start({"large.png"}, {kSoftwareRenderer, {}});
    ASSERT_TRUE(openMainWindow(90s));
    const auto took = std::chrono::steady_clock::now() - begin;
    // 16384 x 16384 fitted into 720 x 450.
    EXPECT_EQ(x().waitForSize(window(), {450, 450}, 10s), XWindowSize({450, 450}));
    TestImage expected = blankImage(450, 450);
    for (int y = 0; y < 450; ++y) {
        for (int x = 0; x < 450; ++x) expected.at(x, y) = kBands[y * 4 / 450];
    }
    // Nearest-pixel scaling keeps each band's colour; the rows at a band's edge may fall either way.
    const std::optional<TestImage> shown = x().waitForPixels(window(), expected, file(".shot.png"), 20s);
    ASSERT_TRUE(shown);
    for (int band = 0; band < 4; ++band) {
        const int y = band * 450 / 4 + 450 / 8;
        EXPECT_EQ(shown->at(225, y), kBands[band]) << "band " << band;
    }
    const std::optional<size_t> viewerPeak = program().peakResidentBytes();
    press("Escape");
    const ExitStatus status = waitForExit(1min);
    EXPECT_TRUE(status.exitedWith(0)) << status.describe();
    EXPECT_TRUE(x().topLevelWindows().empty()) << "a window outlived the program";
    std::cout << "16384 x 16384: window after " << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
              << " ms, peak resident viewer " << (viewerPeak ? *viewerPeak / kMiB : 0) << " MiB, decoder "
              << waitedChildrenPeak() / kMiB << " MiB\n";
}

struct NoDisplay {
    const char* label;
    const char* display;
};
inline void PrintTo(const NoDisplay& c, std::ostream* out) { *out << c.label; }

class NoDisplayTest : public KelvorTest, public ::testing::WithParamInterface<NoDisplay> {};

// SDL would fall back to a driver that shows nothing, and the program would
// run unseen for ever.
TEST_P(NoDisplayTest, SaysSoOnStandardErrorAndExitsWithinASecond) {
    writeInput(opaqueRandomImage(37, 23, 3));
    const auto begin = std::chrono::steady_clock::now();
    start({"input.png"}, {{std::string("DISPLAY=") + GetParam().display}, {}});
    const ExitStatus status = waitForExit(5s);
    const auto took = std::chrono::steady_clock::now() - begin;
    EXPECT_TRUE(status.exitedWith(255)) << status.describe();
    EXPECT_LT(took, 1s);
    // Among other lines: SDL's Wayland library may say why it found no
    // compositor, a sanitizer which suppressions it used.
    const std::string err = programStderr();
    EXPECT_NE(("\n" + err).find("\nVideo init error: No display available\n"), std::string::npos) << err;
    EXPECT_EQ(programStdout(), "");
}

INSTANTIATE_TEST_SUITE_P(Opening, NoDisplayTest,
                         ::testing::Values(NoDisplay{"Unset", ""}, NoDisplay{"NamingNoServer", ":9999"}),
                         [](const auto& info) { return std::string(info.param.label); });
