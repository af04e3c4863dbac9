// Opening files an attacker wrote, and genuine ones at the limits: a hostile
// file ends in the "Image init error" box saying why, soon and within bounded
// memory; a 16384 x 16384 image and every format still open.
#include "FormatSamples.h"
#include "ImageFiles.h"
#include "KelvorTest.h"

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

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

void appendLe(std::string& bytes, uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes += static_cast<char>(value >> (8 * i));
}

// A TIFF of 1024 x 1024 pixels of 4096 samples each in one deflated strip:
// 4 MB of file that inflate into a buffer of 4 GiB, which libtiff takes with
// plain malloc, unseen by SDL's count. The stream is one flushed MiB of zeros
// over and over (a full flush makes each piece stand alone).
std::string inflatingTiff() {
    constexpr uint32_t kSide = 1024, kSamples = 4096;
    constexpr uInt kPiece = 1u << 20;
    constexpr uint32_t kPieces = kSide * kSide / kPiece * kSamples;
    const std::vector<Bytef> zeros(kPiece);
    z_stream z{};
    deflateInit(&z, 9);
    std::vector<Bytef> out(deflateBound(&z, kPiece) + 64);
    const auto deflated = [&](const Bytef* in, uInt size, int flush) {
        z.next_in = const_cast<Bytef*>(in);
        z.avail_in = size;
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        deflate(&z, flush);
        return std::string(reinterpret_cast<const char*>(out.data()), out.size() - z.avail_out);
    };
    std::string strip = deflated(zeros.data(), kPiece, Z_FULL_FLUSH);
    const std::string piece = deflated(zeros.data(), kPiece, Z_FULL_FLUSH);
    const std::string end = deflated(nullptr, 0, Z_FINISH);
    deflateEnd(&z);
    for (uint32_t i = 1; i < kPieces; ++i) strip += piece;
    // The end's own checksum covers two pieces; the stream's covers them all.
    strip += end.substr(0, end.size() - 4);
    const uLong pieceSum = adler32(adler32(0, nullptr, 0), zeros.data(), kPiece);
    uLong sum = adler32(0, nullptr, 0);
    for (uint32_t i = 0; i < kPieces; ++i) sum = adler32_combine(sum, pieceSum, kPiece);
    for (int shift = 24; shift >= 0; shift -= 8) strip += static_cast<char>(sum >> shift);

    constexpr uint16_t kShort = 3, kLong = 4;
    // Width, height, 8 bits per sample, deflate, RGB, strip offset, samples
    // per pixel, rows per strip (all), strip byte count.
    const uint32_t entries[][3] = {{256, kShort, kSide},    {257, kShort, kSide}, {258, kShort, 8},
                                   {259, kShort, 8},        {262, kShort, 2},     {273, kLong, 0},
                                   {277, kShort, kSamples}, {278, kShort, kSide}, {279, kLong, 0}};
    const uint32_t count = sizeof entries / sizeof entries[0];
    const uint32_t stripOffset = 8 + 2 + 12 * count + 4;
    std::string tiff("II*\0", 4);
    appendLe(tiff, 8, 4);
    appendLe(tiff, count, 2);
    for (const auto& e : entries) {
        appendLe(tiff, e[0], 2);
        appendLe(tiff, e[1], 2);
        appendLe(tiff, 1, 4);
        const uint32_t value = e[0] == 273 ? stripOffset : e[0] == 279 ? static_cast<uint32_t>(strip.size()) : e[2];
        appendLe(tiff, value, 4);
    }
    appendLe(tiff, 0, 4);
    return tiff + strip;
}

// What a program runs under to see no /proc, as in a minimal chroot or
// container: a mount namespace of its own (anyone but root also maps to root
// in a user namespace) with an empty file system over /proc. Nothing when no
// such namespace can be made here.
std::optional<std::vector<std::string>> withoutProc(const std::string& display) {
    std::vector<std::string> command = {"unshare", "--mount", "--propagation", "private"};
    if (geteuid() != 0) command.insert(command.begin() + 1, "--map-root-user");
    command.insert(command.end(), {"sh", "-c", "mount -t tmpfs tmpfs /proc && exec \"$0\" \"$@\""});
    std::vector<std::string> probe = command;
    probe.insert(probe.end(), {"sh", "-c", "test ! -e /proc/self"});
    if (!runCommand(probe, display).status.exitedWith(0)) return std::nullopt;
    return command;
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
    // Run where /proc is not mounted.
    bool withoutProc = false;
    // Stopped by the address-space limit, which AddressSanitizer cannot have.
    bool needsAddressSpaceLimit = false;
};
inline void PrintTo(const HostileFile& c, std::ostream* out) { *out << c.label; }

class HostileFileTest : public KelvorTest, public ::testing::WithParamInterface<HostileFile> {};

