#include "generate/variations/EchoVariation.h"
#include "tests/fileio/MidoSupport.h"
#include "tests/generate/variations/PhraseVariationFixture.h"
#include "tests/model/song/TrackTestSupport.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

namespace echo_variation_test
{

namespace
{
using namespace phrase_variation_fixture;
namespace ep = midi_echo_param;

struct Echo
{
    int32_t start;
    int32_t length;
    int pitch;
    float gain;
};

void ExpectEchoes(const PhraseNoteList& list, const std::vector<Echo>& expected)
{
    ASSERT_EQ(list.CountEvents(), static_cast<int>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE(i);
        const Event& e = list.EventAt(static_cast<int>(i));
        EXPECT_EQ(e.start, expected[i].start);
        EXPECT_EQ(e.length, expected[i].length);
        EXPECT_EQ(e.note_rendered, expected[i].pitch);
        EXPECT_NEAR(e.expr, expected[i].gain, 1e-5);
    }
}

// delay menu, slider delay, repetitions, decay, swing
std::unique_ptr<PhraseController> Echoes(std::vector<float> values)
{
    return Variation("MIDI Echo", values);
}

TEST(EchoVariationTest, InitialValuesOnAQuarterNote)
{
    auto instance = InstanceOf({Absolute(0, 256, 60)});
    auto context = TwoBarContext();
    Echoes({})->Run(instance.get(), *context);
    // An eighth delay, four repetitions, 90 % each time; all but the last echo cut to the delay.
    ExpectEchoes(instance->rendered_notes, {{0, 128, 60, 1.0f},
                                            {128, 128, 60, 0.9f},
                                            {256, 128, 60, 0.81f},
                                            {384, 128, 60, 0.729f},
                                            {512, 256, 60, 0.6561f}});
    EXPECT_EQ(instance->rendered_notes.length, 1024);
}

TEST(EchoVariationTest, DelaysFromTheMenuAndTheSlider)
{
    struct Case
    {
        float menu;
        float slider;
        int32_t delay;
    };
    const Case cases[] = {
        {0, 0, 512},
        {1, 0, 384},
        {2, 0, 256},
        {3, 0, 192},
        {4, 0, 170},
        {5, 0, 128},
        {6, 0, 85},
        {7, 0, 64},
        {8, 0, 51},
        {9, 0, 42},
        {10, 0, 32},
        {11, 0, 16},
        // "Use Slider:" takes the slider's beats; on a phrase so does any entry beyond.
        {12, 0.75f, 192},
        {12, 2.0f, 512},
        {12, 0.1f, 25},
        {13, 1.5f, 384},
        {12.9f, 1.0f, 256},
    };
    auto context = TwoBarContext();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "menu " << c.menu << " slider " << c.slider);
        auto instance = InstanceOf({Absolute(0, 16, 60)});
        Echoes({c.menu, c.slider, 2, 50, 0})->Run(instance.get(), *context);
        ExpectEchoes(instance->rendered_notes,
                     {{0, 16, 60, 1.0f}, {c.delay, 16, 60, 0.5f}, {2 * c.delay, 16, 60, 0.25f}});
    }
}

