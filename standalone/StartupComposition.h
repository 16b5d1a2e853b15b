#pragma once

#include "editor/CompositionRecovery.h"
#include "framework/PString.h"

#include <functional>
#include <vector>

class PMessage;

// Which composition a start of the program opens, when the start does not skip it: the file named on the
// command line ('Oarg'), else the session that did not end cleanly, as the history's "LastSession.txt"
// names it ('RECO'), else every lot of changes earlier sessions kept for recovery ('RCVO', with what 'OPLA'
// would open as "then" for when none is opened), else, with "open_last" on, the
// last edited composition of the settings' "lastsession" ('OPLA'). The choice is a message for the editor
// window with the path in "filename". A recorded file that is gone is passed over (the start then makes a new
// composition rather than keep the window build's placeholder); a file named on the command line is always
// tried, so that its error is shown.
struct startup_composition
{
    PString pendingFile; // named on the command line
    PString lastSession; // the text of "LastSession.txt"
    bool openLast = true;
    PString lastEdited;                                       // the settings' "lastsession"
    std::vector<composition_recovery::pending_recovery> kept; // waiting to be offered, newest first
    std::function<bool(const char* path)> exists;             // null: the file system's answer
    // Whether the first file was written after the second; null: the file system's times.
    std::function<bool(const char* first, const char* second)> newer;
};

// Whether kept changes are still newer than the user's file: their file is there and, when they belong to a
// file of the user's that is still there, written after it. Those come first in the offer; the ones the
// user's file has overtaken since follow, so that each is offered until the user decides on it.
bool RecoveryWorthOffering(const startup_composition& start, const PString& recovery, const PString& origin);

// Fills out and answers true when one of them applies; false (out untouched) when a new composition is made.
bool ChooseStartupComposition(const startup_composition& start, PMessage* out);

// The settings key of the last edited composition, written as the program ends.
inline constexpr const char* kLastEditedCompositionKey = "lastsession";
