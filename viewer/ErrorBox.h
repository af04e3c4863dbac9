#pragma once

// Shows a modal error box with no parent window and waits for the user. Where
// no box can be shown (no display), the title and text go to standard error,
// so that no failure is silent.
void showError(const char* title, const char* text);

// The same with SDL's current error text.
void showSdlError(const char* title);
