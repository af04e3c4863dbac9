#include "saving/PngEncoder.h"

#include "saving/PngRowFilter.h"

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace {
constexpr size_t kBytesPerPixel = 4;
// The lowest level whose files stay within a few percent of the former
// encoder's (level 6) on photographs; filtered rows are small differences,
// which zlib's Z_FILTERED strategy codes better than long matches.
constexpr int kLevel = 4;
// About this many filtered bytes a strip (whole rows, at least one): large
// enough that each strip's fresh deflate start costs little, small enough that
// the strips keep every thread busy to the end.
constexpr size_t kStripBytes = size_t{1} << 20;
// An IDAT chunk's length is below 2^31; the strips' are far below that anyway.
constexpr size_t kMaxChunkData = size_t{1} << 30;

void putBigEndian(std::vector<uint8_t>& bytes, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<uint8_t>(value >> shift));
}

// One chunk: length, type, data, CRC of type and data.
int writeChunk(const PngSink& sink, const char* type, const uint8_t* data, size_t size) {
    std::vector<uint8_t> head;
    putBigEndian(head, static_cast<uint32_t>(size));
    head.insert(head.end(), type, type + 4);
    uLong crc = crc32(0L, head.data() + 4, 4);
    for (size_t done = 0; done < size;) {
        const uInt piece = static_cast<uInt>(std::min<size_t>(size - done, std::numeric_limits<uInt>::max()));
        crc = crc32(crc, data + done, piece);
        done += piece;
    }
    std::vector<uint8_t> tail;
    putBigEndian(tail, static_cast<uint32_t>(crc));
    if (sink(head.data(), head.size()) != 0) return -1;
    if (size != 0 && sink(data, size) != 0) return -1;
    return sink(tail.data(), tail.size());
}

int writeData(const PngSink& sink, const std::vector<uint8_t>& data) {
    for (size_t done = 0; done < data.size();) {
        const size_t piece = std::min(data.size() - done, kMaxChunkData);
        if (writeChunk(sink, "IDAT", data.data() + done, piece) != 0) return -1;
        done += piece;
    }
    return 0;
}

// The two bytes before the deflate data: 32 KiB window, the level's hint,
// no preset dictionary, the check bits that make them a multiple of 31.
std::vector<uint8_t> zlibHeader() {
    const unsigned method = 0x78;
    const unsigned hint = kLevel == 1 ? 0 : kLevel < 6 ? 1 : kLevel == 6 ? 2 : 3;
    unsigned flags = hint << 6;
    flags += 31 - (method * 256 + flags) % 31;
    return {static_cast<uint8_t>(method), static_cast<uint8_t>(flags)};
}

struct Strip {
    uint32_t firstRow = 0;
    uint32_t endRow = 0;
    std::vector<uint8_t> deflated;
    uLong adler = 1;
    size_t filteredBytes = 0;
    bool ready = false;
};

// What one thread needs for a strip, kept from strip to strip: one row's
// filtered bytes and room for a strip's deflate output, so that a strip holds
// no more memory than its compressed size once it is done.
class StripCompressor {
public:
    explicit StripCompressor(size_t rowBytes) : rowBytes_(rowBytes) {}
    ~StripCompressor() {
        if (initialised_) deflateEnd(&stream_);
    }
    StripCompressor(const StripCompressor&) = delete;
    StripCompressor& operator=(const StripCompressor&) = delete;

