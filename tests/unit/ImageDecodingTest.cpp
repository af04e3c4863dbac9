// The decoding process: its limits, its sandbox, what the parent accepts back,
// and that a file decoded there gives the same pixels as decoding it here.
#include "decoding/AddressSpaceLimit.h"
#include "decoding/Sandbox.h"
#include "FormatSamples.h"
#include "Constants.h"
#include "decoding/ImageDecoding.h"
#include "decoding/ImageReader.h"
#include "decoding/SharedPixels.h"
#include "decoding/WireFormat.h"
#include "TestImage.h"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <linux/futex.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {
// What decodeImageFile gave: its image, or the text it left in SDL's error.
struct Decoded {
    SurfacePtr image;
    std::string error;
};

Decoded decode(const std::string& path, const DecodeLimits& limits, StreamDecoder decoder = loadImageStream) {
    SDL_ClearError();
    Decoded result;
    result.image = decodeImageFile(path.c_str(), limits, decoder);
    if (!result.image) result.error = SDL_GetError();
    return result;
}

constexpr size_t kMiB = size_t{1} << 20;
constexpr DecodeLimits kSmallLimits{16 * kMiB, 1};

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Whether a process here is held to an address-space limit: qemu-user, which
// runs the arm64 tests, takes the limit for itself and gives its program none.
bool addressSpaceLimitHolds() {
    const pid_t child = fork();
    if (child == 0) {
        const rlimit space{256 * kMiB, 256 * kMiB};
        _exit(setrlimit(RLIMIT_AS, &space) == 0 && std::malloc(1024 * kMiB) == nullptr ? 0 : 1);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Whether the pixels come back in a shared memory object here, as the viewer
// finds when it makes one.
bool pixelsShared() {
    const int object = createPixelObject(static_cast<size_t>(largestReply(kSmallLimits)));
    if (object < 0) return false;
    close(object);
    return true;
}

class ImageDecodingTest : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/kelvor-decode-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
        ASSERT_EQ(SDL_Init(0), 0) << SDL_GetError();
        IMG_Init(IMG_INIT_JPG | IMG_INIT_PNG | IMG_INIT_TIF);
        image = path("image.png");
        ASSERT_EQ(writeSample(image), 0) << SDL_GetError();
    }
    void TearDown() override {
        IMG_Quit();
        SDL_Quit();
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }

    std::string path(const std::string& name) const { return dir + "/" + name; }
    static int writeSample(const std::string& to) {
        const TestSurface s = toSurface(randomImage(13, 7, 5));
        return s ? IMG_SavePNG(s.get(), to.c_str()) : -1;
    }

    std::string dir;
    std::string image;
};

// ---- Decoders that misbehave, as a hostile file could make SDL_image do.

SDL_Surface* allocateTooMuch(SDL_RWops* stream, const char*) {
    SDL_RWclose(stream);
    void* block = SDL_malloc(kSmallLimits.memoryBytes + 1);
    SDL_free(block);
    if (!block) SDL_SetError("Out of memory");
    return nullptr;
}

SDL_Surface* growForEver(SDL_RWops* stream, const char*) {
    SDL_RWclose(stream);
    void* block = nullptr;
    for (size_t size = 1024;; size *= 2) {
        void* grown = SDL_realloc(block, size);
        if (!grown) break;
        block = grown;
        std::memset(block, 1, size);
    }
    SDL_free(block);
    return nullptr;
}

// Past SDL's count: the libraries' own allocations meet the address-space limit.
SDL_Surface* mallocTooMuch(SDL_RWops* stream, const char*) {
    SDL_RWclose(stream);
    std::vector<void*> blocks;
    for (int i = 0; i < 64; ++i) {
        void* block = std::malloc(64 * kMiB);
        if (!block) break;
        std::memset(block, 1, 64 * kMiB);
        blocks.push_back(block);
    }
    const bool refused = blocks.size() < 64;
    for (void* block : blocks) std::free(block);
    SDL_SetError(refused ? "refused" : "all 4 GiB given");
    return nullptr;
}

