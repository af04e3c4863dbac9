#include "decoding/JpegMarkers.h"

#include <cstring>

namespace {
constexpr uint8_t kStartOfScan = 0xDA;
constexpr uint8_t kEndOfImage = 0xD9;
constexpr uint8_t kApp1 = 0xE1;
// Markers after an SOI that have no length: TEM and the restarts.
bool standsAlone(uint8_t marker) { return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7); }
// SOF0-SOF15 less DHT, JPG and DAC, which share the range.
bool startsFrame(uint8_t marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}
// A file of nothing but empty segments still ends the walk soon.
constexpr int kMaxSegments = 4096;
constexpr char kExifHeader[6] = {'E', 'x', 'i', 'f', 0, 0};
}  // namespace

JpegMarkers readJpegMarkers(const ReadAt& read) {
    JpegMarkers found;
    uint8_t soi[2];
    if (read(0, soi, 2) != 2 || soi[0] != 0xFF || soi[1] != 0xD8) return found;
    found.isJpeg = true;
    uint64_t at = 2;
    for (int segment = 0; segment < kMaxSegments; ++segment) {
        uint8_t head[4];
        if (read(at, head, 2) != 2 || head[0] != 0xFF) return found;
        const uint8_t marker = head[1];
        if (marker == 0xFF) {  // fill byte before the marker
            ++at;
            continue;
        }
        if (marker == kStartOfScan || marker == kEndOfImage) return found;
        if (standsAlone(marker)) {
            at += 2;
            continue;
        }
        if (read(at + 2, head + 2, 2) != 2) return found;
        const size_t length = static_cast<size_t>(head[2]) << 8 | head[3];
        if (length < 2) return found;
        const size_t payload = length - 2;
        if (startsFrame(marker)) {
            uint8_t frame[6];
            if (payload < sizeof frame || read(at + 4, frame, sizeof frame) != sizeof frame) return found;
            found.components = frame[5];
        } else if (marker == kApp1 && found.exif.empty() && payload >= sizeof kExifHeader) {
            std::vector<uint8_t> bytes(payload);
            if (read(at + 4, bytes.data(), payload) != payload) return found;
            if (std::memcmp(bytes.data(), kExifHeader, sizeof kExifHeader) == 0) found.exif = std::move(bytes);
        }
        at += 2 + length;
    }
    return found;
}
