#pragma once

#include "framework/PApplication.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "model/phrase/PhraseSettings.h"
#include "theory/BasicChord.h"
#include "theory/Scale.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

// Harmonies written out by hand, so that the tests state which pitches a degree or chord tone stands for.
namespace pitch_test
{
inline Scale MakeScale(const char* name, int root, std::initializer_list<int16_t> intervals)
{
    std::vector<int16_t> values(intervals);
    Scale scale(name, static_cast<int>(values.size()), values.data());
    scale.root = static_cast<int16_t>(root);
    scale.UpdateDegreeTable();
    return scale;
}

inline Scale CMajor()
{
    return MakeScale("Ionian", 0, {0, 2, 4, 5, 7, 9, 11});
}
inline Scale AMinor()
{
    return MakeScale("Aeolian", 9, {0, 2, 3, 5, 7, 8, 10});
}
inline Scale CPentatonic()
{
    return MakeScale("Major Pentatonic", 0, {0, 2, 4, 7, 9});
}
inline Scale DDorian()
{
    return MakeScale("Dorian", 2, {0, 2, 3, 5, 7, 9, 10});
}

// A chord from its root (pitch class) and intervals at octave 5 (root 60 + pitch class), notes resolved.
inline BasicChord MakeChord(const char* name, int root, std::initializer_list<int16_t> intervals,
                            const Scale& scale, int bass = -1)
{
    std::vector<short> values(intervals.begin(), intervals.end());
    BasicChord chord(name, static_cast<int>(values.size()), values.data());
    chord.root = static_cast<int16_t>(root);
    chord.bass = static_cast<int16_t>(bass);
    chord.CalculateNotes(&scale);
    return chord;
}

inline BasicChord CTriad(const Scale& scale)
{
    return MakeChord("Major", 0, {0, 4, 7}, scale);
}
inline BasicChord G7(const Scale& scale)
{
    return MakeChord("Dominant 7th", 7, {0, 4, 7, 10}, scale);
}

inline PhraseNoteEvent MakeNote(uint32_t flags, int index, int steps = 0, int semi = 0, int oct = 0)
{
    PhraseNoteEvent note;
    note.flags = flags;
    note.note_index = static_cast<int8_t>(index);
    note.steps = static_cast<int8_t>(steps);
    note.semi = static_cast<int8_t>(semi);
    note.oct = static_cast<int8_t>(oct);
    return note;
}

// An application whose settings the test may change; settings keep 31 characters of their key.
class SettingsForTest
{
public:
    SettingsForTest() : fApp(std::make_unique<PApplication>("", false)) {}
    void Set(const PhraseSetting& setting, int32_t value)
    {
        fApp->Settings().SetInt32(std::string(setting.key).substr(0, 31).c_str(), value);
    }

private:
    std::unique_ptr<PApplication> fApp;
};
} // namespace pitch_test