TEST(EchoVariationTest, SwingDecayAndRepetitions)
{
    auto context = TwoBarContext();
    // Swing 50 with an eighth: the first and third echoes move by 64 ticks.
    auto swung = InstanceOf({Absolute(0, 64, 60)});
    Echoes({5, 0.5f, 4, 100, 50})->Run(swung.get(), *context);
    ExpectEchoes(swung->rendered_notes,
                 {{0, 64, 60, 1}, {192, 64, 60, 1}, {256, 64, 60, 1}, {448, 64, 60, 1}, {512, 64, 60, 1}});

    // Above 100 % the gains grow on a phrase.
    auto louder = InstanceOf({Absolute(0, 64, 60)});
    Echoes({5, 0.5f, 3, 150, 0})->Run(louder.get(), *context);
    ExpectEchoes(louder->rendered_notes,
                 {{0, 64, 60, 1}, {128, 64, 60, 1.5f}, {256, 64, 60, 2.25f}, {384, 64, 60, 3.375f}});

    // No repetitions: nothing changes, not even the note's length.
    auto none = InstanceOf({Absolute(0, 512, 60)});
    Echoes({5, 0.5f, 0, 90, 0})->Run(none.get(), *context);
    ExpectEchoes(none->rendered_notes, {{0, 512, 60, 1}});

    // The slider at "None" gives no delay: nothing to echo.
    auto undelayed = InstanceOf({Absolute(0, 64, 60)});
    Echoes({12, 0, 3, 90, 0})->Run(undelayed.get(), *context);
    ExpectEchoes(undelayed->rendered_notes, {{0, 64, 60, 1}});

    // Echoes past the phrase's end are kept.
    auto tail = InstanceOf({Absolute(896, 128, 60)});
    Echoes({2, 0.5f, 2, 100, 0})->Run(tail.get(), *context);
    ExpectEchoes(tail->rendered_notes, {{896, 128, 60, 1}, {1152, 128, 60, 1}, {1408, 128, 60, 1}});
}

TEST(EchoVariationTest, EchoesDoNotOverlapEqualNotes)
{
    auto context = TwoBarContext();
    // The first note's echo lands 16 ticks after the second note began: dropped. Other pitches do not count.
    auto dropped = InstanceOf({Absolute(0, 64, 60), Absolute(112, 512, 60), Absolute(128, 64, 62)});
    Echoes({5, 0.5f, 1, 100, 0})->Run(dropped.get(), *context);
    ExpectEchoes(dropped->rendered_notes,
                 {{0, 64, 60, 1}, {112, 128, 60, 1}, {128, 64, 62, 1}, {240, 512, 60, 1}, {256, 64, 62, 1}});

    // 64 ticks after: the sounding note is cut where the echo begins.
    auto cut = InstanceOf({Absolute(0, 64, 60), Absolute(64, 512, 60)});
    Echoes({5, 0.5f, 1, 100, 0})->Run(cut.get(), *context);
    ExpectEchoes(cut->rendered_notes, {{0, 64, 60, 1}, {64, 64, 60, 1}, {128, 64, 60, 1}, {192, 512, 60, 1}});

    // An echo ends where the next equal note begins.
    auto shortened = InstanceOf({Absolute(0, 256, 60), Absolute(384, 128, 60)});
    Echoes({2, 0.5f, 1, 100, 0})->Run(shortened.get(), *context);
    ExpectEchoes(shortened->rendered_notes,
                 {{0, 256, 60, 1}, {256, 128, 60, 1}, {384, 128, 60, 1}, {640, 128, 60, 1}});
}

TEST(EchoVariationTest, OnATrackTheGainsStopAtOneAndThePhraseGrows)
{
    auto context = TwoBarContext();
    auto first = InstanceOf({Absolute(0, 64, 60), Absolute(512, 64, 64)}, 0);
    auto second = InstanceOf({Absolute(0, 64, 67)}, 1024);
    auto outside = InstanceOf({Absolute(0, 64, 69)}, 4096);
    first->rendered_notes.EventAt(1).expr = 0.5f;
    // The window starts after the first phrase's first note and ends before the last phrase.
    RangeOf range({first.get(), second.get(), outside.get()}, 256, 4096);
    Echoes({5, 0.5f, 3, 150, 0})->Run(range.range, *context);
    ExpectEchoes(
        first->rendered_notes,
        {{0, 64, 60, 1}, {512, 64, 64, 0.5f}, {640, 64, 64, 0.75f}, {768, 64, 64, 1}, {896, 64, 64, 1}});
    ExpectEchoes(second->rendered_notes,
                 {{0, 64, 67, 1}, {128, 64, 67, 1}, {256, 64, 67, 1}, {384, 64, 67, 1}});
    ExpectEchoes(outside->rendered_notes, {{0, 64, 69, 1}});
    EXPECT_EQ(first->rendered_notes.length, 1024 + 3 * 128);
    EXPECT_EQ(second->rendered_notes.length, 1024 + 3 * 128);

    // On a track the slider is read at each note; the entry after it gives no delay, which leaves the
    // notes as they are.
    auto slid = InstanceOf({Absolute(0, 64, 60)}, 0);
    RangeOf slidRange({slid.get()});
    Echoes({12, 0.25f, 1, 100, 0})->Run(slidRange.range, *context);
    ExpectEchoes(slid->rendered_notes, {{0, 64, 60, 1}, {64, 64, 60, 1}});
    auto still = InstanceOf({Absolute(0, 64, 60)}, 0);
    RangeOf stillRange({still.get()});
    Echoes({13, 0.25f, 2, 100, 0})->Run(stillRange.range, *context);
    ExpectEchoes(still->rendered_notes, {{0, 64, 60, 1}});
    EXPECT_EQ(still->rendered_notes.length, 1024);
}

