// The decoding child: only what is safe after fork, then the decoder. It
// gives up every descriptor but its own, its core dumps and, on Linux, its
// right to open anything, within memory and time limits, so that a hostile
// file can crash, hang or bloat only this process.
#include "decoding/ChildSide.h"

#include "Constants.h"
#include "decoding/AddressSpaceLimit.h"
#include "decoding/ImageLayout.h"
#include "decoding/Sandbox.h"
#include "decoding/SdlMemoryLimit.h"
#include "decoding/SharedPixels.h"
#include "decoding/WireFormat.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__linux__)
#include <sys/prctl.h>
#include <sys/syscall.h>
#endif

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <utility>

#if defined(__SANITIZE_ADDRESS__)
#define KELVOR_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KELVOR_ADDRESS_SANITIZER 1
#endif
#endif

namespace {
void closeOtherDescriptors(int imageFd, int replyFd, int pixelObject);
void closeRange(int first, int last);
void limitResources(const DecodeLimits& limits);
void warmUpConversion();
[[noreturn]] void replyAndExit(int fd, Reply reply, const char* text = "");
[[noreturn]] void replyImageAndExit(int fd, SurfacePtr image, int orientation);
// The pixel object's size counted against the memory limit so far, and where
// a reader writes its rows into it.
struct ObjectUse {
    size_t charged = 0;
    const void* written = nullptr;
};

SurfacePtr writeIntoObject(int object, int width, int height, ObjectUse& use);
[[noreturn]] void shareImageAndExit(int fd, int object, SurfacePtr image, int orientation, ObjectUse& use);
bool writeAll(int fd, const void* data, size_t size);
}  // namespace

void runDecoder(int imageFd, int replyFd, int pixelObject, const char* path, const DecodeLimits& limits,
                StreamDecoder decoder) {
#if defined(__linux__)
    // The decoder must not outlive a viewer that was killed while it waited.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
    // A fault ends the process at once, as the signal it is: no handler of
    // the viewer's (SDL's quit signals, a sanitizer's report) runs here.
    for (const int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGXCPU, SIGSYS, SIGINT, SIGTERM, SIGPIPE}) {
        signal(sig, SIG_DFL);
    }
    closeOtherDescriptors(imageFd, replyFd, pixelObject);
    limitResources(limits);
    warmUpConversion();
    FILE* file = fdopen(imageFd, "rb");
    SDL_RWops* stream = file ? SDL_RWFromFP(file, SDL_TRUE) : nullptr;
    limitSdlMemory(limits.memoryBytes);
    if (!enterDecoderSandbox(pixelObject)) _exit(kExitSandboxRefused);

    const ImageLayout layout = readImageLayout(stream, limits.memoryBytes);
    // Some loaders fail without a word: the text is then the parent's own.
    SDL_ClearError();
    errno = 0;
    ObjectUse use;
    const ArgbOutput intoObject = [&](int width, int height) {
        return writeIntoObject(pixelObject, width, height, use);
    };
    SurfacePtr loaded =
        decodeWithLayout(layout, stream, path, decoder, limits.memoryBytes, pixelObject >= 0 ? intoObject : ArgbOutput{});
    // A library's own allocation that met the address-space limit leaves its
    // error code behind, whatever words the library chose.
    const bool refusedMemory = !loaded && errno == ENOMEM;
    if (sdlMemoryLimitReached() || refusedMemory) replyAndExit(replyFd, Reply::OutOfMemory);
    if (!loaded) replyAndExit(replyFd, Reply::Failed, SDL_GetError());
    if (!replyFits(loaded->w, loaded->h, limits)) replyAndExit(replyFd, Reply::OutOfMemory);
    if (pixelObject >= 0) shareImageAndExit(replyFd, pixelObject, std::move(loaded), layout.orientation, use);
    SurfacePtr image(SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_ARGB8888, 0));
    if (sdlMemoryLimitReached()) replyAndExit(replyFd, Reply::OutOfMemory);
    if (!image) replyAndExit(replyFd, Reply::Failed, SDL_GetError());
    loaded.reset();
    replyImageAndExit(replyFd, std::move(image), layout.orientation);
}