SDL_Surface* spin(SDL_RWops* stream, const char*) {
    SDL_RWclose(stream);
    for (volatile unsigned long i = 0;; ++i) {
    }
}

SDL_Surface* blockForEver(SDL_RWops* stream, const char*) {
    SDL_RWclose(stream);
    int word = 0;
    for (;;) syscall(SYS_futex, &word, FUTEX_WAIT, 0, nullptr, nullptr, 0);
}

SDL_Surface* crash(SDL_RWops* stream, const char*) {
    SDL_RWclose(stream);
    raise(SIGSEGV);
    return nullptr;
}

// As a decoder taken over by a hostile file could: the viewer would wait for it for ever.
SDL_Surface* stopItself(SDL_RWops* stream, const char*) {
    SDL_RWclose(stream);
    raise(SIGSTOP);
    SDL_SetError("went on after stopping itself");
    return nullptr;
}

SDL_Surface* exitEarly(SDL_RWops* stream, const char*) {
    SDL_RWclose(stream);
    _exit(0);
}

SDL_Surface* exitFailing(SDL_RWops* stream, const char*) {
    SDL_RWclose(stream);
    _exit(7);
}

// Writes a reply claiming a 100000 x 100000 image into every descriptor it may have.
SDL_Surface* claimHugeImage(SDL_RWops* stream, const char*) {
    SDL_RWclose(stream);
    const int32_t header[4] = {1, 100000, 100000, 1};
    for (int fd = 3; fd < 64; ++fd) {
        if (write(fd, header, sizeof header) < 0) continue;
    }
    _exit(0);
}

// 2100 x 1000 converted takes 8.4 MB, just over half the 16 MiB: it and the
// viewer's copy would not fit together.
constexpr int kOverHalfWidth = 2100;
constexpr int kOverHalfHeight = 1000;

// Reads as a genuine 8-bit image of that size would.
SDL_Surface* decodeOverHalf(SDL_RWops* stream, const char*) {
    SDL_RWclose(stream);
    return SDL_CreateRGBSurfaceWithFormat(0, kOverHalfWidth, kOverHalfHeight, 8, SDL_PIXELFORMAT_INDEX8);
}

// Sends that size, header and rows, into every descriptor it may have.
SDL_Surface* sendOverHalf(SDL_RWops* stream, const char*) {
    SDL_RWclose(stream);
    const int32_t header[4] = {1, kOverHalfWidth, kOverHalfHeight, 1};
    const std::vector<char> rows(size_t{4} * kOverHalfWidth * kOverHalfHeight);
    for (int fd = 3; fd < 64; ++fd) {
        if (write(fd, header, sizeof header) < 0 || write(fd, rows.data(), rows.size()) < 0) continue;
    }
    _exit(0);
}

// A small image whose orientation is no orientation.
SDL_Surface* sendBadOrientation(SDL_RWops* stream, const char*) {
    SDL_RWclose(stream);
    const int32_t header[4] = {1, 2, 2, 9};
    const std::vector<char> rows(16);
    for (int fd = 3; fd < 64; ++fd) {
        if (write(fd, header, sizeof header) < 0 || write(fd, rows.data(), rows.size()) < 0) continue;
    }
    _exit(0);
}

// Holds more than half the limit beside an image of just under half: the
// image and the copy it is sent in then do not fit together.
SDL_Surface* holdMoreBesideTheImage(SDL_RWops* stream, const char*) {
    SDL_RWclose(stream);
    if (!SDL_malloc(6 * kMiB)) return nullptr;
    return SDL_CreateRGBSurfaceWithFormat(0, 1400, 1400, 32, SDL_PIXELFORMAT_ARGB8888);
}

// ---- Pixel objects as a decoder taken over could leave them. The decoder
// finds the object among its descriptors as the one regular file without a
// name, and sends the header into every other.

int findPixelObject() {
    for (int fd = 0; fd < 64; ++fd) {
        struct stat info {};
        if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 0) return fd;
    }
    return -1;
}

constexpr int kAllSeals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL;

struct ObjectForgery {
    // What the header claims.
    int32_t width;
    int32_t height;
    // The object's size (-1: left as the viewer made it, empty and unsealed) and its seals.
    off_t bytes;
    int seals;
    // A shared writable mapping stays while the seals are added.
    bool keepsMapping;
    int32_t orientation = 1;
};