TEST(EchoVariationTest, EchoesStopAtTheStoredListLimit)
{
    // 70,000 sixteenths on twelve pitches, each echoed 16 times (a stored 10^9 is held at the slider's 16):
    // more echoes than a stored list may hold.
    auto context = TwoBarContext();
    constexpr int kNotes = 70'000;
    auto instance = std::make_unique<PhraseInstance>();
    instance->rendered_notes.Clear(kNotes * 64);
    instance->rendered_notes.events.SetCapacity(kNotes);
    for (int i = 0; i < kNotes; ++i)
        instance->rendered_notes.AddEvent(Absolute(i * 64, 16, 60 + i % 12));
    Echoes({11, 0, 1.0e9f, 100, 0})->Run(instance.get(), *context);
    const PhraseNoteList& notes = instance->rendered_notes;
    EXPECT_EQ(notes.CountEvents(), PhraseNoteList::kMaxStoredEvents);
    for (int i = 1; i < notes.CountEvents(); ++i)
        ASSERT_LE(notes.EventAt(i - 1).start, notes.EventAt(i).start);

    auto one = InstanceOf({Absolute(0, 16, 60)});
    Echoes({11, 0, 1.0e9f, 100, 0})->Run(one.get(), *context);
    EXPECT_EQ(one->rendered_notes.CountEvents(), 17);

    // Values no control offers, and not-a-number, run without harm.
    for (const std::vector<float>& values :
         std::vector<std::vector<float>>{{-5, -3, 4, 90, 0},
                                         {NAN, NAN, NAN, NAN, NAN},
                                         {12, 1.0e30f, 2, 1.0e30f, 1.0e30f},
                                         {1e9f, 0, 2, 90, -500}})
    {
        auto phrase = InstanceOf({Absolute(0, 256, 60), Absolute(256, 256, 64)});
        Echoes(values)->Run(phrase.get(), *context);
        for (int i = 1; i < phrase->rendered_notes.CountEvents(); ++i)
            EXPECT_LE(phrase->rendered_notes.EventAt(i - 1).start, phrase->rendered_notes.EventAt(i).start);
    }
}

