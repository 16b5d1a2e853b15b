#pragma once

#include "framework/PString.h"

#include <cstdint>
#include <vector>

// Changes that were not saved when the program ended (the user answered No, or nobody was there to ask) are
// kept in a file of the program's own, never in the user's: "<data folder>/Recovery/<name> <time>.vqCOMP",
// with "<that file>.origin" beside it naming the user's file (empty for an untitled composition) while it
// waits to be offered back. Each session takes a name no file has, so nothing kept earlier is written over.
// A kept file goes only when the user has chosen: once it is open as the composition, or when the offer was
// declined.
namespace composition_recovery
{

struct pending_recovery
{
    PString file;   // the kept changes; empty when nothing waits to be offered
    PString origin; // the user's file they belong to; empty for an untitled composition
};

// "<data folder>/Recovery"; empty without a data folder.
PString Folder();

// A new file for this session's kept changes, named after the composition; empty when there is no folder.
PString NewFilePath(const char* songName);

// Marks file as waiting to be offered back for origin. False when the mark cannot be written.
bool MarkPending(const char* file, const char* origin);

// The kept changes waiting to be offered, newest first.
std::vector<pending_recovery> Pending();
// The newest of them; an empty file when none waits.
pending_recovery NewestPending();

// Whether the user's file was written after the kept changes (they are older than what the user saved since):
// false for an untitled composition or a file that is gone.
bool OriginSavedSince(const char* file, const char* origin);

// The file stays but is no longer offered (it could not be opened: it stays for the user to look at).
void MarkOffered(const char* file);

// The kept changes are done with (open as the composition, or declined): the file and its mark go. Only a
// waiting file of the recovery folder is removed; false when file is none or could not be removed.
bool Remove(const char* file);

} // namespace composition_recovery
