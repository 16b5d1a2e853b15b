#pragma once

#include <cstdint>
#include <functional>

class SMFWriter;
class Song;

// Receives the error texts of one export; without one they are printed as "MIDI read/write error : %s\n".
using MIDIErrorCallback = std::function<void(const char* text)>;

// What a track writer writes through: the byte writer of the file being built and the export's error report.
struct MIDIExportTarget
{
    SMFWriter& writer;
    const MIDIErrorCallback& onError;

    void ReportError(const char* text) const;
};

// Writes the events of exported track trackIndex (counted from 0) and returns the delta time of its
// end-of-track event.
using MIDITrackWriter = std::function<int32_t(int trackIndex, const MIDIExportTarget& target)>;

namespace midi_export
{
// File ticks per quarter note; the song's 256 become 96 (x 3 / 8).
inline constexpr int kDivision = 96;
// The preference that adds one marker per chord slot, with the chord's name, to a song's conductor track.
inline constexpr const char* kChordsAsMarkersKey = "xprtchordsasmarker";
// Meta events that the conductor track collects.
inline constexpr int kMetaMarker = 0x06;
inline constexpr int kMetaTrackName = 0x03;
inline constexpr int kMetaTempo = 0x51;
inline constexpr int kMetaTimeSignature = 0x58;

// The preference's value: off (the default) without an application.
bool ChordsAsMarkers();
// The power of two of a note value: 1 -> 0, 2 -> 1, 4 -> 2, 8 -> 3, 16 -> 4, anything else 2 (a quarter).
int DenominatorPower(int32_t denominator);
} // namespace midi_export

// Writes a Standard MIDI File of format 1 at 96 ticks per quarter note: a conductor track with name, time
// signature, tempo and, when song is given, the tempo and signature changes of its chord slots inside the
// song's export range (and their chord names as markers when the preference asks for them), then one track
// chunk per exported track from trackWriter. selection (null: every track) holds one byte per track, non-zero
// for the tracks to write; the header counts the chunks actually written (selectedCount is only a hint).
//
// The file is built in memory and saved through a temporary file in the target's folder that is renamed
// over the target, so a failed export never leaves a partial file and keeps an existing one. 0 after
// writing; -1 when the file cannot be created or written.
int32_t WriteMIDIFile(const char* path, int trackCount, int32_t tempo, const MIDITrackWriter& trackWriter,
                      Song* song, const char* name, int32_t numerator, int32_t denominator,
                      int selectedCount = 0, const uint8_t* selection = nullptr,
                      const MIDIErrorCallback& onError = {});
