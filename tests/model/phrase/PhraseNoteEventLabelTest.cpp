#include "model/phrase/PhraseNoteEvent.h"

#include "theory/BasicChord.h"
#include "theory/Scale.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace phrase_note_event_label_test
{

namespace
{
using Note = PhraseNoteEvent;

// A major triad on the root with the extra intervals, resolved without a scale.
BasicChord HarmonicNameChord(int root, std::initializer_list<int> extraIntervals)
{
    BasicChord chord("tmp");
    chord.SetTriad(root, false);
    for (int interval : extraIntervals)
        chord.AddInterval(interval);
    chord.CalculateNotes(nullptr);
    return chord;
}

// The harmonic name is the sounding pitch's degree in the scale; an altered chord tone is spelt as the
// chord spells it, where the scale alone would spell it the other way (D♯ against E♭ major).
TEST(PhraseNoteEventLabel, HarmonicNamesAreScaleDegreesSpeltByTheChord)
{
    Scale cMajor;
    cMajor.SetMajor();
    Scale fMajor;
    fMajor.SetMajorOrMinor(5, false);
    Scale empty;
    const BasicChord cMajorTriad = HarmonicNameChord(0, {});
    const BasicChord c7 = HarmonicNameChord(0, {10});
    const BasicChord eFlatMajor = HarmonicNameChord(3, {});
    const BasicChord aFlatMajor = HarmonicNameChord(8, {});
    const BasicChord eMajor = HarmonicNameChord(4, {});
    struct harmonic_case
    {
        const char* what;
        int pitch;
        const Scale* scale;
        const BasicChord* chord;
        const char* name;
    };
    // The numerals are the Unicode ones the other labels use.
    const harmonic_case cases[] = {
        {"the scale's root", 60, &cMajor, nullptr, "\u2160"},
        {"a third in another octave", 76, &cMajor, &cMajorTriad, "\u2162"},
        {"the leading tone", 71, &cMajor, nullptr, "\u2166"},
        {"below middle C", 50, &cMajor, nullptr, "\u2161"},
        {"degrees count from the scale's root", 70, &fMajor, nullptr, "\u2163"},
        {"the scale's spelling without a chord", 63, &cMajor, nullptr, "\u266F\u2161"},
        {"the scale's spelling outside the chord", 63, &cMajor, &cMajorTriad, "\u266F\u2161"},
        {"the root of E flat", 63, &cMajor, &eFlatMajor, "\u266D\u2162"},
        {"the fifth of E flat", 70, &cMajor, &eFlatMajor, "\u266D\u2166"},
        {"a scale tone of E flat", 67, &cMajor, &eFlatMajor, "\u2164"},
        {"the root of A flat", 68, &cMajor, &aFlatMajor, "\u266D\u2165"},
        {"the third of E", 68, &cMajor, &eMajor, "\u266F\u2164"},
        {"the seventh of C", 70, &cMajor, &c7, "\u266D\u2166"},
        {"no scale", 60, nullptr, &cMajorTriad, ""},
        {"an empty scale", 60, &empty, nullptr, ""},
    };
    for (const harmonic_case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Note note(0, 10, c.pitch, 100);
        note.note_rendered = static_cast<int16_t>(c.pitch);
        EXPECT_STREQ(note.GetHarmonicName(c.scale, c.chord).String(), c.name);
    }
}
} // namespace
} // namespace phrase_note_event_label_test