TEST_P(HostileFileTest, IsRefusedWithTheReasonSoonAndWithinBoundedMemory) {
    const HostileFile& c = GetParam();
    writeTextFile(file(c.name), c.bytes);
#if defined(__SANITIZE_ADDRESS__)
    if (c.needsAddressSpaceLimit) GTEST_SKIP() << "no address-space limit under AddressSanitizer";
#endif
    RunOptions options;
    if (c.withoutProc) {
        const std::optional<std::vector<std::string>> under = withoutProc(display().name());
        if (!under) GTEST_SKIP() << "cannot hide /proc in a mount namespace of the program's own";
        options.runUnder = *under;
    }
    readDrawnText();
    const auto begin = std::chrono::steady_clock::now();
    start({c.name}, options);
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
                    "x.tif could not be decoded", 10s},
        // Past SDL's count: the address-space limit, sized without /proc too.
        HostileFile{"TiffStripOf4GiB", "x.tif", inflatingTiff(), "x.tif needs more than 2304 MiB to decode", 10s,
                    false, true},
        HostileFile{"TiffStripOf4GiBWithoutProc", "x.tif", inflatingTiff(), "x.tif needs more than 2304 MiB to decode",
                    10s, true, true}),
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

// A square RGBA PNG of four horizontal bands, written row by row (the whole
// image would be 1 GiB here too at kLargestSide); that compresses to about 1 MB.
void writeBandedPng(const std::string& path, int side = kLargestSide) {
    std::string header;
    for (int value : {side, side}) {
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
        for (int x = 0; x < side; ++x) {
            rows[b] += {static_cast<char>(c >> 16), static_cast<char>(c >> 8), static_cast<char>(c),
                        static_cast<char>(c >> 24)};
        }
    }
    std::vector<Bytef> out(1 << 20);
    for (int y = 0; y <= side; ++y) {
        const bool last = y == side;
        std::string& row = rows[last ? 0 : y / (side / 4)];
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

namespace {
// The decoding child of `program`, once it has one: the child that holds the
// image file open (SDL may start others, such as a D-Bus launcher).
std::optional<pid_t> decoderOf(pid_t program, const std::string& image, std::chrono::milliseconds timeout) {
    const std::string tasks = "/proc/" + std::to_string(program) + "/task/" + std::to_string(program);
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        std::ifstream children(tasks + "/children");
        for (pid_t child = 0; children >> child;) {
            std::error_code error;
            for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(child) + "/fd", error)) {
                if (std::filesystem::read_symlink(fd.path(), error) == image) return child;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return std::nullopt;
}

char processState(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t end = line.rfind(')');
    return end != std::string::npos && end + 2 < line.size() ? line[end + 2] : '?';
}
}  // namespace

struct StoppedDecode {
    const char* label;
    // The shell's Ctrl+Z on the whole job, or SIGSTOP to the decoder alone.
    bool wholeJob;
};
inline void PrintTo(const StoppedDecode& c, std::ostream* out) { *out << c.label; }

class StoppedDecodeTest : public KelvorTest, public ::testing::WithParamInterface<StoppedDecode> {};

// Stopped for longer than the 30 s the decoder may take on the clock, then
// resumed: the time it was stopped does not count, and the image opens.
TEST_P(StoppedDecodeTest, OpensAfterBeingResumed) {
    const StoppedDecode& c = GetParam();
    // 512 MiB of pixels from 2 MB of file: decoding takes long enough to be
    // stopped in, also on a busy machine.
    writeBandedPng(file("large.png"), 11584);
    start({"large.png"}, {kSoftwareRenderer, {}});
    const std::optional<pid_t> decoder = decoderOf(program().pid(), file("large.png"), 10s);
    ASSERT_TRUE(decoder) << "no decoding child appeared";
    const pid_t stopped = c.wholeJob ? -program().pid() : *decoder;
    ASSERT_EQ(kill(stopped, c.wholeJob ? SIGTSTP : SIGSTOP), 0);
    std::this_thread::sleep_for(100ms);
    ASSERT_EQ(processState(*decoder), 'T') << "the decoder ended before it could be stopped: " << processState(*decoder);
    std::this_thread::sleep_for(32s);
    ASSERT_EQ(kill(stopped, SIGCONT), 0);
    ASSERT_TRUE(openMainWindow(60s)) << "stderr: " << programStderr();
    EXPECT_EQ(x().topLevelWindows().size(), 1u) << "a message box is up";
    press("Escape");
    const ExitStatus status = waitForExit(1min);
    EXPECT_TRUE(status.exitedWith(0)) << status.describe();
}

INSTANTIATE_TEST_SUITE_P(Opening, StoppedDecodeTest,
                         ::testing::Values(StoppedDecode{"WholeJob", true}, StoppedDecode{"DecoderAlone", false}),
                         [](const auto& info) { return std::string(info.param.label); });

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
