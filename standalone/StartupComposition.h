#pragma once

#include "framework/PString.h"

#include <functional>

class PMessage;

// Which composition a start of the program opens, when the start does not skip it: the file named on the
// command line ('Oarg'), else the session that did not end cleanly, as the history's "LastSession.txt"
// names it ('RECO'), else changes the last session kept for recovery when they are newer than the user's
// file ('RCVO', with what 'OPLA' would open as "then" for a declined offer), else, with "open_last" on, the
// last edited composition of the settings' "lastsession" ('OPLA'). The choice is a message for the editor
// window with the path in "filename". A recorded file that is gone is passed over (the start then makes a new
// composition rather than keep the window build's placeholder); a file named on the command line is always
// tried, so that its error is shown.
struct startup_composition
{
    PString pendingFile; // named on the command line
    PString lastSession; // the text of "LastSession.txt"
    bool openLast = true;
    PString lastEdited;                           // the settings' "lastsession"
    PString recovery;                             // kept changes not yet offered
    PString recoveryOrigin;                       // the user's file they belong to; empty: untitled
    std::function<bool(const char* path)> exists; // null: the file system's answer
    // Whether the first file was written after the second; null: the file system's times.
    std::function<bool(const char* first, const char* second)> newer;
};

// Whether kept changes are offered: their file is there and, when they belong to a file of the user's that
// is still there, newer than it.
bool RecoveryWorthOffering(const startup_composition& start, const PString& recovery, const PString& origin);

// Fills out and answers true when one of them applies; false (out untouched) when a new composition is made.
bool ChooseStartupComposition(const startup_composition& start, PMessage* out);

// The settings key of the last edited composition, written as the program ends.
inline constexpr const char* kLastEditedCompositionKey = "lastsession";
