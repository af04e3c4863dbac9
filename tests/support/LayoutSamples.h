#pragma once

#include "TestImage.h"

#include <cstdint>
#include <string>
#include <vector>

// Files whose layout says more than their pixels: EXIF orientation blocks
// made byte by byte, CMYK and YCCK JPEGs written by libjpeg, and TIFFs with
// straight alpha written by libtiff.

// How an EXIF block is damaged.
enum class ExifDamage {
    None,
    // The block ends inside IFD 0's Orientation entry.
    Truncated,
    // IFD 0 lies past the end of the block.
    IfdPastEnd,
    // The Orientation entry's values (four of them) lie past the end.
    ValuesPastEnd,
    // IFD 0 points on to an IFD that holds the Orientation tag and points
    // back to IFD 0, both as the next IFD and as its EXIF IFD.
    IfdLoop,
};

// An APP1 segment, marker and length included, with IFD 0 holding the
// Orientation tag `orientation`, in Intel ("II") or Motorola ("MM") order.
std::string exifSegment(int orientation, bool motorola = false, ExifDamage damage = ExifDamage::None);

// The bytes of a JPEG file with `segment` right after its SOI marker.
std::string withSegmentAfterStart(const std::string& jpeg, const std::string& segment);

// The bytes of a baseline JPEG of an image's colours, written by SDL_image.
std::string jpegOf(const TestImage& image, int quality = 95);

// How jpegWith has libjpeg write a file.
struct JpegEncoding {
    // 1 (grey, from each word's green byte) or 3 (the colours).
    int components = 3;
    // The first component's sampling factors against the others': 2 x 2 is
    // 4:2:0, 2 x 1 4:2:2, 1 x 1 4:4:4.
    int lumaH = 2;
    int lumaV = 2;
    bool progressive = false;
    bool arithmetic = false;
    // Three components stored as RGB (Adobe's transform 0), not YCbCr.
    bool storedAsRgb = false;
    // MCU rows between restart markers; 0 for none.
    int restartRows = 0;
    int quality = 90;
};

// A grey or colour JPEG of the image, written by libjpeg as `encoding` says.
std::string jpegWith(const TestImage& image, const JpegEncoding& encoding);

// A four-component JPEG of the given inks (C, M, Y, K from the top byte
// down of each word), written by libjpeg with its Adobe marker; as YCCK or
// as CMYK.
std::string cmykJpegOf(const TestImage& inks, bool ycck);

// An 8-bit TIFF of the words' colours with the given Orientation tag: RGB,
// or RGBA with one unassociated alpha sample, the alphas stored as they are.
std::string tiffOf(const TestImage& image, int orientation, bool straightAlpha);
