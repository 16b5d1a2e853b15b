#pragma once

#include <string>

// Where a plug-in's instrument definition file (".vqINST") goes and how it is written; shared by the VST3
// and VST2 files.

// True when path names an existing regular file.
bool InstrumentFileExists(const std::string& path);
// The file beside the plug-in when one is already there, else the instrument database's folder. False (and
// target emptied) when the chosen file exists and overwrite is clear, or there is nowhere to write.
bool ResolveInstrumentFileTarget(const std::string& pluginPath, bool overwrite, std::string* target);
// The same file in the instrument database's folder; empty without a database.
std::string InstrumentLibraryCandidate(const std::string& pluginPath);
// Replaces the target whole: a temporary file renamed over it, so a failed write leaves the old file. The
// presets saved from the plug-in's states ("VSTICHUNK" and "VST3CHUNK" lines with a state file) that the old
// file held are written again after text.
bool WriteInstrumentFileAtomically(const std::string& target, const std::string& text);
// The lines of the instrument file (plain or packed) that are presets saved from plug-in states, each ending
// with CR LF; empty when there are none or the file cannot be read.
std::string SavedStatePresetLines(const std::string& path);
// Whether the path can stand inside a record's quoted value: no double quote, semicolon or line break.
bool PathFitsInstrumentRecord(const std::string& path);
// The existing definition file of the plug-in (beside it first); false (found emptied) when there is none.
bool FindInstrumentFile(const std::string& pluginPath, std::string* found);
