#pragma once

#include <string>

// The instrument definition file (".vqINST") of a VST3 module: one default instrument, so the instrument
// browser lists the module like any other instrument. It lies beside the module when one is already there,
// else in the instrument database's folder.

// The file's text, lines ending in CR LF. Empty when the path cannot be written into a record: a double quote
// or a semicolon would end its value early, a line break would end the record.
std::string FormatVST3InstrumentFile(const std::string& modulePath, bool sharedInstance);
// Writes the file unless one exists and overwrite is clear. Replaces the old file whole (a temporary file
// renamed over it). False when nothing was written.
bool WriteVST3InstrumentFile(const std::string& modulePath, bool sharedInstance, bool overwrite);
// The existing definition file of the module; false (found emptied) when there is none.
bool FindVST3InstrumentFile(const std::string& modulePath, std::string* found);
