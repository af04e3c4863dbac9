// Opening files an attacker wrote, and genuine ones at the limits: a hostile
// file ends in the "Image init error" box saying why, soon and within bounded
// memory; a 16384 x 16384 image and every format still open.
#include "FormatSamples.h"
#include "ImageFiles.h"
#include "KelvorTest.h"

#include <sys/resource.h>
#include <zlib.h>

#include <cstdio>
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
    // From the start until the box is up.
    std::chrono::seconds bound;
};
inline void PrintTo(const HostileFile& c, std::ostream* out) { *out << c.label; }

class HostileFileTest : public KelvorTest, public ::testing::WithParamInterface<HostileFile> {};

TEST_P(HostileFileTest, IsRefusedWithTheReasonSoonAndWithinBoundedMemory) {
    const HostileFile& c = GetParam();
    writeTextFile(file(c.name), c.bytes);
    const auto begin = std::chrono::steady_clock::now();
    start({c.name}, {{}, {}, true});
    const std::optional<TopLevelWindow> box = x().waitForOtherWindow(kWindowTitle, c.bound + 20s);
    const auto took = std::chrono::steady_clock::now() - begin;
    ASSERT_TRUE(box) << "no message box appeared; stderr: " << programStderr();
    const std::optional<size_t> viewerPeak = program().peakResidentBytes();
    EXPECT_EQ(box->title, "Image init error");
    dismissMessageBox(box->id);
    const ExitStatus status = waitForExit();
    EXPECT_TRUE(status.exitedWith(255)) << status.describe();

    const std::vector<BoxMessage> boxes = messageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Image init error");
    EXPECT_EQ(boxes[0].text, c.text);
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
                    "x.svg needs more than 2304 MiB to decode", 25s},
        // A dashed line 3e22 long: the rasteriser loops.
        HostileFile{"SvgDashLoop", "x.svg",
                    "<svg width=\"9\" height=\"9\"><path d=\"M0 0H3e22\" stroke=\"red\" stroke-dasharray=\"1\"/></svg>",
                    "x.svg took longer than 10 s to decode", 35s},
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