namespace {
// The kept descriptors may have any numbers, 0 and 1 included, in a viewer
// started with its standard descriptors closed.
void closeOtherDescriptors(int imageFd, int replyFd, int pixelObject) {
    // Standard error stays for the sanitizers' reports, unless it is a socket:
    // in a viewer started without standard error, the display's connection
    // takes its number.
    struct stat error {};
    const bool keepError = fstat(2, &error) == 0 && !S_ISSOCK(error.st_mode);
    int keep[] = {imageFd, replyFd, pixelObject >= 0 ? pixelObject : imageFd, keepError ? 2 : imageFd};
    std::sort(std::begin(keep), std::end(keep));
    int first = 0;
    for (const int fd : keep) {
        closeRange(first, fd - 1);
        first = std::max(first, fd + 1);
    }
    closeRange(first, INT_MAX);
}

void closeRange(int first, int last) {
    if (first > last) return;
#if defined(__linux__) && defined(SYS_close_range)
    if (syscall(SYS_close_range, static_cast<unsigned>(first), static_cast<unsigned>(last), 0) == 0) return;
#endif
    const long open = sysconf(_SC_OPEN_MAX);
    const int end = std::min(last, open > 0 && open < 65536 ? static_cast<int>(open) : 65536);
    for (int fd = first; fd <= end; ++fd) close(fd);
}

void limitResources(const DecodeLimits& limits) {
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    // SIGXCPU at the limit, SIGKILL a second later should it be caught.
    const rlim_t seconds = static_cast<rlim_t>(limits.cpuSeconds);
    const rlimit cpu{seconds, seconds + 1};
    setrlimit(RLIMIT_CPU, &cpu);
    // The pixel object is memory that no mapping may count once it is
    // written: as a file, it grows no larger than the largest reply.
    rlimit fileSize{};
    if (getrlimit(RLIMIT_FSIZE, &fileSize) == 0) {
        const rlim_t largest = static_cast<rlim_t>(largestReply(limits));
        const rlim_t bound = fileSize.rlim_cur == RLIM_INFINITY ? largest : std::min(largest, fileSize.rlim_cur);
        const rlimit held{bound, bound};
        setrlimit(RLIMIT_FSIZE, &held);
        // Past it a write fails instead of ending the process: standard error
        // may append to a log that is longer already.
        signal(SIGXFSZ, SIG_IGN);
    }
#if !defined(KELVOR_ADDRESS_SANITIZER)
    // What the libraries allocate without SDL: a bound on the whole address
    // space, above what the process has mapped already. AddressSanitizer
    // reserves terabytes of shadow memory, so there only SDL's count holds.
    // The slack: the libraries' own buffers (zlib, libjpeg's tables) and the stack.
    constexpr size_t kAddressSpaceSlack = 256 * kMiB;
    limitAddressSpace(limits.memoryBytes + kAddressSpaceSlack);
#endif
}

// Everything SDL needs for a conversion is set up before the sandbox: it
// reads the processor's features on first use.
void warmUpConversion() {
    SurfacePtr pixel(SDL_CreateRGBSurfaceWithFormat(0, 1, 1, 24, SDL_PIXELFORMAT_RGB24));
    if (pixel) SurfacePtr(SDL_ConvertSurfaceFormat(pixel.get(), SDL_PIXELFORMAT_ARGB8888, 0));
}

[[noreturn]] void replyAndExit(int fd, Reply reply, const char* text) {
    const size_t length = std::min(std::strlen(text), static_cast<size_t>(kMaxErrorText));
    const ReplyHeader header{static_cast<uint32_t>(reply), static_cast<int32_t>(length), 0, 0};
    writeAll(fd, &header, sizeof header);
    writeAll(fd, text, length);
    _exit(0);
}

// The image is freed before the end, so that a leak check at exit (valgrind's
// follows the child) finds nothing held.
[[noreturn]] void replyImageAndExit(int fd, SurfacePtr image, int orientation) {
    const ReplyHeader header{static_cast<uint32_t>(Reply::Image), image->w, image->h, orientation};
    bool sent = writeAll(fd, &header, sizeof header);
    const size_t rowBytes = static_cast<size_t>(image->w) * 4;
    for (int y = 0; sent && y < image->h; ++y) {
        sent = writeAll(fd, static_cast<const char*>(image->pixels) + static_cast<size_t>(y) * image->pitch, rowBytes);
    }
    image.reset();
    _exit(sent ? 0 : 1);
}

// The pixels go into the object, sealed before the header tells the parent
// to look; they count against the memory limit as SDL's own would. The image
// is freed before the end, as above.
[[noreturn]] void shareImageAndExit(int fd, int object, SurfacePtr image, int orientation, ObjectUse& use) {
    errno = 0;
    const ReplyHeader header{static_cast<uint32_t>(Reply::Image), image->w, image->h, orientation};
    bool put = false;
    // The handle that owns the pixels tells: another image may since lie at
    // the address of a mapping a reader let go.
    if (image.get_deleter().releasePixels && image->pixels == use.written) {
        // Written in place: the mapping goes, which the write seal needs.
        image.reset();
        put = sealPixels(object);
    } else {
        const size_t bytes = static_cast<size_t>(imageBytes(image->w, image->h));
        put = (bytes <= use.charged || chargeSdlMemory(bytes - use.charged)) && putPixels(object, image.get());
    }
    if (sdlMemoryLimitReached() || (!put && errno == ENOMEM)) replyAndExit(fd, Reply::OutOfMemory);
    if (!put) replyAndExit(fd, Reply::Failed, SDL_GetError());
    image.reset();
    _exit(writeAll(fd, &header, sizeof header) ? 0 : 1);
}

// The object sized for the reader's rows, charged once against the memory
// limit as SDL's own memory would be; a reader that gives the file up after
// all leaves the object to be filled again, without a second charge.
SurfacePtr writeIntoObject(int object, int width, int height, ObjectUse& use) {
    const size_t bytes = static_cast<size_t>(imageBytes(width, height));
    if (bytes > use.charged) {
        if (!chargeSdlMemory(bytes - use.charged)) {
            SDL_OutOfMemory();
            return nullptr;
        }
        use.charged = bytes;
    }
    SurfacePtr surface = pixelsToWrite(object, width, height);
    if (surface) use.written = surface->pixels;
    return surface;
}

bool writeAll(int fd, const void* data, size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t done = write(fd, bytes, size);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return false;
        bytes += done;
        size -= static_cast<size_t>(done);
    }
    return true;
}
}  // namespace
