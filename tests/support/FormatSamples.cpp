/*
 * Supplies a small sample image file for each of nine names. Six come from byte strings held in
 * kByHand, and the other three are encoded on demand by SDL and SDL_image from one seeded random
 * image. writeFormatSample looks in kByHand first and falls back to the encoders. A new hand-made
 * sample therefore needs just a kByHand row, while an encoded one needs its name listed and its
 * extension handled.
 */
#include "FormatSamples.h"

#include "TestImage.h"

#include <SDL_image.h>

#include <fstream>
#include <stdexcept>
#include <utility>

namespace {
// The explicit lengths keep the zero bytes, at which a plain literal would end.
std::string tga() {
    // 3 x 2, 32 bits, top row first; TGA is known only by its name.
    std::string bytes("\0\0\2\0\0\0\0\0\0\0\0\0\3\0\2\0\x20\x20", 18);
    for (int i = 0; i < 6; ++i) bytes += std::string("\x10\x20\x30\xff", 4);
    return bytes;
}

std::string ppm() {
    std::string bytes = "P6 3 2 255\n";
    // 3 x 2 pixels of three bytes make 18, and the largest value, 17 * 13 = 221, still fits a
    // byte.
    for (int i = 0; i < 18; ++i) bytes += static_cast<char>(i * 13);
    return bytes;
}

// 2 x 1, a four-colour table, the two pixels' indices LZW-coded.
std::string gif() {
    return std::string("GIF89a\2\0\1\0\x81\0\0\xff\0\0\0\xff\0\0\0\xff\xff\xff\xff,\0\0\0\0\2\0\1\0\0\2\2\x44\x01\0;", 41);
}

// 3 x 2, uncompressed RGB in one strip, little-endian.
std::string tiff() {
    std::string bytes("II*\0\x08\0\0\0", 8);
    auto put16 = [&](unsigned v) { bytes += {static_cast<char>(v & 0xff), static_cast<char>(v >> 8)}; };
    auto put32 = [&](unsigned v) {
        put16(v & 0xffff);
        put16(v >> 16);
    };
    constexpr unsigned kShort = 3, kLong = 4;
    // The directory (2 + 9 * 12 + 4 bytes) ends at 122; then the bits per sample, then the pixels.
    const unsigned entries[][4] = {{256, kShort, 1, 3},   {257, kShort, 1, 2}, {258, kShort, 3, 122},
                                   {259, kShort, 1, 1},   {262, kShort, 1, 2}, {273, kLong, 1, 128},
                                   {277, kShort, 1, 3},   {278, kShort, 1, 2}, {279, kLong, 1, 18}};
    put16(9);
    for (const auto& e : entries) {
        put16(e[0]);
        put16(e[1]);
        put32(e[2]);
        // A lone short is also written as 32 bits: in little-endian order its value lands in the
        // first two bytes of the field, where a reader looks for it.
        put32(e[3]);
    }
    put32(0);
    // Three 16-bit values fill bytes 122 to 127, so the pixels start at 128, the offset given in
    // the table above.
    for (int i = 0; i < 3; ++i) put16(8);
    for (int i = 0; i < 18; ++i) bytes += static_cast<char>(i * 14);
    return bytes;
}

const std::pair<const char*, std::string> kByHand[] = {
    {"image.tif", tiff()},
    {"image.tga", tga()},
    {"image.ppm", ppm()},
    {"image.gif", gif()},
    {"image.xpm", "/* XPM */\nstatic char *x[] = {\"3 2 2 1\", \"a c #ff0000\", \"b c None\", \"aba\", \"bab\"};\n"},
    {"image.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"9\" height=\"5\">"
                  "<rect x=\"1\" y=\"1\" width=\"5\" height=\"3\" fill=\"#0a0\"/></svg>"},
};
}  // namespace

std::vector<std::string> formatSampleNames() {
    std::vector<std::string> names;
    for (const auto& sample : kByHand) names.push_back(sample.first);
    for (const char* name : {"image.bmp", "image.png", "image.jpg"}) names.push_back(name);
    return names;
}

void writeFormatSample(const std::string& directory, const std::string& name) {
    const std::string path = directory + "/" + name;
    for (const auto& [byHand, bytes] : kByHand) {
        if (name == byHand) {
            std::ofstream(path, std::ios::binary) << bytes;
            return;
        }
    }
    // Reached only for names not made by hand; the extension then picks the encoder, and one
    // without an encoder gives -1 and so the exception below.
    const TestSurface sample = toSurface(randomImage(31, 9, 6));
    const std::string extension = name.substr(name.rfind('.') + 1);
    const int written = !sample                ? -1
                        : extension == "bmp" ? SDL_SaveBMP(sample.get(), path.c_str())
                        : extension == "png" ? IMG_SavePNG(sample.get(), path.c_str())
                        : extension == "jpg" ? IMG_SaveJPG(sample.get(), path.c_str(), 90)
                                             : -1;
    if (written != 0) throw std::runtime_error("cannot write " + path + ": " + SDL_GetError());
}
