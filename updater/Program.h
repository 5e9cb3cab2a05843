#pragma once

// The entry of Kestrune: the arguments are kept, the mode chosen, the application object made (a
// QCoreApplication for the silent check, which never shows anything and runs without a display, a
// QApplication for the windows), an install that was killed part-way recovered
// (updater/InstallRecovery.h), the role started and, when it made a main window, the event loop
// run until that window closes. Returns the exit code: -1 (exit status 255) for a command line with
// more than one mode word, before anything is made or shown; 0 in every other case.
//
// An exception that reaches the entry or an event handler is shown, with the caption "Kestrune", in a
// plain error box (written to the standard error in the silent check); one that leaves the start of a
// role ends the program with 0, one from an event handler lets the loop go on.

#include <exception>

int KestruneMain(int argc, char** argv);

// Shows the message of an exception as the program does (an exception that is not a standard one
// has an empty message).
void ShowException(const std::exception_ptr& exception);
