/*
 * Pairs each key press with the reference filter whose result it should give, under a label for
 * the case. Ctrl selects another filter for B and E alone; with the other letters it changes
 * nothing.
 */
#include "FilterKeys.h"

#include "LiteralFilters.h"

// For B, Shift and Alt keep the plain blur, and Ctrl wins when held together with Shift.
const std::vector<FilterKey> kFilterKeys = {
    {"B", "b", literalBlur},
    {"ShiftB", "shift+b", literalBlur},
    {"AltB", "alt+b", literalBlur},
    {"CtrlB", "ctrl+b", literalMotionBlur},
    {"RightCtrlB", "Control_R+b", literalMotionBlur},
    {"CtrlShiftB", "ctrl+shift+b", literalMotionBlur},
    {"E", "e", literalEdge},
    {"CtrlE", "ctrl+e", literalEmboss},
    {"RightCtrlE", "Control_R+e", literalEmboss},
    {"G", "g", literalGrayscale},
    {"CtrlG", "ctrl+g", literalGrayscale},
    {"H", "h", literalFlipHorizontal},
    {"CtrlH", "ctrl+h", literalFlipHorizontal},
    {"L", "l", literalRotateLeft},
    {"CtrlL", "ctrl+l", literalRotateLeft},
    {"M", "m", literalMean},
    {"CtrlM", "ctrl+m", literalMean},
    {"N", "n", literalNegative},
    {"CtrlN", "ctrl+n", literalNegative},
    {"P", "p", literalSharpen},
    {"CtrlP", "ctrl+p", literalSharpen},
    {"R", "r", literalRotateRight},
    {"CtrlR", "ctrl+r", literalRotateRight},
    {"V", "v", literalFlipVertical},
    {"CtrlV", "ctrl+v", literalFlipVertical},
};
