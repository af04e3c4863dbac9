#pragma once

struct Viewer;

// Sleeps, drains the event queue, repeats until a close request or a key
// command asks to quit. Returns the exit status of a normal end (0).
int runEventLoop(Viewer& viewer);
