#pragma once

#include "framework/FourCC.h"
#include "framework/PString.h"

#include <cstdint>

class EditorCommandTable;

// The export commands of the editor window: the composition, its tracks, the phrases of the selected track
// and its chords as MIDI files, the chords as text and the composition as audio files. Each request code
// asks for a file (or a folder) and its reply code writes.
void AddExportCommands(EditorCommandTable& table);

namespace export_command
{
inline constexpr uint32_t kSongMIDI = FourCC("MiEx");
inline constexpr uint32_t kSongMIDIChosen = FourCC("MIDs");
inline constexpr uint32_t kTracksMIDI = FourCC("MiEI");
inline constexpr uint32_t kTracksMIDIChosen = FourCC("MIIs");
inline constexpr uint32_t kChordsMIDI = FourCC("ChEx");
inline constexpr uint32_t kChordsMIDIChosen = FourCC("ChEs");
inline constexpr uint32_t kChordsText = FourCC("TxEx");
inline constexpr uint32_t kChordsTextChosen = FourCC("TxEs");
inline constexpr uint32_t kPhrasesMIDI = FourCC("MiEp");
inline constexpr uint32_t kAudio = FourCC("AuEx");
inline constexpr uint32_t kAudioChosen = FourCC("ExA2");
} // namespace export_command

namespace export_text
{
inline constexpr const char* kMIDIFilters = "MIDI Files (*.mid):*.mid:All Files:*.*";
inline constexpr const char* kTextFilters = "Text Files (*.txt):*.txt:All Files:*.*";
inline constexpr const char* kAudioFilters = "Audio Files:*.wav;*.aif;*.aiff:All Files:*.*";
inline constexpr const char* kMIDIFailed = "Save error. Error when exporting MIDI!";
inline constexpr const char* kTrackFailed = "Save error. Error when exporting MIDI track!";
inline constexpr const char* kTextFailed = "Save error. Error when exporting text!";
inline constexpr const char* kNoSelectedTrack =
    "Please select a MIDI track. The phrases are saved from the selected track.";
inline constexpr const char* kNotMIDITrack =
    "Please select a MIDI track. Audio or folder tracks are not saved.";
inline constexpr const char* kTooManyNumbered =
    "Save error. Error when exporting MIDI track!\nThere are 300 numbered files of this name already.";
} // namespace export_text

// The highest number an export adds to a taken name; beyond it the export stops rather than overwrite.
inline constexpr int kMaxExportFileNumber = 300;

// A name from the composition (a track's or phrase's) as one component of a file name: no separators or
// control bytes, no leading dot, at most 200 bytes, "Track" when nothing is left.
PString ExportFileNamePart(const char* name);