    // Filters and deflates the strip's rows; false when memory ran out.
    bool compress(const RgbaRows& image, Strip& strip, bool last) {
        if (!initialised_) {
            if (deflateInit2(&stream_, kLevel, Z_DEFLATED, -15, 8, Z_FILTERED) != Z_OK) return false;
            initialised_ = true;
        } else if (deflateReset(&stream_) != Z_OK) {
            return false;
        }
        const size_t filteredRow = rowBytes_ + 1;
        filtered_.resize(filteredRow);
        if (strip.firstRow == 0) zeros_.assign(rowBytes_, 0);
        strip.filteredBytes = (strip.endRow - strip.firstRow) * filteredRow;
        out_.resize(deflateBound(&stream_, static_cast<uLong>(strip.filteredBytes)) + 16);
        used_ = 0;
        strip.adler = adler32(1L, nullptr, 0);
        for (size_t y = strip.firstRow; y < strip.endRow; ++y) {
            const uint8_t* row = image.pixels + y * image.pitch;
            const uint8_t* prior = y == 0 ? zeros_.data() : row - image.pitch;
            filterRow(row, prior, rowBytes_, filtered_.data());
            strip.adler = adler32(strip.adler, filtered_.data(), static_cast<uInt>(filteredRow));
            const int flush = y + 1 < strip.endRow ? Z_NO_FLUSH : last ? Z_FINISH : Z_SYNC_FLUSH;
            if (!deflateRow(flush)) return false;
        }
        strip.deflated.insert(strip.deflated.end(), out_.begin(), out_.begin() + static_cast<std::ptrdiff_t>(used_));
        return true;
    }

private:
    // Deflates the filtered row after the output so far. A sync flush ends
    // the data on a byte boundary with the stream open, a finish closes it.
    bool deflateRow(int flush) {
        stream_.next_in = filtered_.data();
        stream_.avail_in = static_cast<uInt>(filtered_.size());
        for (;;) {
            stream_.next_out = out_.data() + used_;
            stream_.avail_out = static_cast<uInt>(out_.size() - used_);
            const int result = deflate(&stream_, flush);
            used_ = out_.size() - stream_.avail_out;
            const bool done = flush == Z_FINISH ? result == Z_STREAM_END
                                                : stream_.avail_in == 0 && stream_.avail_out != 0;
            if (done) return true;
            if (result != Z_OK && result != Z_BUF_ERROR) return false;
            if (stream_.avail_out == 0) out_.resize(out_.size() * 2);
        }
    }

    size_t rowBytes_;
    z_stream stream_ = {};
    bool initialised_ = false;
    std::vector<uint8_t> filtered_;
    std::vector<uint8_t> zeros_;
    std::vector<uint8_t> out_;
    size_t used_ = 0;
};

// The strips, which thread takes which, and how the writer learns that one is
// ready or that the encoding has failed. Only a few strips per thread are
// taken ahead of the one being written, so that finished strips waiting for
// a slow writer hold bounded memory.
class StripQueue {
public:
    StripQueue(const RgbaRows& image, std::vector<Strip>& strips, unsigned threads)
        : image_(image), strips_(strips), ahead_(4 * size_t{threads}) {
        // Each helper gives back one strip at most, as it ends then; room
        // for them now keeps a strip from being lost for want of memory.
        givenBack_.reserve(threads);
    }

    // A helper's loop: compresses strips until none is left, the encoding
    // has failed, or memory for this thread's strip ran out. Then the strip
    // goes back to the others and the thread ends, so that a tight address
    // space makes the encoding slower, not impossible.
    void work() {
        try {
            StripCompressor compressor(image_.width * kBytesPerPixel);
            while (compressNext(compressor, true)) {
            }
        } catch (const std::bad_alloc&) {
        }
    }

    // Compresses the next strip nobody has taken (a strip given back first);
    // false when none is left, or, unless `wait`, none may be taken yet. A
    // helper (`wait`) whose strip cannot be compressed gives it back and gets
    // false; the writer's own failure fails the encoding.
    bool compressNext(StripCompressor& compressor, bool wait) {
        size_t index = 0;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            const auto mayTake = [&] {
                return !givenBack_.empty() || (next_ < strips_.size() && next_ < written_ + ahead_);
            };
            if (wait) changed_.wait(lock, [&] { return failed_ || next_ >= strips_.size() || mayTake(); });
            if (failed_ || !mayTake()) return false;
            if (!givenBack_.empty()) {
                index = givenBack_.back();
                givenBack_.pop_back();
            } else {
                index = next_++;
            }
        }
        bool compressed = false;
        try {
            compressed = compressor.compress(image_, strips_[index], index + 1 == strips_.size());
        } catch (const std::bad_alloc&) {
            if (!wait) throw;
        }
        if (!compressed) {
            if (wait) {
                giveBack(index);
            } else {
                fail();
            }
            return false;
        }
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            strips_[index].ready = true;
        }
        changed_.notify_all();
        return true;
    }

    // Waits until the strip is ready (true) or the encoding has failed (false).
    bool waitFor(size_t index) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return strips_[index].ready || failed_ || !givenBack_.empty(); });
        return strips_[index].ready;
    }

    bool ready(size_t index) {
        const std::lock_guard<std::mutex> lock(mutex_);
        return strips_[index].ready;
    }

    // The strips before `count` are written, which lets the threads take more.
    void written(size_t count) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            written_ = count;
        }
        changed_.notify_all();
    }

    void giveBack(size_t index) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            givenBack_.push_back(index);
        }
        changed_.notify_all();
    }

    void fail() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            failed_ = true;
        }
        changed_.notify_all();
    }
    bool failed() {
        const std::lock_guard<std::mutex> lock(mutex_);
        return failed_;
    }

