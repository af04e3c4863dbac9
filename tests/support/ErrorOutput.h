#pragma once

#include <gtest/gtest.h>

#include <string>

// The viewer's error boxes fall back to standard error where no box can be
// shown, which is how the unit tests read them on SDL's dummy driver. Windows
// always has its own boxes (without a display, wine closes them at once), so
// there the text of a reported error cannot be read back.
#ifdef _WIN32
constexpr bool kErrorsReachStderr = false;
#else
constexpr bool kErrorsReachStderr = true;
#endif

// Whether the captured standard error names the error box's title.
inline ::testing::AssertionResult reportsError(const std::string& errors, const std::string& title) {
    if (!kErrorsReachStderr || errors.find(title) != std::string::npos) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << title << " not in: " << errors;
}
