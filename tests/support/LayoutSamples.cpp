/*
 * Produces image files as byte strings, with control over the metadata and encoding that a decoder
 * has to interpret. EXIF blocks are assembled by Bytes and tiffStructure, wrapped by exifSegment,
 * and spliced into a JPEG by withSegmentAfterStart. JPEGs come from SDL_image through a temporary
 * file or from libjpeg in memory, where jpegWith and cmykJpegOf share compressJpeg and differ in
 * their settings and sample order. TIFFs are written by libtiff to a temporary file and read back.
 */
#include "LayoutSamples.h"

#include "TempDirectory.h"

#include <SDL_image.h>

#include <unistd.h>

#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <cstdlib>
#include <jpeglib.h>
#include <stdexcept>
#include <tiffio.h>

namespace {
// Appends integers to a string in the byte order chosen at construction. u32 is built from u16 and
// u16 from u8, so both levels have to swap their halves for Motorola order.
class Bytes {
public:
    explicit Bytes(bool motorola) : motorola_(motorola) {}
    void u8(uint8_t v) { text_.push_back(static_cast<char>(v)); }
    void u16(uint16_t v) {
        if (motorola_) {
            u8(static_cast<uint8_t>(v >> 8));
            u8(static_cast<uint8_t>(v));
        } else {
            u8(static_cast<uint8_t>(v));
            u8(static_cast<uint8_t>(v >> 8));
        }
    }
    void u32(uint32_t v) {
        if (motorola_) {
            u16(static_cast<uint16_t>(v >> 16));
            u16(static_cast<uint16_t>(v));
        } else {
            u16(static_cast<uint16_t>(v));
            u16(static_cast<uint16_t>(v >> 16));
        }
    }
    // One IFD entry of a single value that fits in the entry itself.
    void entry(uint16_t tag, uint16_t type, uint32_t count, uint32_t valueOrOffset) {
        u16(tag);
        u16(type);
        u32(count);
        // A single short occupies the first two bytes of the four-byte field in either byte order.
        // Orientation 6 becomes 00 06 00 00 in Motorola order, where u32 would give 00 00 00 06.
        if (type == kShort && count == 1) {
            u16(static_cast<uint16_t>(valueOrOffset));
            u16(0);
        } else {
            u32(valueOrOffset);
        }
    }
    std::string& text() { return text_; }

    static constexpr uint16_t kShort = 3;
    static constexpr uint16_t kLong = 4;

private:
    bool motorola_;
    std::string text_;
};

constexpr uint16_t kOrientationTag = 0x0112;
constexpr uint16_t kExifIfdTag = 0x8769;

// The TIFF structure inside the block; offsets count from its first byte.
std::string tiffStructure(int orientation, bool motorola, ExifDamage damage) {
    Bytes b(motorola);
    b.u8(motorola ? 'M' : 'I');
    b.u8(motorola ? 'M' : 'I');
    b.u16(42);
    // The header is 2 + 2 + 4 = 8 bytes, so offset 8 is the byte right after it.
    b.u32(damage == ExifDamage::IfdPastEnd ? 0x00FFFF00u : 8u);
    if (damage == ExifDamage::IfdLoop) {
        // IFD 0 at 8 (18 bytes), the other at 26.
        b.u16(1);
        b.entry(kExifIfdTag, Bytes::kLong, 1, 26);
        b.u32(26);
        b.u16(2);
        b.entry(kOrientationTag, Bytes::kShort, 1, static_cast<uint32_t>(orientation));
        b.entry(kExifIfdTag, Bytes::kLong, 1, 8);
        b.u32(8);
        return b.text();
    }
    b.u16(1);
    if (damage == ExifDamage::ValuesPastEnd) {
        // Four shorts need 8 bytes and cannot fit in the entry, so the field counts as an offset,
        // here one past the end.
        b.entry(kOrientationTag, Bytes::kShort, 4, 0x00FFFF00u);
    } else {
        b.entry(kOrientationTag, Bytes::kShort, 1, static_cast<uint32_t>(orientation));
    }
    b.u32(0);
    std::string& text = b.text();
    // Cuts at byte 16: the header, the entry count and the first 6 of the entry's 12 bytes remain.
    if (damage == ExifDamage::Truncated) text.resize(8 + 2 + 6);
    return text;
}
}  // namespace

std::string exifSegment(int orientation, bool motorola, ExifDamage damage) {
    const std::string payload = std::string("Exif\0\0", 6) + tiffStructure(orientation, motorola, damage);
    // The length field counts its own two bytes but not the marker, and is big-endian whatever
    // order the block inside uses. An undamaged block gives 6 + 26 + 2 = 34.
    const size_t length = payload.size() + 2;
    std::string segment = "\xFF\xE1";
    segment.push_back(static_cast<char>(length >> 8));
    segment.push_back(static_cast<char>(length & 0xFF));
    return segment + payload;
}

std::string withSegmentAfterStart(const std::string& jpeg, const std::string& segment) {
    if (jpeg.size() < 2 || jpeg.compare(0, 2, "\xFF\xD8") != 0) throw std::runtime_error("not a JPEG");
    return jpeg.substr(0, 2) + segment + jpeg.substr(2);
}

