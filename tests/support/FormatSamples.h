#pragma once

#include <string>
#include <vector>

// Writes one small image into `directory` in each format SDL_image reads
// that these tests can make (SDL's own writers, or the bytes by hand), and
// returns the files' names.
std::vector<std::string> writeFormatSamples(const std::string& directory);
