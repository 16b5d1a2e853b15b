#pragma once

#include "framework/PString.h"

#include <cstdint>

// Changes that were not saved when the program ended (the user answered No, or nobody was there to ask) are
// kept in a file of the program's own, never in the user's: "<data folder>/Recovery/<name> <time>.vqCOMP",
// with "<that file>.origin" beside it naming the user's file (empty for an untitled composition) until a
// start has offered it back. Each session takes a name no file has, so nothing kept earlier is written over.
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

// The newest kept changes not yet offered.
pending_recovery NewestPending();

// The offer was made: the file stays where it is, it is only no longer offered.
void MarkOffered(const char* file);

} // namespace composition_recovery
