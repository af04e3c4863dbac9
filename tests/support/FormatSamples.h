#pragma once

#include <string>
#include <vector>

// One small image in each format SDL_image reads that these tests can make
// (SDL's own writers, or the bytes by hand), by file name.
std::vector<std::string> formatSampleNames();
// Writes the sample of that name into `directory`.
void writeFormatSample(const std::string& directory, const std::string& name);