private:
    const RgbaRows& image_;
    std::vector<Strip>& strips_;
    const size_t ahead_;
    size_t next_ = 0;
    size_t written_ = 0;
    bool failed_ = false;
    std::vector<size_t> givenBack_;
    std::mutex mutex_;
    std::condition_variable changed_;
};

// Ends the helper threads on every way out: no new strip is taken, and the
// ones under way are finished.
class Helpers {
public:
    explicit Helpers(StripQueue& queue) : queue_(queue) {}
    ~Helpers() {
        queue_.fail();
        for (std::thread& thread : threads_) thread.join();
    }
    Helpers(const Helpers&) = delete;
    Helpers& operator=(const Helpers&) = delete;

    // Starts up to `count` threads; as many as the system allows.
    void start(unsigned count) {
        for (unsigned i = 0; i < count; ++i) {
            try {
                threads_.emplace_back([this] { queue_.work(); });
            } catch (const std::system_error&) {
                return;
            }
        }
    }

private:
    StripQueue& queue_;
    std::vector<std::thread> threads_;
};

std::vector<Strip> planStrips(const RgbaRows& image) {
    const size_t filteredRow = image.width * kBytesPerPixel + 1;
    const uint32_t rowsPerStrip =
        static_cast<uint32_t>(std::clamp<size_t>(kStripBytes / filteredRow, 1, image.height));
    std::vector<Strip> strips((image.height + rowsPerStrip - 1) / rowsPerStrip);
    for (size_t i = 0; i < strips.size(); ++i) {
        strips[i].firstRow = static_cast<uint32_t>(i * rowsPerStrip);
        strips[i].endRow = std::min(image.height, static_cast<uint32_t>(strips[i].firstRow + rowsPerStrip));
    }
    strips.front().deflated = zlibHeader();
    return strips;
}

int writeHeader(const RgbaRows& image, const PngSink& sink) {
    static const uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (sink(signature, sizeof signature) != 0) return -1;
    std::vector<uint8_t> header;
    putBigEndian(header, image.width);
    putBigEndian(header, image.height);
    // Bit depth 8, colour type 6 (RGBA), deflate, adaptive filtering, no interlace.
    header.insert(header.end(), {8, 6, 0, 0, 0});
    return writeChunk(sink, "IHDR", header.data(), header.size());
}

// Writes the strips' data as IDAT chunks in order as they become ready; the
// calling thread compresses strips of its own while the next is not ready.
int writeStrips(const RgbaRows& image, std::vector<Strip>& strips, unsigned threads, const PngSink& sink,
                std::string& reason) {
    const unsigned used = static_cast<unsigned>(std::min<size_t>(threads, strips.size()));
    StripQueue queue(image, strips, used);
    Helpers helpers(queue);
    helpers.start(used - 1);
    StripCompressor compressor(image.width * kBytesPerPixel);
    uLong adler = 1;
    for (size_t index = 0; index < strips.size(); ++index) {
        // Strips are taken in order, so when this thread may take none, the
        // one to write next is under way on another.
        while (!queue.ready(index) && !queue.failed()) {
            if (!queue.compressNext(compressor, false)) queue.waitFor(index);
        }
        if (!queue.ready(index)) {
            reason = "Out of memory";
            return -1;
        }
        Strip& strip = strips[index];
        adler = index == 0 ? strip.adler : adler32_combine(adler, strip.adler, static_cast<z_off_t>(strip.filteredBytes));
        if (index + 1 == strips.size()) putBigEndian(strip.deflated, static_cast<uint32_t>(adler));
        if (writeData(sink, strip.deflated) != 0) {
            reason = "Couldn't write the file";
            return -1;
        }
        std::vector<uint8_t>().swap(strip.deflated);
        queue.written(index + 1);
    }
    return 0;
}
}  // namespace

int encodePng(const RgbaRows& image, unsigned threads, const PngSink& sink, std::string& reason) {
    if (image.width == 0 || image.height == 0 || image.width > 0x7fffffffu || image.height > 0x7fffffffu) {
        reason = "A PNG holds between 1 and 2^31 - 1 pixels a side";
        return -1;
    }
    try {
        std::vector<Strip> strips = planStrips(image);
        if (writeHeader(image, sink) != 0 || writeStrips(image, strips, std::max(1u, threads), sink, reason) != 0 ||
            writeChunk(sink, "IEND", nullptr, 0) != 0) {
            if (reason.empty()) reason = "Couldn't write the file";
            return -1;
        }
    } catch (const std::bad_alloc&) {
        reason = "Out of memory";
        return -1;
    }
    return 0;
}
