#pragma once

// How the program ends when it is told to (SIGTERM, SIGINT, SIGHUP) or loses
// its display, in whatever state it is: decoding, filtering, saving, or with a
// message box up. Nothing the program made is left behind: the decoding child
// is stopped and reaped, a named temporary file is removed, and every child
// process ends with the program.
//
// TerminationPosix.cpp and TerminationWindows.cpp implement it; the build takes
// the one for its system. TerminationPosix.h registers what must be cleaned up
// where there are signals and child processes.

// Once, before SDL starts. SDL would turn SIGTERM and SIGINT into a quit event,
// which a program blocked in a filter or a message box never reads: instead
// each of the three signals ends the program at once, as that signal (the
// status a shell expects of an interrupt), after the clean-up above.
void installTerminationHandlers();

// Once the video subsystem runs: where it speaks to an X server, losing the
// server ends the program with a line on standard error and exit status 255
// (the error status), after the same clean-up.
void endOnLostDisplay();
