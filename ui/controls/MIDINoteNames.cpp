/*
 * Converts note numbers to names through twelve-entry tables and finds the number for a name by
 * trying the names in turn. Both directions read the current notation and octave options, so a
 * stored name may stand for another note once these change.
 */
#include "ui/controls/MIDINoteNames.h"

#include "ui/toolkit/UIToolkitOptions.h"

#include <cstdlib>

namespace
{
constexpr const char* kSharpNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
constexpr const char* kFlatNames[12] = {"C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B"};
constexpr const char* kTypographicSharpNames[12] = {"C", "C\u266F", "D", "D\u266F", "E", "F", "F\u266F",
                                                    "G", "G\u266F", "A", "A\u266F", "B"};
constexpr const char* kTypographicFlatNames[12] = {"C", "D\u266D", "D", "E\u266D", "E", "F", "G\u266D",
                                                   "G", "A\u266D", "A", "B\u266D", "B"};
} // namespace

PString FormatMIDINote(int16_t note, bool typographic)
{
    // A negative note would give a negative remainder and index before the table.
    if (note < 0) return PString();
    const bool flats = toolkit_options::ChordNotation() >= 2;
    const char* const* names = typographic ? (flats ? kTypographicFlatNames : kTypographicSharpNames)
                                           : (flats ? kFlatNames : kSharpNames);
    // With base octave -1, note 61 gives 61 / 12 - 1 = 4 and remainder 1, so "C#4" or "Db4".
    const int octave = note / 12 + toolkit_options::BaseOctave();
    return PString::Format("%s%d", names[note % 12], octave);
}

int16_t ParseMIDINote(const PString& text)
{
    for (int16_t note = 0; note < 128; ++note)
        if (CompareNoCase(FormatMIDINote(note, false).String(), text.String()) == 0) return note;
    // strtol saturates where atol would be undefined; the low 16 bits are kept as the note.
    const long number = std::strtol(text.String(), nullptr, 10);
    // For example 65600 keeps 64.
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<unsigned long>(number)));
}
