// Systems without a system-call filter the decoder could enter: it runs with
// the limits of its process alone.
#include "decoding/Sandbox.h"

bool enterDecoderSandbox(int) { return true; }

bool decoderSandboxAvailable() { return false; }