// Echoes among many equal notes against the rule written out plainly: each echo in turn, an equal note that
// sounds at its start is cut there (or the echo dropped when that note began less than 32 ticks before), and
// the echo ends where the next equal note after its start begins. Hundreds of notes on three pitches, with
// starts on both sides of zero and past 65,536 ticks, so that every byte of the order of notes counts.
TEST(EchoVariationTest, EchoesAmongManyEqualNotesFollowTheOverlapRule)
{
    struct Plain
    {
        int64_t start;
        int64_t length;
        int pitch;
    };
    uint64_t noise = 0x2545F4914F6CDD1Dull;
    const auto below = [&noise](int n)
    {
        noise = noise * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<int>((noise >> 33) % static_cast<uint64_t>(n));
    };
    for (const int spread : {300, 4'000, 200'000})
    {
        SCOPED_TRACE(spread);
        PhraseNoteList list(PhraseNoteList::kEmpty);
        std::vector<Plain> notes;
        std::vector<Plain> echoes;
        for (int i = 0; i < 120; ++i)
        {
            const Plain note{below(spread) - spread / 8, 1 + below(600), 60 + below(3)};
            notes.push_back(note);
        }
        std::stable_sort(notes.begin(), notes.end(),
                         [](const Plain& a, const Plain& b) { return a.start < b.start; });
        for (int i = 0; i < 240; ++i)
            echoes.push_back(
                {notes[static_cast<size_t>(i / 2)].start + 16 + below(900), 1 + below(700), 60 + below(3)});
        for (const Plain& n : notes)
            list.AddEvent(Absolute(static_cast<int32_t>(n.start), static_cast<int32_t>(n.length), n.pitch));
        for (const Plain& e : echoes)
            list.AddEvent(Absolute(static_cast<int32_t>(e.start), static_cast<int32_t>(e.length), e.pitch));
        InsertEchoesWithoutOverlap(list, static_cast<int>(notes.size()));

        for (Plain e : echoes)
        {
            Plain* cover = nullptr;
            int64_t later = INT64_MAX;
            for (Plain& x : notes)
            {
                if (x.pitch != e.pitch) continue;
                if (x.start <= e.start && e.start < x.start + x.length &&
                    (cover == nullptr || x.start < cover->start))
                    cover = &x;
                if (e.start < x.start && x.start < e.start + e.length) later = std::min(later, x.start);
            }
            if (cover != nullptr)
            {
                if (e.start - cover->start < 32) continue;
                cover->length = e.start - cover->start;
            }
            if (later != INT64_MAX) e.length = later - e.start;
            notes.push_back(e);
        }
        const auto order = [](const Plain& a, const Plain& b)
        { return std::tie(a.start, a.pitch, a.length) < std::tie(b.start, b.pitch, b.length); };
        std::sort(notes.begin(), notes.end(), order);
        std::vector<Plain> made;
        for (const Event& e : list.events)
            made.push_back({e.start, e.length, e.note_rendered});
        std::sort(made.begin(), made.end(), order);
        ASSERT_EQ(made.size(), notes.size());
        for (size_t i = 0; i < made.size(); ++i)
        {
            SCOPED_TRACE(i);
            EXPECT_EQ(made[i].start, notes[i].start);
            EXPECT_EQ(made[i].length, notes[i].length);
            EXPECT_EQ(made[i].pitch, notes[i].pitch);
        }
    }
}

