#pragma once

#include <functional>
#include <string>

class VST2Plugin;

// The instrument definition file (".vqINST") of a VST2 instrument: one VSTI instrument per program, so the
// instrument browser lists every program of the plug-in. Written by the scan, beside the library when a file
// is already there, else in the instrument database's folder.

using InstrumentFileProgress = std::function<void(const std::string& text)>;

// The file's text, lines ending in CR LF; empty when the path cannot stand in a record. Reading program
// names may leave the plug-in on another program.
std::string FormatVSTiInstrumentFile(const std::string& libraryPath, VST2Plugin& plugin, bool sharedInstance,
                                     const InstrumentFileProgress& progress);
// Writes it unless the target exists and overwrite is clear; false when nothing was written.
bool WriteVSTiInstrumentFile(const std::string& libraryPath, VST2Plugin& plugin, bool sharedInstance,
                             const InstrumentFileProgress& progress, bool overwrite);
