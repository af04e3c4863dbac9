#pragma once

// How the program ends when it is told to (SIGTERM, SIGINT, SIGHUP) or loses
// its display, in whatever state it is: decoding, filtering, saving, or with a
// message box up. Nothing the program made is left behind: the decoding child
// is stopped and reaped, a named temporary file is removed, and every child
// process ends with the program.
//
// TerminationPosix.cpp and TerminationWindows.cpp implement it; the build takes
// the one for its system.

#if !defined(_WIN32)
#include <signal.h>
#include <sys/types.h>

#include <cstdint>
#endif

// Once, before SDL starts. SDL would turn SIGTERM and SIGINT into a quit event,
// which a program blocked in a filter or a message box never reads: instead
// each of the three signals ends the program at once, as that signal (the
// status a shell expects of an interrupt), after the clean-up above.
void installTerminationHandlers();

// Once the video subsystem runs: where it speaks to an X server, losing the
// server ends the program with a line on standard error and exit status 255
// (the error status), after the same clean-up.
void endOnLostDisplay();

#if !defined(_WIN32)
// The decoding child, stopped with SIGKILL and reaped should the program end
// while it runs; -1 when there is none.
void setDecoderToStop(pid_t child);

// The named temporary file of a save, removed should the program end before
// it takes the target's place: its name in the directory `directoryFd`, and
// its identity, so that only this very file is ever removed.
void setTemporaryToRemove(int directoryFd, const char* name, uint64_t device, uint64_t inode);
void clearTemporaryToRemove();

// While it lives, the three signals wait in this thread: what is made in that
// time (a file and its name) is registered before a signal is handled.
class TerminationDeferred {
public:
    TerminationDeferred();
    ~TerminationDeferred();
    TerminationDeferred(const TerminationDeferred&) = delete;
    TerminationDeferred& operator=(const TerminationDeferred&) = delete;

private:
    sigset_t saved_;
};
#endif