std::string jpegOf(const TestImage& image, int quality) {
    const TestSurface surface = toSurface(image);
    std::string bytes;
    // SDL_image writes JPEGs to files or fixed-size memory only.
    char name[] = "/tmp/kelvor-jpeg-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) throw std::runtime_error("no temporary file");
    close(fd);
    const bool written = surface && IMG_SaveJPG(surface.get(), name, quality) == 0;
    if (written) bytes = readTextFile(name);
    // Removed before the result is checked, so a failed write leaves no file behind either.
    std::remove(name);
    if (!written) throw std::runtime_error(std::string("cannot write a JPEG: ") + SDL_GetError());
    return bytes;
}

namespace {
// libjpeg's writing of `image` with `components` samples a pixel, the n-th
// taken by `sample`; `configure` sets the file's parameters.
template <class Configure, class Sample>
std::string compressJpeg(const TestImage& image, int components, J_COLOR_SPACE input, Configure configure,
                         Sample sample) {
    jpeg_compress_struct info{};
    jpeg_error_mgr error{};
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(image.w);
    info.image_height = static_cast<JDIMENSION>(image.h);
    info.input_components = components;
    info.in_color_space = input;
    jpeg_set_defaults(&info);
    // Runs after jpeg_set_defaults, which would otherwise overwrite the caller's settings.
    configure(info);
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(static_cast<size_t>(components) * static_cast<size_t>(image.w));
    for (int y = 0; y < image.h; ++y) {
        for (int x = 0; x < image.w; ++x) {
            for (int i = 0; i < components; ++i) {
                row[static_cast<size_t>(components) * static_cast<size_t>(x) + static_cast<size_t>(i)] =
                    sample(image.at(x, y), i);
            }
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // jpeg_mem_dest has the library allocate the buffer, and its address and size are final once
    // compression is finished. The bytes are copied out before the buffer is freed here.
    std::string bytes(reinterpret_cast<const char*>(buffer), size);
    std::free(buffer);
    return bytes;
}
}  // namespace

// Colour samples are taken with shifts of 16, 8 and 0, and grey with 8, so the word 0xFF102030
// gives 0x10, 0x20, 0x30 or just 0x20.
std::string jpegWith(const TestImage& image, const JpegEncoding& encoding) {
    const bool grey = encoding.components == 1;
    return compressJpeg(
        image, grey ? 1 : 3, grey ? JCS_GRAYSCALE : JCS_RGB,
        [&encoding, grey](jpeg_compress_struct& info) {
            // Must come before the factors below, because jpeg_set_colorspace resets the sampling
            // factors.
            if (encoding.storedAsRgb && !grey) jpeg_set_colorspace(&info, JCS_RGB);
            jpeg_set_quality(&info, encoding.quality, TRUE);
            info.comp_info[0].h_samp_factor = encoding.lumaH;
            info.comp_info[0].v_samp_factor = encoding.lumaV;
            for (int i = 1; i < info.num_components; ++i) {
                info.comp_info[i].h_samp_factor = 1;
                info.comp_info[i].v_samp_factor = 1;
            }
            info.arith_code = encoding.arithmetic ? TRUE : FALSE;
            info.restart_in_rows = encoding.restartRows;
            // Comes after the colour space is set, because the scan script is made for the
            // components chosen there.
            if (encoding.progressive) jpeg_simple_progression(&info);
        },
        [grey](uint32_t word, int i) { return static_cast<JSAMPLE>(word >> (grey ? 8 : 16 - 8 * i)); });
}

// Shifts of 24, 16, 8 and 0 pass the ink bytes on as they stand, without inverting them; for YCCK,
// libjpeg does the conversion.
std::string cmykJpegOf(const TestImage& inks, bool ycck) {
    return compressJpeg(
        inks, 4, JCS_CMYK,
        [ycck](jpeg_compress_struct& info) {
            jpeg_set_colorspace(&info, ycck ? JCS_YCCK : JCS_CMYK);
            jpeg_set_quality(&info, 95, TRUE);
        },
        [](uint32_t word, int i) { return static_cast<JSAMPLE>(word >> (24 - 8 * i)); });
}

std::string tiffOf(const TestImage& image, int orientation, bool straightAlpha) {
    char name[] = "/tmp/kelvor-tiff-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) throw std::runtime_error("no temporary file");
    close(fd);
    TIFF* tiff = TIFFOpen(name, "w");
    if (!tiff) throw std::runtime_error("cannot write a TIFF");
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(image.w));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(image.h));
    const int samples = straightAlpha ? 4 : 3;
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // Just a tag: rows are still written in the image's own order, and turning them is left to the
    // reader.
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, orientation);
    // Taller images are split into several strips: 7 rows give strips of 3, 3 and 1.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 3);
    const uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
    if (straightAlpha) TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
    std::vector<uint8_t> row(static_cast<size_t>(samples) * static_cast<size_t>(image.w));
    for (int y = 0; y < image.h; ++y) {
        for (int x = 0; x < image.w; ++x) {
            const uint32_t p = image.at(x, y);
            uint8_t* out = &row[static_cast<size_t>(samples) * static_cast<size_t>(x)];
            out[0] = static_cast<uint8_t>(p >> 16);
            out[1] = static_cast<uint8_t>(p >> 8);
            out[2] = static_cast<uint8_t>(p);
            if (straightAlpha) out[3] = static_cast<uint8_t>(p >> 24);
        }
        TIFFWriteScanline(tiff, row.data(), static_cast<uint32_t>(y), 0);
    }
    // Closing writes out buffered data and the directory, so the file has to be read after this.
    TIFFClose(tiff);
    const std::string bytes = readTextFile(name);
    std::remove(name);
    return bytes;
}
