#include "model/phrase/AllowedNotes.h"

#include "PitchResolutionTestSupport.h"
#include "model/phrase/PhraseNoteEvent.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using Event = PhraseNoteEvent;

struct Desc
{
    uint32_t flags;
    int index;
    int steps = 0;
    int semi = 0;
    int oct = 0;
    bool operator==(const Desc&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Desc& d)
{
    return out << "{0x" << std::hex << d.flags << std::dec << ", " << d.index << ", " << d.steps << ", "
               << d.semi << ", " << d.oct << "}";
}

std::vector<Desc> Parse(const char* text)
{
    TArray<Event> notes;
    notes.Add(Event()); // replaced
    ParseAllowedNotes(notes, PString(text));
    std::vector<Desc> out;
    for (const Event& e : notes)
        out.push_back({e.flags, e.note_index, e.steps, e.semi, e.oct});
    return out;
}

std::string FormatAll(const char* text)
{
    TArray<Event> notes;
    ParseAllowedNotes(notes, PString(text));
    std::string joined;
    for (const Event& e : notes)
        joined += (joined.empty() ? "" : ",") + std::string(FormatAllowedNote(e).String());
    return joined;
}

constexpr uint32_t kTone = 0x201;
constexpr uint32_t kMaybe = 0x301;
constexpr uint32_t kDegree = Event::kScaleDegree;
constexpr uint32_t kBass = Event::kBass;
constexpr uint32_t kAbs = Event::kAbsolute;

TEST(AllowedNotes, Parse)
{
    struct Case
    {
        const char* text;
        std::vector<Desc> notes;
    };
    const std::vector<Case> cases = {
        {"#1,#3,#5", {{kTone, 0}, {kTone, 2}, {kTone, 4}}},
        {"(#4)", {{kMaybe, 3}}},
        {"#-1", {{kTone, -1}}},
        {"B,B+IV,B+VI,B+1oct", {{kBass, -1}, {kBass, -1, 4}, {kBass, -1, 6}, {kBass, -1, 0, 0, 1}}},
        {"I,II,III,IV,V,VI,VII",
         {{kDegree, 0}, {kDegree, 1}, {kDegree, 2}, {kDegree, 3}, {kDegree, 4}, {kDegree, 5}, {kDegree, 6}}},
        {"V+1oct+III-1", {{kDegree, 4, 3, -1, 1}}},
        {"iv-2OCT", {{kDegree, 3, 0, 0, -2}}},
        {"#2+2", {{kTone, 1, 0, 2}}},
        {"C4,c4,F#3,Bb2,A4", {{kAbs, 60}, {kAbs, 60}, {kAbs, 54}, {kAbs, 46}, {kAbs, 69}}},
        {"H,h#5", {{kAbs, 60}, {kAbs, 60}}},
        // The lowest octave has a signed number; a plain B before it is still the bass a semitone down.
        {"C-1,A#-1,Bb-1,Cb0", {{kAbs, 0}, {kAbs, 10}, {kAbs, 10}, {kAbs, 11}}},
        {"B-1", {{kBass, -1, 0, -1}}},
        {"", {{kTone, 0}}},
        {"#1,", {{kTone, 0}}},
        {"B+IV,,#2", {{kBass, -1, 4}, {kTone, 1}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Parse(c.text), c.notes) << '"' << c.text << '"';
}

TEST(AllowedNotes, MalformedTextsGiveNothing)
{
    for (const char* text : {"x#1", " #1", "1,2,3", "#1,,#2", "#1 ", "(#4", "C4+1", "C", "Cb-1", "Z9", "#1,Q",
                             "+", "-I", "(", "B+", "C99", "#1;#2", "Gb"})
        EXPECT_TRUE(Parse(text).empty()) << '"' << text << '"';
}

TEST(AllowedNotes, FormatGivesTheTextsBack)
{
    for (const char* text :
         {"#1,#2,#3,#4,#5", "#1,#2,#3,(#4),(#5),(#6),(#7)", "I,II,III,IV,V,VI,VII", "B,B+IV,B+VI,B+1oct",
          "V+1oct+III-1", "I-II+1", "#-1", "C4,A4", "#3-1oct+II-3", "C-1,G9"})
        EXPECT_EQ(FormatAll(text), text);

    Event degree;
    degree.flags = kDegree;
    degree.note_index = -1;
    EXPECT_STREQ(FormatAllowedNote(degree).String(), "-II");
    degree.note_index = 40;
    EXPECT_STREQ(FormatAllowedNote(degree).String(), "XXIV") << "past the list: the last numeral";
    Event none;
    none.flags = Event::kSelected;
    EXPECT_STREQ(FormatAllowedNote(none).String(), "");
}

TEST(AllowedNotes, SortAllowedNotes)
{
    Scale major = pitch_test::CMajor();
    BasicChord c = pitch_test::CTriad(major);
    TArray<Event> notes;
    ParseAllowedNotes(notes, PString("#3,#1,#2,(#4)"));
    notes.ItemAt(1)->flags |= Event::kHidden; // #1 goes
    SortAllowedNotes(notes, &c, &major);
    std::vector<int> pitches;
    std::vector<uint32_t> flags;
    for (const Event& e : notes)
    {
        pitches.push_back(e.note_rendered);
        flags.push_back(e.flags);
    }
    // E, G, and the fourth tone of a triad wrapped into the next octave; its optional mark is kept.
    EXPECT_EQ(pitches, (std::vector<int>{64, 67, 72}));
    EXPECT_EQ(flags, (std::vector<uint32_t>{kTone, kTone, kMaybe}));

    TArray<Event> triad;
    ParseAllowedNotes(triad, PString("#3,#1,#2"));
    SortAllowedNotes(triad, &c, &major);
    EXPECT_EQ(triad.ItemAt(0)->note_rendered, 60);
    EXPECT_EQ(triad.ItemAt(1)->note_rendered, 64);
    EXPECT_EQ(triad.ItemAt(2)->note_rendered, 67);
}

TEST(AllowedNotes, FormatLengthLabel)
{
    struct Case
    {
        int ticks;
        const char* label;
    };
    for (const Case& c : std::vector<Case>{{256, "1/4"},
                                           {1024, "4/4"},
                                           {384, "3/8"},
                                           {320, "5/16"},
                                           {288, "1/4+1/32"},
                                           {32, "0/4+1/32"},
                                           {300, "1/4+11/256"},
                                           {257, "1/4+1/1024"},
                                           {258, "1/4+1/512"},
                                           {272, "1/4+1/64"},
                                           {264, "1/4+1/128"},
                                           {0, "0/4"}})
        EXPECT_STREQ(FormatLengthLabel(c.ticks).String(), c.label) << c.ticks;
}

} // namespace