// The echoed phrase written by the program's MIDI exporter and read back by python3-mido, against a reference
// that computes the echoes from the input notes (pitches apart, so no echo meets an equal note).
TEST(EchoVariationTest, EchoedPhrasesAsMIDIFilesMatchAReference)
{
    REQUIRE_MIDO_FOR_EXPORT();
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    const std::string reference = scratch.Path() + "/reference.py";
    std::ofstream(reference) << R"(import sys
MENU = [512, 384, 256, 192, 170, 128, 85, 64, 51, 42, 32, 16]
menu, slider, reps, swing = int(sys.argv[1]), float(sys.argv[2]), int(sys.argv[3]), float(sys.argv[4])
notes = [list(int(v) for v in a.split(',')) for a in sys.argv[5:]]
D = MENU[menu] if menu < 12 else int(slider * 256)
w = int(D * 0.01 * swing)
echoes = []
for note in notes:
    s, n, p = note
    for k in range(reps):
        length = min(n, D) if k + 1 < reps else n
        echoes.append([s + (k + 1) * D + (w if k % 2 == 0 else 0), length, p])
    if reps > 0: note[1] = min(n, D)
# Each echo in turn: an equal note sounding at its start is cut there (or the echo dropped when that note
# began less than 32 ticks before), and the echo ends where the next equal note begins.
for e in echoes:
    same = [x for x in notes if x[2] == e[2]]
    cover = sorted((x for x in same if x[0] <= e[0] < x[0] + x[1]), key=lambda x: x[0])
    if cover:
        if e[0] - cover[0][0] < 32: continue
        cover[0][1] = e[0] - cover[0][0]
    later = [x[0] for x in same if e[0] < x[0] < e[0] + e[1]]
    if later: e[1] = min(later) - e[0]
    notes.append(e)
for s, p, n in sorted(((s * 3) >> 3, p, (((s + n) * 3) >> 3) - ((s * 3) >> 3)) for s, n, p in notes):
    print('note', s, n, p, 127, 0)
)";
    struct Case
    {
        float menu, slider, reps, swing;
    };
    const std::vector<std::array<int, 3>> input{{0, 256, 60}, {256, 96, 64}, {512, 512, 67}, {1024, 64, 72}};
    for (const Case c : {Case{5, 0, 4, 0}, Case{2, 0, 3, 30}, Case{12, 0.625f, 2, 0}, Case{12, 1.5f, 3, 50}})
    {
        SCOPED_TRACE(::testing::Message() << "menu " << c.menu << " slider " << c.slider);
        PhraseDef def;
        def.name = "Echo";
        def.length = 4096;
        def.notes.Clear(4096);
        std::string arguments;
        for (const auto& [start, length, pitch] : input)
        {
            Event e = Absolute(start, length, pitch);
            e.level = Event::kStrongAccent;
            def.notes.AddEvent(e);
            arguments +=
                " " + std::to_string(start) + "," + std::to_string(length) + "," + std::to_string(pitch);
        }
        PhraseInstance phrase(&def);
        phrase.Regenerate(nullptr);
        auto context = TwoBarContext();
        Echoes({c.menu, c.slider, c.reps, 100, c.swing})->Run(&phrase, *context);
        phrase.definition.notes = phrase.rendered_notes;
        BasicChord chord("tmp");
        Scale scale;
        scale.SetMajor();
        const std::string path = scratch.Path() + "/echo.mid";
        ASSERT_EQ(phrase.ExportMIDIFile(path.c_str(), &chord, &scale, 120.0f), 0);

        std::vector<std::string> notes;
        for (const std::string& line : mido_support::Dump(path, scratch.Path()))
            if (line.rfind("note ", 0) == 0) notes.push_back(line);
        char head[128];
        std::snprintf(head, sizeof head, " %d %g %d %g", static_cast<int>(c.menu),
                      static_cast<double>(c.slider), static_cast<int>(c.reps), static_cast<double>(c.swing));
        std::vector<std::string> expected;
        FILE* pipe = ::popen(("/usr/bin/python3 " + reference + head + arguments).c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        {
            std::string line(buffer);
            if (!line.empty() && line.back() == '\n') line.pop_back();
            expected.push_back(line);
        }
        ::pclose(pipe);
        ASSERT_EQ(expected.size(), input.size() * (static_cast<size_t>(c.reps) + 1));
        EXPECT_EQ(notes, expected);
    }
}

// In a track's processor chain the echoes reach the notes the track renders, and the phrase grows to hold
// the last echo's tail.
class EchoOnATrackTest : public TrackTest
{
};

TEST_F(EchoOnATrackTest, TheRenderedPhraseCarriesTheEchoes)
{
    BuildSong(4);
    Track* track = AddTrack();
    PhraseInstance* phrase = Put(track, "Plain", 1024, 1024);
    phrase->definition.notes.Clear(1024);
    phrase->definition.notes.AddEvent(Absolute(768, 256, 60));
    track->InsertProcessor(Echoes({2, 0.5f, 2, 50, 0}).release(), -1);
    track->MarkDirty(0, 4096, true);
    track->Regenerate();
    // On a track the echoes scale the loudness the note was rendered with (which the track's own expression
    // processing may already have set).
    ASSERT_GT(phrase->rendered_notes.CountEvents(), 0);
    const float own = phrase->rendered_notes.EventAt(0).expr;
    ExpectEchoes(phrase->rendered_notes,
                 {{768, 256, 60, own}, {1024, 256, 60, own * 0.5f}, {1280, 256, 60, own * 0.25f}});
    EXPECT_EQ(phrase->rendered_notes.length, 1024 + 2 * 256);
}
} // namespace
} // namespace echo_variation_test
