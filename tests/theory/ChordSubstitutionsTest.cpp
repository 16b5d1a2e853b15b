/*
 * Runs the chord suggestion builders for substitutes, borrowed, pivot, mediant and passing chords
 * and compares their output with tables written by hand. A builder appends heap-allocated entries
 * to a list the caller owns; Drain copies them into plain Entry values and deletes them. The
 * expected vectors are ordered, so the sequence of suggestions is tested along with their content.
 * The last test turns the same kind of results into JSON with pitch classes and lets a Node script
 * judge them, so an error shared by the code and the tables can still surface.
 */
#include "theory/ChordSubstitutions.h"

#include "framework/TArray.h"
#include "theory/BasicChord.h"
#include "theory/ChordDB.h"
#include "theory/PitchClass.h"
#include "theory/Scale.h"

#include "TheoryTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace chord_substitutions_test
{

namespace
{

// An unset or empty VQ_SOURCE_DIR falls back to the path of this source: three parent steps lead
// from the file through theory and tests to the source root.
std::string DefaultChordFile()
{
    if (const char* source = std::getenv("VQ_SOURCE_DIR"); source != nullptr && *source != 0)
        return std::string(source) + "/data/Chords/DefaultChords.vqCHRD";
    return (std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "data" / "Chords" /
            "DefaultChords.vqCHRD")
        .string();
}

// Holds copies of the texts, so it stays valid after the BorrowedChordInfo it came from is
// deleted. Tables fill it by position, so the field order matters.
struct Entry
{
    std::string name;
    float score;
    std::string label;
    std::string description;
};

// Takes the entries out of a caller-owned list and frees them.
std::vector<Entry> Drain(TList<BorrowedChordInfo*>& list)
{
    std::vector<Entry> entries;
    for (int i = 0; i < list.CountItems(); ++i)
    {
        // Takes ownership at once, so the entry is deleted at the end of the pass, after its texts
        // were copied.
        std::unique_ptr<BorrowedChordInfo> info(list.ItemAt(i));
        entries.push_back({std::string(info->name.View()), info->score, std::string(info->label.View()),
                           std::string(info->description.View())});
    }
    // The pointers in the list are dangling by now; emptying it keeps the caller from using or
    // deleting them again.
    list.MakeEmpty();
    return entries;
}

std::vector<std::string> Names(const std::vector<Entry>& entries)
{
    std::vector<std::string> names;
    for (const Entry& e : entries)
        names.push_back(e.name);
    return names;
}

// The root is assigned directly after construction, so the degree table has to be rebuilt
// afterwards. 0 gives C major and 7 gives G major.
Scale MajorOn(int root)
{
    Scale scale("Major", 0, nullptr);
    scale.root = static_cast<int16_t>(root);
    scale.UpdateDegreeTable();
    return scale;
}

// Loads the default chords for each test and gives the tests one way to call a builder. cMajor is
// built with the fixture, before SetUp reads the chord file.
class ChordSuggestions : public ::testing::Test
{
protected:
    // A fatal failure here keeps the test body from running, so a missing chord file is reported
    // once and not as a row of empty suggestion lists.
    void SetUp() override { ASSERT_EQ(db.LoadListFile(nullptr, DefaultChordFile().c_str(), 0), 0); }

    // Accepts a callable that takes a chord pointer, a scale pointer and a list. It compares the
    // chord with a copy made before the call, which catches a builder that resolves or renames its
    // input in place.
    template <typename Builder>
    std::vector<Entry> Run(Builder builder, const char* chordText, const Scale* scale)
    {
        const BasicChord chord(chordText);
        BasicChord untouched(chord);
        TList<BorrowedChordInfo*> list;
        builder(&chord, scale, list);
        EXPECT_TRUE(chord.IsIdentical(untouched)) << chordText << ": the given chord stays as it was";
        return Drain(list);
    }

    TheorySettingsForTest settings;
    ChordDB db;
    Scale cMajor = MajorOn(0);
};

// A degree name read back and shown with note letters in the scale.
std::string Letters(const std::string& name, const Scale& scale)
{
    BasicChord chord;
    chord.SetFromName(name.c_str());
    // Resolving against the scale comes before the display call: #I7 in C major is shown as C#7.
    chord.ResolveScaleDegree(&scale, false);
    return std::string(chord.GetDisplayNamePlain(0, &scale, true, false).View());
}

// One table row. Names and labels run in parallel, and two empty lists mean that the builder must
// suggest nothing.
struct Expected
{
    const char* chord;
    std::vector<std::string> names;
    std::vector<std::string> labels;
};

// The negative entries can be checked by mirroring each pitch class p to 7 - p, modulo 12: G7 is
// 7, 11, 2, 5 and becomes 0, 8, 5, 2, the notes of Dm7b5. The tritone entry is the root plus 6: 7
// + 6 = 13, which is 1, or C#. C6 lists VIm7 twice, since it is both a family member and an
// inversion with the same notes; duplicates with different labels are kept. Cdim7 divides the
// octave evenly, so its inversions are dim7 chords 3, 6 and 9 semitones up.
TEST_F(ChordSuggestions, SubstitutionsInCMajor)
{
    const std::vector<Expected> cases = {
        {"C", {"Im", "IIIm", "VIm"}, {"(Negative)", "(Family)", "(Family)"}},
        {"G", {"IVm", "VIIdim"}, {"(Negative)", "(Family)"}},
        {"Cmaj7", {"#Vmaj7", "IIIm7", "VIm7"}, {"(Negative)", "(Family)", "(Family)"}},
        {"C6", {"Im7", "IIIm7", "VIm7", "VIm7"}, {"(Negative)", "(Family)", "(Family)", "(Inversion)"}},
        {"Am7", {"Im7", "Imaj7", "IIIm7", "I6"}, {"(Negative)", "(Family)", "(Family)", "(Inversion)"}},
        {"Cdim7",
         {"#Idim7", "IIIm7", "VIm7", "#IIdim7", "#IVdim7", "VIdim7"},
         {"(Negative)", "(Family)", "(Family)", "(Inversion)", "(Inversion)", "(Inversion)"}},
        {"G7", {"IIm7b5", "VIIm7b5", "#I7"}, {"(Negative)", "(Family)", "(Tritone)"}},
    };
    for (const Expected& c : cases)
    {
        const std::vector<Entry> entries = Run(GetSubstitutedChords, c.chord, &cMajor);
        EXPECT_EQ(Names(entries), c.names) << c.chord;
        std::vector<std::string> labels;
        for (const Entry& e : entries)
        {
            labels.push_back(e.label);
            EXPECT_EQ(e.score, 1.0f);
        }
        EXPECT_EQ(labels, c.labels) << c.chord;
    }
    // The texts name the chords the edge cases describe.
    EXPECT_EQ(Letters("IVm", cMajor), "Fm");
    EXPECT_EQ(Letters("#I7", cMajor), "C#7");
    const std::vector<Entry> g7 = Run(GetSubstitutedChords, "G7", &cMajor);
    EXPECT_EQ(g7.back().description, "Tritone (flat-five) substitution used in pop and jazz");
    EXPECT_EQ(g7.front().description, "Negative harmony substitution");
    EXPECT_EQ(g7[1].description, "from same tonic family (Dominant)");
}

// The five suggestions for F each contain a note outside C major, such as the G# in IVm. The label
// names the first source mode and counts the others: three modes in the description give Aeolian
// +2. The root may move as well, as in #IVm7b5.
TEST_F(ChordSuggestions, BorrowedChordsAreThoseTheScaleLacks)
{
    const std::vector<Entry> iv = Run(GetBorrowedChords, "F", &cMajor);
    const std::vector<Entry> expectedIV = {
        {"IVm", 1.0f, "(Aeolian +2)", "from Aeolian (Natural Minor), Phrygian, Locrian"},
        {"IV7", 1.0f, "(Dorian)", "from Dorian"},
        {"IVm7", 1.0f, "(Aeolian +2)", "from Aeolian (Natural Minor), Phrygian, Locrian"},
        {"IVm6", 1.0f, "(Aeolian)", "from Aeolian (Natural Minor)"},
        {"#IVm7b5", 1.0f, "(Lydian)", "from Lydian"},
    };
    ASSERT_EQ(iv.size(), expectedIV.size());
    for (size_t i = 0; i < iv.size(); ++i)
    {
        EXPECT_EQ(iv[i].name, expectedIV[i].name);
        EXPECT_EQ(iv[i].score, expectedIV[i].score);
        EXPECT_EQ(iv[i].label, expectedIV[i].label);
        EXPECT_EQ(iv[i].description, expectedIV[i].description);
    }

    // Around a minor tonic the scores differ, and the entries come with the highest score first.
    const Scale cMinor("Minor", 0, nullptr);
    const std::vector<Entry> i = Run(GetBorrowedChords, "Cm", &cMinor);
    EXPECT_EQ(Names(i), (std::vector<std::string>{"I", "Imaj7", "I7", "Im6", "Im7b5", "Iminmaj7"}));
    std::vector<float> scores;
    for (const Entry& e : i)
        scores.push_back(e.score);
    // Exact comparison of floats works because the scores must be these very values, not results
    // of arithmetic.
    EXPECT_EQ(scores, (std::vector<float>{1.0f, 1.0f, 0.5f, 0.5f, 0.1f, 0.1f}));

    // Without a scale there is nothing to borrow from or lead to, so both builders must return
    // with the list untouched. Being empty, it needs no Drain.
    TList<BorrowedChordInfo*> none;
    const BasicChord f("F");
    GetBorrowedChords(&f, nullptr, none);
    GetPassingChords(&f, nullptr, none);
    EXPECT_EQ(none.CountItems(), 0) << "without a scale";
}

// Gives one chord value per degree, so there is nothing to free. The fourth, Fm, is the IVm that
// heads the list for F in the test above. Names use sharps, so the chord on the lowered third
// reads D#.
TEST_F(ChordSuggestions, BorrowedDiatonicChordsTakeTheFirstBorrowedChordOfEachDegree)
{
    TArray<BasicChord> chords;
    cMajor.GetBorrowedDiatonicChords(chords);
    std::vector<std::string> names;
    for (int i = 0; i < chords.CountItems(); ++i)
    {
        EXPECT_EQ(chords.ItemAt(i)->degreeMode, 0) << "resolved like the diatonic chords";
        names.push_back(std::string(chords.ItemAt(i)->GetDisplayNamePlain(0, &cMajor, true, false).View()));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Cm", "D", "D#", "Fm", "Gm", "G#", "A#maj7"}));
}

// C major and G major share the triads C, Em, G and Am. They are listed in the order of the first
// scale's degrees, and the names are note letters, while the label gives the degree in both
// scales.
TEST_F(ChordSuggestions, PivotChordsOfCAndGMajor)
{
    const Scale gMajor = MajorOn(7);
    TList<BorrowedChordInfo*> list;
    GetPivotChords(&cMajor, &gMajor, list);
    const std::vector<Entry> entries = Drain(list);
    EXPECT_EQ(Names(entries), (std::vector<std::string>{"C", "Em", "G", "Am"}));
    std::vector<std::string> labels;
    for (const Entry& e : entries)
        labels.push_back(e.label);
    EXPECT_EQ(labels,
              (std::vector<std::string>{"I \u25B8 IV", "IIIm \u25B8 VIm", "V \u25B8 I", "VIm \u25B8 IIm"}));
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries[0].description, "I in " + std::string(cMajor.GetName().View()) + "\u25B8 IV in " +
                                          std::string(gMajor.GetName().View()));
}

// Groups follow the number of notes shared with the given chord. C and Em share two, C and D#
// share only G, and C and D#m share none, which gives diatonic, chromatic and doubly chromatic. In
// the label, +m3 and -M3 are the root movement: 3 semitones up or 4 down.
TEST_F(ChordSuggestions, MediantsByCommonTones)
{
    const std::vector<Entry> entries = Run(GetMediantChords, "C", &cMajor);
    std::vector<std::string> letters, labels;
    for (const Entry& e : entries)
    {
        letters.push_back(Letters(e.name, cMajor));
        labels.push_back(e.label);
        EXPECT_EQ(e.label, e.description);
    }
    EXPECT_EQ(letters, (std::vector<std::string>{"Em", "Am", "D#", "E", "G#", "A", "D#m", "G#m"}));
    EXPECT_EQ(labels,
              (std::vector<std::string>{"Diatonic +M3", "Diatonic -m3", "Chromatic +m3", "Chromatic +M3",
                                        "Chromatic -M3", "Chromatic -m3", "Dbl.Chr. +m3", "Dbl.Chr. -M3"}));

    // From a minor chord the diatonic mediants are major: F lies 3 semitones above D and A# lies 4
    // below it. The doubly chromatic pair, F# and B, is major too.
    const std::vector<Entry> dm = Run(GetMediantChords, "Dm", &cMajor);
    EXPECT_EQ(Names(dm),
              (std::vector<std::string>{"IV", "#VI", "IVm", "#IVm", "#VIm", "VIIm", "#IV", "VII"}));

    // A diminished or augmented triad and a bare fifth are neither major nor minor, so there is no
    // mediant to derive.
    for (const char* chord : {"Bdim", "Caug", "C5"})
        EXPECT_TRUE(Run(GetMediantChords, chord, &cMajor).empty()) << chord;
}

// The secondary dominant lies 7 semitones above the target: Dm has root 2, and 2 + 7 = 9 is A, or
// VI. The diminished chords sit one semitone below the target, so Dm gets #I. In this table they
// appear for minor and diminished targets only. A seventh in the target carries over to the
// dominant, VI7 for Dm7, but leaves the diminished pair as it is. C gets nothing, because its
// dominant G is already in the scale.
TEST_F(ChordSuggestions, PassingChordsLeadFromAMajorDominant)
{
    const std::vector<Expected> cases = {
        // A secondary dominant is major: Dm is approached from A, not from A minor.
        {"Dm", {"VI", "#Idim", "#Idim7"}, {"(Sec. Dominant)", "(Chromatic)", "(Chromatic)"}},
        {"Dm7", {"VI7", "#Idim", "#Idim7"}, {"(Sec. Dominant)", "(Chromatic)", "(Chromatic)"}},
        {"Am", {"III", "#Vdim", "#Vdim7"}, {"(Sec. Dominant)", "(Chromatic)", "(Chromatic)"}},
        {"G", {"II"}, {"(Sec. Dominant)"}},
        {"Bdim", {"#VIdim", "#VIdim7"}, {"(Chromatic)", "(Chromatic)"}},
        {"C", {}, {}},
        {"Cmaj7", {}, {}},
    };
    for (const Expected& c : cases)
    {
        const std::vector<Entry> entries = Run(GetPassingChords, c.chord, &cMajor);
        EXPECT_EQ(Names(entries), c.names) << c.chord;
        std::vector<std::string> labels;
        for (const Entry& e : entries)
            labels.push_back(e.label);
        EXPECT_EQ(labels, c.labels) << c.chord;
    }
    EXPECT_EQ(Letters("VI", cMajor), "A");
    EXPECT_EQ(Letters("VI7", cMajor), "A7");
    EXPECT_EQ(Letters("#Idim7", cMajor), "C#dim7");
    const std::vector<Entry> dm = Run(GetPassingChords, "Dm", &cMajor);
    // Fatal on purpose: the lines below index three entries.
    ASSERT_EQ(dm.size(), 3u);
    EXPECT_EQ(dm[0].description, "Secondary Dominant");
    EXPECT_EQ(dm[1].description, "Chromatic Passing Chord (Diminished)");
    EXPECT_EQ(dm[2].description, "Chromatic Passing Chord (Diminished 7th)");
}

// Changing the source text after construction must not show in the entry, and null texts become
// empty strings.
TEST(BorrowedChordInfo, CopiesItsTexts)
{
    std::string text = "IVm";
    const BorrowedChordInfo info(text.data(), 0.5f, "(Aeolian)", nullptr);
    text[0] = 'X';
    EXPECT_EQ(info.name, "IVm");
    EXPECT_EQ(info.description, "");
    EXPECT_EQ(BorrowedChordInfo(nullptr, 1.0f, "", "").name, "");
}

// ---- the facts of the tables above, checked once more by an outside implementation (tonal on Node.js)

std::string Quoted(const std::string& text)
{
    // Adds quotes but no escapes, so the text must not contain a quote or a backslash.
    return "\"" + text + "\"";
}

// {"name": "Em", "pcs": [4, 7, 11]} for a chord text read in the scale.
std::string ChordFact(const std::string& text, const Scale& scale)
{
    BasicChord chord;
    chord.SetFromName(text.c_str());
    // A degree name has to become a semitone root before the intervals are added. VI in C major
    // ends on 9, and a major triad then gives 9, 13, 16, folded to 9, 1, 4.
    chord.ResolveScaleDegree(&scale, false);
    std::string pcs;
    for (int16_t interval : chord.intervals)
        pcs += (pcs.empty() ? "" : ",") + std::to_string(PitchClassOf(chord.root + interval));
    return "{\"name\":" + Quoted(std::string(chord.GetDisplayNamePlain(0, &scale, true, false).View())) +
           ",\"pcs\":[" + pcs + "]}";
}

// Lists the notes from the root upwards without sorting, so G major gives 7, 9, 11, 0, 2, 4, 6.
std::string ScaleFact(const Scale& scale)
{
    std::string pcs;
    for (int16_t interval : scale.intervals)
        pcs += (pcs.empty() ? "" : ",") + std::to_string(PitchClassOf(scale.root + interval));
    return "[" + pcs + "]";
}

// Extends the fixture with a JSON text that grows by one object per call. AddCase goes through
// Run, so the check that the input chord is unchanged applies here too.
class ChordSuggestionFacts : public ChordSuggestions
{
protected:
    // One case: a builder's entries for a chord, with the label's first word as class.
    template <typename Builder>
    void AddCase(const char* kind, Builder builder, const char* chordText, const Scale& scale,
                 const char* scaleName)
    {
        std::string results;
        for (const Entry& e : Run(builder, chordText, &scale))
        {
            std::string fact = ChordFact(e.name, scale);
            // Puts the whole label just before the closing brace, so the object made by ChordFact
            // gains a third field and stays valid JSON.
            fact.insert(fact.size() - 1, ",\"label\":" + Quoted(e.label));
            results += (results.empty() ? "" : ",") + fact;
        }
        AddRaw("{\"kind\":" + Quoted(kind) + ",\"scale\":" + Quoted(scaleName) +
               ",\"scalePcs\":" + ScaleFact(scale) + ",\"chord\":" + ChordFact(chordText, scale) +
               ",\"results\":[" + results + "]}");
    }
    // Separates objects with commas but writes no array brackets; those are added when the text
    // goes to the file.
    void AddRaw(const std::string& json) { cases += (cases.empty() ? "" : ",\n") + json; }

    std::string cases;
};

// Collects the results of the builders, writes them to a temporary file and passes it to the Node
// script with the path of the tonal package. Without Node or tonal, the test skips on a
// developer's machine and fails when CI is set.
TEST_F(ChordSuggestionFacts, AgreeWithAnOutsideImplementation)
{
    const std::filesystem::path source = SourceTree();
    const std::filesystem::path script = source / "tests" / "theory" / "check_theory_facts.mjs";
    const std::filesystem::path tonal = source / ".deps" / "node" / "node_modules" / "tonal";
    if (!TonalAvailable(tonal))
    {
        // The bootstrap installs both, so in CI a missing one is a fault, not a reason to skip.
        if (std::getenv("CI") != nullptr) FAIL() << "node or the tonal package is missing at " << tonal;
        GTEST_SKIP() << "node or the tonal package is not installed";
    }

    const Scale cMinor("Minor", 0, nullptr);
    for (const char* chord : {"C", "G", "Cmaj7", "C6", "Am7", "Cdim7", "G7"})
        AddCase("substitutions", GetSubstitutedChords, chord, cMajor, "C major");
    AddCase("borrowed", GetBorrowedChords, "F", cMajor, "C major");
    AddCase("borrowed", GetBorrowedChords, "Cm", cMinor, "C minor");
    for (const char* chord : {"C", "Dm", "Am", "G7"})
        AddCase("mediants", GetMediantChords, chord, cMajor, "C major");
    // C and Cmaj7 are left out, since they have no passing chords and would only produce empty
    // result lists.
    for (const char* chord : {"Dm", "Dm7", "Am", "G", "Bdim"})
        AddCase("passing", GetPassingChords, chord, cMajor, "C major");

    const Scale gMajor = MajorOn(7);
    TList<BorrowedChordInfo*> list;
    GetPivotChords(&cMajor, &gMajor, list);
    std::string pivots;
    // Pivot facts carry no label. Both scales go into the object, so membership can be tested
    // against either of them.
    for (const Entry& e : Drain(list))
        pivots += (pivots.empty() ? "" : ",") + ChordFact(e.name, cMajor);
    AddRaw("{\"kind\":\"pivots\",\"scale\":\"C major\",\"scalePcs\":" + ScaleFact(cMajor) +
           ",\"other\":\"G major\",\"otherPcs\":" + ScaleFact(gMajor) + ",\"results\":[" + pivots + "]}");

    // The process id keeps test processes that run at the same time from overwriting each other's
    // file.
    const std::filesystem::path facts =
        std::filesystem::temp_directory_path() / ("vq_theory_facts_" + std::to_string(::getpid()) + ".json");
    {
        // The stream lives in its own block, so it is flushed and closed before Node opens the
        // file.
        std::ofstream out(facts);
        out << "[\n" << cases << "\n]\n";
    }
    const std::string command = "node " + script.string() + " " + facts.string() + " " + tonal.string();
    const int status = std::system(command.c_str());
    // Removed before the status is checked, so the file goes away whether the script agrees or
    // not.
    std::filesystem::remove(facts);
    EXPECT_EQ(status, 0) << command;
}

} // namespace
} // namespace chord_substitutions_test
