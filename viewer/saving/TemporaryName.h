#pragma once

// How both ReplacementFile implementations name their file and split paths.

#include <cstddef>
#include <string>

// Another program can hold a name only by chance, one in 2^128 per try; a few
// tries cover a directory that is full of planted names.
constexpr int kNameAttempts = 16;
constexpr size_t kRandomBytes = 16;

// ".kelvor_out.png.<32 hex digits>.tmp": hidden, and plainly this save's.
std::string temporaryName(const std::string& targetName, const unsigned char (&random)[kRandomBytes]);

// Splits a path at its last separator (any of `separators`); a bare name has
// an empty directory, and a directory keeps its closing separator.
void splitPath(const std::string& path, const char* separators, std::string& directory, std::string& name);