// The first is what the decoding child itself leaves, and the last the same
// with a turn still to make; each other has one fault, named in the table of
// misbehaviours below.
constexpr ObjectForgery kForgeries[] = {
    {3, 2, 24, kAllSeals, false},
    {3, 2, 16, kAllSeals, false},
    {3, 2, 28, kAllSeals, false},
    {3, 2, 24, 0, false},
    {3, 2, 24, kAllSeals & ~F_SEAL_WRITE, false},
    {3, 2, 24, kAllSeals & ~F_SEAL_SHRINK, false},
    {3, 2, 24, kAllSeals & ~F_SEAL_GROW, false},
    {3, 2, 24, kAllSeals & ~F_SEAL_SEAL, false},
    {3, 2, 24, kAllSeals, true},
    {3, 2, -1, 0, false},
    {3, 2, 24, kAllSeals, false, 6},
};

uint32_t forgedWord(size_t k) { return 0x80000000u | static_cast<uint32_t>(k * 0x010203u); }

template <size_t Case>
SDL_Surface* forgeObject(SDL_RWops* stream, const char*) {
    SDL_RWclose(stream);
    const ObjectForgery& forgery = kForgeries[Case];
    const int object = findPixelObject();
    if (object < 0) {
        SDL_SetError("no pixel object found");
        return nullptr;
    }
    if (forgery.bytes >= 0) {
        const size_t bytes = static_cast<size_t>(forgery.bytes);
        void* pixels = nullptr;
        if (ftruncate(object, forgery.bytes) != 0 ||
            (pixels = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, object, 0)) == MAP_FAILED) {
            _exit(10);
        }
        const size_t claimed = size_t{4} * static_cast<size_t>(forgery.width) * static_cast<size_t>(forgery.height);
        for (size_t k = 0; k < std::min(bytes, claimed) / 4; ++k) static_cast<uint32_t*>(pixels)[k] = forgedWord(k);
        if (!forgery.keepsMapping) munmap(pixels, bytes);
        // Refused as a whole while a writable mapping stays.
        if (forgery.seals != 0 && fcntl(object, F_ADD_SEALS, forgery.seals) != 0 && !forgery.keepsMapping) _exit(11);
    }
    const int32_t header[4] = {1, forgery.width, forgery.height, forgery.orientation};
    for (int fd = 3; fd < 64; ++fd) {
        if (fd == object || write(fd, header, sizeof header) < 0) continue;
    }
    _exit(0);
}

// Calls the sandbox allows on the pixel object alone.
SDL_Surface* truncateAnotherDescriptor(SDL_RWops* stream, const char*) {
    SDL_RWclose(stream);
    SDL_SetError("ftruncate gave %d", ftruncate(2, 0));
    return nullptr;
}

SDL_Surface* mapSharedMemory(SDL_RWops* stream, const char*) {
    SDL_RWclose(stream);
    void* shared = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    SDL_SetError("mmap gave %p", shared);
    return nullptr;
}

// Anonymous, so that the descriptor is ignored: it names the pixel object only to pass the filter.
SDL_Surface* mapSharedMemoryNamingThePixelObject(SDL_RWops* stream, const char*) {
    SDL_RWclose(stream);
    void* shared = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, findPixelObject(), 0);
    SDL_SetError("mmap gave %p", shared);
    return nullptr;
}

// The parent's temporary directory, for the forbidden calls to aim at.
std::string victimPath;

SDL_Surface* truncateAFile(SDL_RWops* stream, const char*) {
    SDL_RWclose(stream);
    const int fd = open(victimPath.c_str(), O_WRONLY | O_TRUNC);
    SDL_SetError("open gave %d", fd);
    return nullptr;
}

SDL_Surface* openASocket(SDL_RWops* stream, const char*) {
    SDL_RWclose(stream);
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    SDL_SetError("socket gave %d", fd);
    return nullptr;
}

