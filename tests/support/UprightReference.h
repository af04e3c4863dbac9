#pragma once

#include "TestImage.h"

// The upright picture of stored pixels under an EXIF or TIFF Orientation
// value, straight from the tag's definition (where the stored first row and
// first column are seen): 1 as stored, 2 mirrored, 3 half a turn, 4 upside
// down, 5 transposed, 6 a quarter turn right, 7 transversed, 8 a quarter
// turn left. Values outside 1-8 give the stored image.
TestImage uprightAsTagged(const TestImage& stored, int orientation);
