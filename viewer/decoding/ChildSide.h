#pragma once

#include "decoding/ImageDecoding.h"

// The decoding child's whole life after fork: it keeps only `imageFd` (the
// open image file), `replyFd` (its end of the pipe) and `pixelObject` (the
// object of SharedPixels.h that takes the pixels; -1: the pipe does), limits
// its memory and processor time, enters the sandbox, decodes with `decoder`,
// sends the reply of WireFormat.h and ends. It never returns.
[[noreturn]] void runDecoder(int imageFd, int replyFd, int pixelObject, const char* path, const DecodeLimits& limits,
                             StreamDecoder decoder);