SDL_Surface* startAProcess(SDL_RWops* stream, const char*) {
    SDL_RWclose(stream);
    const pid_t pid = fork();
    if (pid == 0) _exit(0);
    SDL_SetError("fork gave %d", static_cast<int>(pid));
    return nullptr;
}

// Tells how many descriptors the decoder holds, and how many of them are sockets.
SDL_Surface* listDescriptors(SDL_RWops* stream, const char*) {
    int open = 0;
    int sockets = 0;
    for (int fd = 0; fd < 1024; ++fd) {
        struct stat info {};
        if (fstat(fd, &info) != 0) continue;
        ++open;
        if (S_ISSOCK(info.st_mode)) ++sockets;
    }
    SDL_RWclose(stream);
    SDL_SetError("%d open, %d sockets", open, sockets);
    return nullptr;
}

constexpr const char* kInconsistent = " could not be decoded: the decoder sent back inconsistent data";

// The descriptors this process holds.
size_t openDescriptors() {
    const std::filesystem::directory_iterator listing("/proc/self/fd");
    return static_cast<size_t>(std::distance(begin(listing), end(listing)));
}

struct Misbehaviour {
    const char* label;
    StreamDecoder decoder;
    // The error: what follows the file's name, or (without a leading space)
    // the decoder's own text as it stands.
    const char* error;
    // Where the decoder must be stopped by the sandbox, the limit without sanitizers, or on the clock.
    bool needsSandbox;
    bool needsAddressSpaceLimit;
    // Where the pixels must come in a shared memory object.
    bool needsSharedPixels = false;
};
void PrintTo(const Misbehaviour& m, std::ostream* out) { *out << m.label; }

class DecoderMisbehaviourTest : public ImageDecodingTest, public ::testing::WithParamInterface<Misbehaviour> {};

TEST_P(DecoderMisbehaviourTest, EndsInTheErrorThatSaysWhy) {
    const Misbehaviour& m = GetParam();
    if (m.needsSandbox && !decoderSandboxAvailable()) GTEST_SKIP() << "no sandbox on this system";
    if (m.needsAddressSpaceLimit && kAddressSanitizer) GTEST_SKIP() << "no address-space limit under AddressSanitizer";
    if (m.needsAddressSpaceLimit && !addressSpaceLimitHolds()) GTEST_SKIP() << "no address-space limit on this system";
    if (m.needsSharedPixels && !pixelsShared()) GTEST_SKIP() << "no shared memory object on this system";
    victimPath = path("victim.txt");
    writeFile(victimPath, "the user's words");
    const size_t descriptors = openDescriptors();
    const auto start = std::chrono::steady_clock::now();
    const Decoded result = decode(image, kSmallLimits, m.decoder);
    const auto took = std::chrono::steady_clock::now() - start;
    // Neither the pipe nor the pixel object outlives a refusal.
    EXPECT_EQ(openDescriptors(), descriptors);
    EXPECT_EQ(result.image, nullptr);
    EXPECT_EQ(result.error, m.error[0] == ' ' ? image + m.error : std::string(m.error));
    // The wall-clock bound is three times the processor time, 3 s here.
    EXPECT_LT(took, std::chrono::seconds(6));
    EXPECT_EQ(readFile(victimPath), "the user's words");
}

INSTANTIATE_TEST_SUITE_P(
    Decoding, DecoderMisbehaviourTest,
    ::testing::Values(
        Misbehaviour{"AllocatesTooMuch", allocateTooMuch, " needs more than 16 MiB to decode", false, false},
        Misbehaviour{"GrowsForEver", growForEver, " needs more than 16 MiB to decode", false, false},
        Misbehaviour{"MallocsTooMuch", mallocTooMuch, " needs more than 16 MiB to decode", false, true},
        Misbehaviour{"Spins", spin, " took longer than 1 s to decode", false, false},
        Misbehaviour{"BlocksForEver", blockForEver, " took longer than 1 s to decode", false, false},
        Misbehaviour{"Crashes", crash, " could not be decoded: the decoder crashed (signal 11)", false, false},
        Misbehaviour{"ExitsEarly", exitEarly, " could not be decoded: the decoder sent back inconsistent data", false,
                     false},
        Misbehaviour{"ExitsFailing", exitFailing, " could not be decoded: the decoder failed (exit status 7)", false,
                     false},
        Misbehaviour{"ClaimsAHugeImage", claimHugeImage,
                     " could not be decoded: the decoder sent back inconsistent data", false, false},
        Misbehaviour{"DecodesOverHalfTheLimit", decodeOverHalf, " needs more than 16 MiB to decode", false, false},
        Misbehaviour{"HoldsMoreBesideTheImage", holdMoreBesideTheImage, " needs more than 16 MiB to decode", false,
                     false},
        Misbehaviour{"SendsOverHalfTheLimit", sendOverHalf,
                     " could not be decoded: the decoder sent back inconsistent data", false, false},
        Misbehaviour{"SendsABadOrientation", sendBadOrientation,
                     " could not be decoded: the decoder sent back inconsistent data", false, false},
        Misbehaviour{"TruncatesAFile", truncateAFile, " could not be decoded: the decoder made a forbidden system call",
                     true, false},
        Misbehaviour{"OpensASocket", openASocket, " could not be decoded: the decoder made a forbidden system call",
                     true, false},
        Misbehaviour{"StartsAProcess", startAProcess,
                     " could not be decoded: the decoder made a forbidden system call", true, false},
        Misbehaviour{"StopsItself", stopItself, " could not be decoded: the decoder made a forbidden system call",
                     true, false},
        Misbehaviour{"TruncatesAnotherDescriptor", truncateAnotherDescriptor,
                     " could not be decoded: the decoder made a forbidden system call", true, false},
        Misbehaviour{"MapsSharedMemory", mapSharedMemory,
                     " could not be decoded: the decoder made a forbidden system call", true, false},
        Misbehaviour{"MapsSharedMemoryNamingThePixelObject", mapSharedMemoryNamingThePixelObject,
                     " could not be decoded: the decoder made a forbidden system call", true, false, true},
        Misbehaviour{"SizesThePixelObjectShort", forgeObject<1>, kInconsistent, false, false, true},
        Misbehaviour{"SizesThePixelObjectLong", forgeObject<2>, kInconsistent, false, false, true},
        Misbehaviour{"LeavesThePixelObjectUnsealed", forgeObject<3>, kInconsistent, false, false, true},
        Misbehaviour{"LeavesThePixelObjectWritable", forgeObject<4>, kInconsistent, false, false, true},
        Misbehaviour{"LeavesThePixelObjectShrinkable", forgeObject<5>, kInconsistent, false, false, true},
        Misbehaviour{"LeavesThePixelObjectGrowable", forgeObject<6>, kInconsistent, false, false, true},
        Misbehaviour{"LeavesThePixelObjectsSealsOpen", forgeObject<7>, kInconsistent, false, false, true},
        Misbehaviour{"KeepsAWritableMappingOfThePixelObject", forgeObject<8>, kInconsistent, false, false, true},
        Misbehaviour{"ClaimsAnImageWithNothingWritten", forgeObject<9>, kInconsistent, false, false, true}),
    [](const auto& info) { return std::string(info.param.label); });

// What a function prints, run in a child process that sees no /proc (as in a
// minimal chroot or container); nothing when no such namespace can be made.
template <typename Run>
std::optional<std::string> outputWithoutProc(Run run) {
    int ends[2];
    if (pipe(ends) != 0) return std::nullopt;
    const pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        const bool hidden = unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                            mount("tmpfs", "/proc", "tmpfs", 0, "size=16k") == 0 && access("/proc/self", F_OK) != 0;
        if (!hidden) _exit(1);
        const std::string text = run();
        _exit(write(ends[1], text.data(), text.size()) == static_cast<ssize_t>(text.size()) ? 0 : 1);
    }
    close(ends[1]);
    std::string text;
    char buffer[256];
    for (ssize_t got; (got = read(ends[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(got));
    close(ends[0]);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    return text;
}

// The bytes mapped, as /proc/self/statm gives them.
size_t statmBytes() {
    unsigned long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%lu", &pages) != 1) pages = 0;
        std::fclose(statm);
    }
    return pages * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

TEST_F(ImageDecodingTest, TheMappedAddressSpaceIsMeasuredToThePageWithoutProc) {
    if (!addressSpaceLimitHolds()) GTEST_SKIP() << "no address-space limit on this system";
    // In a child of one thread, as the decoder is; statm is read first, and
    // reading it maps nothing that stays.
    const pid_t child = fork();
    if (child == 0) {
        const size_t kernel = statmBytes();
        const std::optional<size_t> measured = mappedAddressSpace();
        _exit(measured && *measured == kernel ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(ImageDecodingTest, TheAddressSpaceLimitHoldsWithoutProc) {
    if (kAddressSanitizer) GTEST_SKIP() << "no address-space limit under AddressSanitizer";
    if (!addressSpaceLimitHolds()) GTEST_SKIP() << "no address-space limit on this system";
    const std::optional<std::string> error =
        outputWithoutProc([&] { return decode(image, kSmallLimits, mallocTooMuch).error; });
    if (!error) GTEST_SKIP() << "cannot hide /proc in a mount namespace of a child's own";
    EXPECT_EQ(*error, image + " needs more than 16 MiB to decode");
}

// As in a viewer started with its standard descriptors closed: the file and
// the pipe take numbers 0 and 1, and a socket (the display's connection) 2.
// The pixel object, where there is one, is the third it holds.
TEST_F(ImageDecodingTest, TheDecoderHoldsTheFileAndThePipeWhateverTheirNumbersAndNoSocket) {
    int display[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, display), 0);
    int saved[3];
    for (int fd = 0; fd < 3; ++fd) saved[fd] = fcntl(fd, F_DUPFD_CLOEXEC, 10);
    dup2(display[0], 2);
    close(0);
    close(1);
    const Decoded decoded = decode(image, kSmallLimits);
    const Decoded listed = decode(image, kSmallLimits, listDescriptors);
    for (int fd = 0; fd < 3; ++fd) {
        if (saved[fd] < 0) continue;
        dup2(saved[fd], fd);
        close(saved[fd]);
    }
    close(display[0]);
    close(display[1]);
    EXPECT_NE(decoded.image, nullptr) << decoded.error;
    EXPECT_EQ(listed.error, pixelsShared() ? "3 open, 0 sockets" : "2 open, 0 sockets");
}

// A warning as the image libraries print them, and then a small image.
SDL_Surface* warnAndDecode(SDL_RWops* stream, const char*) {
    SDL_RWclose(stream);
    const char warning[] = "libpng warning: iCCP: known incorrect sRGB profile\n";
    if (write(2, warning, sizeof warning - 1) < 0) SDL_ClearError();
    return SDL_CreateRGBSurfaceWithFormat(0, 3, 2, 32, SDL_PIXELFORMAT_ARGB8888);
}

// Standard error appends to a log already longer than the file size limit
// the decoder holds for the pixel object: a warning there ends no decoding.
TEST_F(ImageDecodingTest, AWarningToALongLogOnStandardErrorEndsNoDecoding) {
    const std::string log = path("long.log");
    const int logFd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    ASSERT_GE(logFd, 0);
    ASSERT_EQ(ftruncate(logFd, static_cast<off_t>(kSmallLimits.memoryBytes)), 0);
    const int saved = fcntl(2, F_DUPFD_CLOEXEC, 10);
    dup2(logFd, 2);
    const Decoded decoded = decode(image, kSmallLimits, warnAndDecode);
    dup2(saved, 2);
    close(saved);
    close(logFd);
    EXPECT_NE(decoded.image, nullptr) << decoded.error;
}

// ---- The pixels' way back.

// The refusals above are of the fault alone: the same object, sized and
// sealed as the child does, gives exactly its pixels.
TEST_F(ImageDecodingTest, APixelObjectSealedAndSizedAsClaimedGivesExactlyItsPixels) {
    if (!pixelsShared()) GTEST_SKIP() << "no shared memory object on this system";
    const Decoded decoded = decode(image, kSmallLimits, forgeObject<0>);
    ASSERT_NE(decoded.image, nullptr) << decoded.error;
    const SDL_Surface& got = *decoded.image;
    ASSERT_EQ(got.format->format, static_cast<Uint32>(SDL_PIXELFORMAT_ARGB8888));
    ASSERT_EQ(got.w, kForgeries[0].width);
    ASSERT_EQ(got.h, kForgeries[0].height);
    ASSERT_EQ(got.pitch, 4 * got.w);
    for (size_t k = 0; k < static_cast<size_t>(got.w * got.h); ++k) {
        EXPECT_EQ(static_cast<const uint32_t*>(got.pixels)[k], forgedWord(k)) << k;
    }
}

// The mappings of this process that show pixel objects.
int pixelMappings() {
    std::ifstream maps("/proc/self/maps");
    int count = 0;
    for (std::string line; std::getline(maps, line);) count += line.find("memfd:kelvor-pixels") != std::string::npos;
    return count;
}

// A mapping goes with the image over it, also when the upright turn makes a
// new image and lets the received one go.
TEST_F(ImageDecodingTest, NoPixelMappingOutlivesItsImage) {
    if (!pixelsShared()) GTEST_SKIP() << "no shared memory object on this system";
    constexpr size_t kTurned = std::size(kForgeries) - 1;
    {
        const Decoded turned = decode(image, kSmallLimits, forgeObject<kTurned>);
        ASSERT_NE(turned.image, nullptr) << turned.error;
        EXPECT_EQ(turned.image->w, kForgeries[kTurned].height);
        EXPECT_EQ(pixelMappings(), 0);
        const Decoded asStored = decode(image, kSmallLimits, forgeObject<0>);
        ASSERT_NE(asStored.image, nullptr) << asStored.error;
        EXPECT_EQ(pixelMappings(), 1);
    }
    EXPECT_EQ(pixelMappings(), 0);
}

// Decoded images of just under half the limit, in the formats whose
// conversion SDL makes in steps of its own: a palette with alpha and a colour
// key, and a colour key on direct colour. The whole-image copy of either does
// not fit beside the image and the object together.
constexpr int kUnderHalfSide = 1400;

SDL_Surface* makeUnderHalf(Uint32 format) {
    SDL_Surface* image = SDL_CreateRGBSurfaceWithFormat(0, kUnderHalfSide, kUnderHalfSide, 0, format);
    if (!image) return nullptr;
    if (image->format->palette) {
        SDL_Color colours[256];
        for (int i = 0; i < 256; ++i) {
            colours[i] = {static_cast<Uint8>(i * 7), static_cast<Uint8>(i * 13), static_cast<Uint8>(i * 29),
                          static_cast<Uint8>(255 - i)};
        }
        SDL_SetPaletteColors(image->format->palette, colours, 0, 256);
    }
    for (int y = 0; y < image->h; ++y) {
        Uint8* row = static_cast<Uint8*>(image->pixels) + static_cast<size_t>(y) * image->pitch;
        for (int x = 0; x < image->w * image->format->BytesPerPixel; ++x) row[x] = static_cast<Uint8>(x * 3 + y * 5);
    }
    SDL_SetColorKey(image, SDL_TRUE, 7);
    return image;
}

template <Uint32 Format>
SDL_Surface* decodeUnderHalf(SDL_RWops* stream, const char*) {
    SDL_RWclose(stream);
    return makeUnderHalf(Format);
}

TEST_F(ImageDecodingTest, AnImageOfJustUnderHalfTheLimitComesBackAsConvertedHereWhateverItsFormat) {
    const std::pair<Uint32, StreamDecoder> cases[] = {
        {SDL_PIXELFORMAT_INDEX8, decodeUnderHalf<SDL_PIXELFORMAT_INDEX8>},
        {SDL_PIXELFORMAT_RGB24, decodeUnderHalf<SDL_PIXELFORMAT_RGB24>},
    };
    for (const auto& [format, decoder] : cases) {
        SCOPED_TRACE(SDL_GetPixelFormatName(format));
        const Decoded decoded = decode(image, kSmallLimits, decoder);
        ASSERT_NE(decoded.image, nullptr) << decoded.error;
        const SurfacePtr made(makeUnderHalf(format));
        ASSERT_NE(made, nullptr) << SDL_GetError();
        const SurfacePtr expected(SDL_ConvertSurfaceFormat(made.get(), SDL_PIXELFORMAT_ARGB8888, 0));
        ASSERT_NE(expected, nullptr) << SDL_GetError();
        EXPECT_TRUE(fromSurface(decoded.image.get()) == fromSurface(expected.get()));
    }
}

// Where no object that large could be sized, there is none, and the rows come
// through the pipe: the same pixels.
TEST_F(ImageDecodingTest, UnderAFileSizeLimitThePixelsComeThroughThePipeAlike) {
    const Decoded shared = decode(image, kSmallLimits);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const rlimit small{kMiB, saved.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const int object = createPixelObject(static_cast<size_t>(largestReply(kSmallLimits)));
    const Decoded piped = decode(image, kSmallLimits);
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_EQ(object, -1);
    if (object >= 0) close(object);
    ASSERT_NE(shared.image, nullptr) << shared.error;
    ASSERT_NE(piped.image, nullptr) << piped.error;
    EXPECT_TRUE(fromSurface(piped.image.get()) == fromSurface(shared.image.get()));
}

// ---- What is opened at all.

TEST_F(ImageDecodingTest, OnlyRegularFilesAreOpenedAndNothingBlocks) {
    const std::string fifo = path("x.png");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(decode(fifo, kImageDecodeLimits).error, fifo + " is not a regular file");
    EXPECT_EQ(decode(dir, kImageDecodeLimits).error, dir + " is not a regular file");
    EXPECT_EQ(decode("/dev/zero", kImageDecodeLimits).error, "/dev/zero is not a regular file");
    const std::string missing = path("missing.png");
    EXPECT_EQ(decode(missing, kImageDecodeLimits).error,
              "Couldn't open " + missing + ": No such file or directory");
    const std::string loop = path("loop.png");
    ASSERT_EQ(symlink(loop.c_str(), loop.c_str()), 0);
    EXPECT_EQ(decode(loop, kImageDecodeLimits).error,
              "Couldn't open " + loop + ": Too many levels of symbolic links");
}

// ---- The same pixels as decoding in this process.

TEST_F(ImageDecodingTest, EveryFormatGivesThePixelsOfDecodingInThisProcess) {
    std::vector<std::pair<std::string, std::string>> files;
    for (const std::string& name : formatSampleNames()) {
        writeFormatSample(dir, name);
        files.emplace_back(name, readFile(path(name)));
    }
    // And damaged copies, which must fail the same way.
    const size_t whole = files.size();
    for (size_t i = 0; i < whole; ++i) {
        // SDL_image 2.6.3's SVG reader leaks on an invalid document, here too.
        if (files[i].first == "image.svg") continue;
        files.emplace_back("cut-" + files[i].first, files[i].second.substr(0, files[i].second.size() / 2));
    }
    for (size_t i = 0; i < files.size(); ++i) {
        const auto& [name, bytes] = files[i];
        SCOPED_TRACE(name);
        const std::string file = path(name);
        writeFile(file, bytes);
        // The child first: what a decoder sets up once (here, in this process)
        // would otherwise be inherited, and a call it needs for that would
        // never meet the sandbox.
        const Decoded there = decode(file, kImageDecodeLimits);
        const TestSurface loaded(loadImageFile(file.c_str()));
        const std::string hereError = loaded ? "" : SDL_GetError();
        const TestSurface here(loaded ? SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_ARGB8888, 0) : nullptr);
        if (i < whole) {
            ASSERT_NE(here, nullptr) << hereError;
        }
        ASSERT_EQ(there.image != nullptr, here != nullptr) << there.error;
        if (!here) {
            // A loader that fails without a word is named as such.
            EXPECT_EQ(there.error, hereError.empty() ? file + " could not be decoded" : hereError);
            continue;
        }
        EXPECT_EQ(there.image->format->format, static_cast<Uint32>(SDL_PIXELFORMAT_ARGB8888));
        EXPECT_TRUE(fromSurface(there.image.get()) == fromSurface(here.get()));
    }
}
}  // namespace
