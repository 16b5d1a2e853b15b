#include "model/phrase/PhraseInstance.h"

#include "model/controller/PhraseController.h"
#include "model/controller/PhraseParameter.h"
#include "model/curves/MIDICCCurve.h"
#include "model/curves/MIDICCCurveList.h"
#include "model/song/Song.h"
#include "model/song/TimedEventList.h"
#include "model/song/Track.h"

#include <gtest/gtest.h>

#include <memory>
#include <tuple>
#include <vector>

namespace phrase_event_collection_test
{

namespace
{
using CollectionEvent = std::tuple<int32_t, int, int, int, int32_t>; // tick, status, data1, data2, length

std::vector<CollectionEvent> CollectionEvents(const TimedEventList& list)
{
    std::vector<CollectionEvent> events;
    for (const TimedEvent& e : list.events)
        events.emplace_back(e.tick, e.status, e.data1, e.data2, e.length);
    return events;
}

PhraseNoteEvent& AddNote(PhraseInstance& instance, int32_t start, int32_t length, int16_t pitch,
                         float expr = 1.0f)
{
    PhraseNoteEvent& note = instance.rendered_notes.AddEvent();
    note.start = start;
    note.length = length;
    note.note_rendered = pitch;
    note.expr = expr;
    return note;
}

std::vector<CollectionEvent> Collect(PhraseInstance& instance, int from, int to)
{
    TimedEventList list;
    instance.CollectMIDIEvents(from, to, &list);
    return CollectionEvents(list);
}

TEST(PhraseEventCollection, WindowsCutNotesIntoTheirOnsAndOffs)
{
    PhraseInstance instance;
    instance.start = 1000;
    AddNote(instance, 0, 100, 60);     // 1000..1100
    AddNote(instance, 50, 300, 64);    // 1050..1350
    AddNote(instance, 200, 50, -1000); // silent
    AddNote(instance, 400, 10, 67);    // 1400..1410

    // Starts inside, ends after: the note-on only, with its length.
    EXPECT_EQ(Collect(instance, 1000, 1050), (std::vector<CollectionEvent>{{1000, 0x90, 60, 127, 100}}));
    // Starts before, ends inside: the note-off only. A note-off goes before events of its own tick.
    EXPECT_EQ(Collect(instance, 1050, 1200),
              (std::vector<CollectionEvent>{{1050, 0x90, 64, 127, 300}, {1100, 0x80, 60, 127, 0}}));
    // A window of one tick gets note-offs but no note-ons.
    EXPECT_EQ(Collect(instance, 1350, 1351), (std::vector<CollectionEvent>{{1350, 0x80, 64, 127, 0}}));
    EXPECT_EQ(Collect(instance, 1400, 1401), (std::vector<CollectionEvent>{}));
    // A note-off at the window's end belongs to the next window.
    EXPECT_EQ(Collect(instance, 1400, 1410), (std::vector<CollectionEvent>{{1400, 0x90, 67, 127, 10}}));
    EXPECT_EQ(Collect(instance, 1410, 1500), (std::vector<CollectionEvent>{{1410, 0x80, 67, 127, 0}}));

    instance.muted = 1;
    EXPECT_TRUE(Collect(instance, 0, 5000).empty());
}

// Notes of one pitch that start together keep their note-ons and lengths, and release the key together when
// the longest ends: the shorter one's note-off would make an instrument cut the longer one off.
TEST(PhraseEventCollection, NotesOfOnePitchOnOneTickReleaseTheirKeyTogether)
{
    PhraseInstance instance;
    instance.start = 0;
    AddNote(instance, 0, 400, 60, 0.5f); // listed first, ends last
    AddNote(instance, 0, 100, 60, 0.25f);
    AddNote(instance, 0, 100, 64);     // another pitch of the chord ends on its own
    AddNote(instance, 0, 0, 67, 0.0f); // silent (no velocity): it holds nothing
    AddNote(instance, 0, 600, 67, 0.0f);
    AddNote(instance, 0, 50, 67);
    AddNote(instance, 800, 50, 60);

    // The shorter note-off follows the longer one, shortest first; 67 sounds once and ends on its own.
    EXPECT_EQ(Collect(instance, 0, 1000), (std::vector<CollectionEvent>{{0, 0x90, 60, 63, 400},
                                                                        {0, 0x90, 60, 31, 100},
                                                                        {0, 0x90, 64, 127, 100},
                                                                        {0, 0x90, 67, 127, 50},
                                                                        {50, 0x80, 67, 127, 0},
                                                                        {100, 0x80, 64, 127, 0},
                                                                        {400, 0x80, 60, 31, 0},
                                                                        {400, 0x80, 60, 63, 0},
                                                                        {800, 0x90, 60, 127, 50},
                                                                        {850, 0x80, 60, 127, 0}}));
    // Window by window: nothing where the shorter one ends, both where the longer one does.
    EXPECT_EQ(Collect(instance, 90, 200), (std::vector<CollectionEvent>{{100, 0x80, 64, 127, 0}}));
    EXPECT_EQ(Collect(instance, 300, 500),
              (std::vector<CollectionEvent>{{400, 0x80, 60, 31, 0}, {400, 0x80, 60, 63, 0}}));

    // The same note twice: two note-ons and two note-offs, so an instrument's key count comes back to zero.
    PhraseInstance twice;
    twice.start = 0;
    AddNote(twice, 0, 200, 62, 0.5f);
    AddNote(twice, 0, 200, 62);
    EXPECT_EQ(Collect(twice, 0, 1000), (std::vector<CollectionEvent>{{0, 0x90, 62, 63, 200},
                                                                     {0, 0x90, 62, 127, 200},
                                                                     {200, 0x80, 62, 127, 0},
                                                                     {200, 0x80, 62, 63, 0}}));
}

TEST(PhraseEventCollection, SuccessiveWindowsGiveTheEventsOfOneWindow)
{
    PhraseInstance instance;
    instance.start = 96;
    for (int i = 0; i < 40; ++i)
        AddNote(instance, i * 37, 20 + (i * 53) % 300, static_cast<int16_t>(40 + i), 0.3f + 0.01f * i);
    // Curves of the phrase and of a note, with points on block boundaries.
    instance.definition.curves = std::make_unique<MIDICCCurveList>();
    MIDICCCurve* curve = instance.definition.curves->AddCurve(64, 0);
    curve->SetDensity(128);
    for (int tick : {0, 100, 200, 1000, 1900})
        curve->AddPoint(tick, tick % 200 == 0 ? 1.0f : 0.0f);
    PhraseNoteEvent& bent = instance.rendered_notes.EventAt(3);
    bent.curves = std::make_unique<MIDICCCurveList>();
    MIDICCCurve* bend = bent.curves->AddCurve(midicc::kPitchBend, 0);
    bend->SetDensity(128);
    bend->AddPoint(0, 0.5f);
    bend->AddPoint(64, 1.0f);
    // From tick 1 on: a window starting at 0 sends every curve's current value, and a note's curves only
    // render once the walk reaches the note, so only later windows compare one to one.
    const std::vector<CollectionEvent> whole = Collect(instance, 1, 4000);
    for (int width : {2, 3, 7, 64, 100, 1000})
    {
        std::vector<CollectionEvent> pieces;
        for (int from = 1; from < 4000; from += width)
        {
            const auto part = Collect(instance, from, std::min(from + width, 4000));
            pieces.insert(pieces.end(), part.begin(), part.end());
        }
        EXPECT_EQ(pieces, whole) << "window " << width;
    }
}

TEST(PhraseEventCollection, VelocityComesFromTheExpression)
{
    PhraseInstance instance;
    AddNote(instance, 0, 100, 60, 1.0f);
    PhraseNoteEvent& quiet = AddNote(instance, 200, 100, 62, 0.004f);
    quiet.curves = std::make_unique<MIDICCCurveList>();
    quiet.curves->AddCurve(1, 0)->AddPoint(0, 1.0f);
    AddNote(instance, 400, 100, 64, 3.0f); // above 1.0 plays at full velocity, never wraps

    EXPECT_EQ(Collect(instance, 0, 50), (std::vector<CollectionEvent>{{0, 0x90, 60, 127, 100}}));
    // No note messages for velocity 0, but its curves still render.
    EXPECT_EQ(Collect(instance, 200, 250),
              (std::vector<CollectionEvent>{{200, 0xB0, 1, 127, 0}, {200, 0xB0, 33, 127, 0}}));
    EXPECT_EQ(Collect(instance, 400, 450), (std::vector<CollectionEvent>{{400, 0x90, 64, 127, 100}}));
}

TEST(PhraseEventCollection, ArticulationsPrecedeTheirNote)
{
    PhraseInstance instance;
    // Key switch 24 at velocity 90, then controller 32 = 5.
    instance.phrase_articulation = (24 << 24) | (90 << 16) | (32 << 8) | 5;
    AddNote(instance, 0, 100, 60);
    AddNote(instance, 100, 100, 62).articulation =
        static_cast<int32_t>(0xFF000000u | (1 << 8) | 64); // CC only

    TimedEventList list;
    instance.CollectMIDIEvents(0, 150, &list);
    EXPECT_EQ(CollectionEvents(list), (std::vector<CollectionEvent>{{0, 0x90, 24, 90, 32},
                                                                    {0, 0xB0, 32, 5, 0},
                                                                    {0, 0x90, 60, 127, 100},
                                                                    {32, 0x80, 24, 0, 0},
                                                                    {100, 0x80, 60, 127, 0},
                                                                    {100, 0xB0, 1, 64, 0},
                                                                    {100, 0x90, 62, 127, 100}}));

    // The phrase articulation goes only with the first note, and only when its note-on is in the window.
    EXPECT_EQ(Collect(instance, 50, 150).front(), (CollectionEvent{100, 0x80, 60, 127, 0}));
    for (const CollectionEvent& e : Collect(instance, 50, 150))
        EXPECT_NE(std::get<2>(e), 24);
}

TEST(PhraseEventCollection, EventsCarryTheTrackAndTheNotesClassification)
{
    Song song;
    Track* track = new Track(0, 7, nullptr, &song, false);
    PhraseInstance instance;
    instance.track = track;
    PhraseNoteEvent& note = AddNote(instance, 0, 10, 60);
    note.note_class = 2;
    note.class_index = 3;
    note.label_number = 5;
    note.label_accidental = -1;
    TimedEventList list;
    instance.CollectMIDIEvents(0, 100, &list);
    ASSERT_EQ(list.CountEvents(), 2);
    for (const TimedEvent& e : list.events)
    {
        EXPECT_EQ(e.source, 7);
        EXPECT_EQ(static_cast<uint32_t>(e.extra), 0xFF050302u);
    }
    delete track;
}

struct PhraseEventCollectionLive : ::testing::Test
{
    PhraseEventCollectionLive()
    {
        song.liveKey = 60;
        song.liveKeyVelocity = 100;
        song.liveSectionStart = 0;
        song.liveSectionLength = 1024;
        track = new Track(0, 3, nullptr, &song, false);
        instance.track = track;
    }
    ~PhraseEventCollectionLive() override { delete track; }

    Song song;
    Track* track = nullptr;
    PhraseInstance instance;
};

TEST_F(PhraseEventCollectionLive, DoubleTempoPlaysTheSectionTwiceAtHalfLength)
{
    track->playbackTempo = 2;
    AddNote(instance, 0, 512, 60);
    std::vector<CollectionEvent> notes;
    for (const CollectionEvent& e : Collect(instance, 0, 1024))
        if (std::get<1>(e) == 0x90) notes.push_back(e);
    EXPECT_EQ(notes, (std::vector<CollectionEvent>{{0, 0x90, 60, 127, 256}, {512, 0x90, 60, 127, 256}}));
}

TEST_F(PhraseEventCollectionLive, TimingOffsetWrapsTheEndOfTheSectionToItsStart)
{
    track->timingOffset = 1;         // +1/8: 128 ticks
    AddNote(instance, 512, 512, 60); // ends exactly at the section's end
    EXPECT_EQ(Collect(instance, 0, 1024),
              (std::vector<CollectionEvent>{
                  {0, 0x90, 60, 127, 128}, {128, 0x80, 60, 127, 0}, {640, 0x90, 60, 127, 384}}));
    // The rendered notes themselves stay as they were.
    EXPECT_EQ(instance.rendered_notes.EventAt(0).start, 512);
    EXPECT_EQ(instance.rendered_notes.EventAt(0).length, 512);
}

TEST_F(PhraseEventCollectionLive, HalfTempoStretchesAndSilencesWhatLeavesTheSection)
{
    track->playbackTempo = -2;
    AddNote(instance, 0, 100, 60);
    AddNote(instance, 400, 100, 62);
    AddNote(instance, 600, 100, 64); // stretched to 1200: outside the section
    std::vector<CollectionEvent> notes;
    for (const CollectionEvent& e : Collect(instance, 0, 2048))
        if (std::get<1>(e) == 0x90) notes.push_back(e);
    EXPECT_EQ(notes, (std::vector<CollectionEvent>{{0, 0x90, 60, 127, 200}, {800, 0x90, 62, 127, 200}}));
}

TEST_F(PhraseEventCollectionLive, VelocityModes)
{
    AddNote(instance, 0, 10, 60, 0.5f); // 63
    const std::pair<uint8_t, int> cases[] = {{0, 63}, {1, 100}, {2, 81}};
    for (const auto& [mode, velocity] : cases)
    {
        track->velocitySource = mode;
        EXPECT_EQ(std::get<3>(Collect(instance, 0, 5).at(0)), velocity) << int(mode);
    }
    // Without a held key the pattern plays as written.
    song.liveKey = 255;
    track->velocitySource = 1;
    EXPECT_EQ(std::get<3>(Collect(instance, 0, 5).at(0)), 63);
}

TEST(PhraseEventCollection, AccentVelocities)
{
    PhraseInstance loose;
    const std::pair<uint8_t, uint8_t> noTrack[] = {{90, 90},   {0, 0},    {255, 127},
                                                   {254, 100}, {253, 76}, {200, 100}};
    for (const auto& [level, velocity] : noTrack)
        EXPECT_EQ(loose.GetAccentVelocity(level), velocity) << int(level);

    Song song;
    Track* track = new Track(0, 1, nullptr, &song, false);
    PhraseInstance instance;
    instance.track = track;
    for (PhraseController* processor : track->processors)
        delete processor;
    track->processors.MakeEmpty();
    // A track without an "Expression" processor keeps the defaults.
    EXPECT_EQ(instance.GetAccentVelocity(253), 76);

    auto* expression = new PhraseController();
    expression->name = "Expression";
    PhraseParameter weak;
    weak.label = "Weak Accent";
    weak.flags = PhraseParameter::kSingleValue;
    weak.value = 50.0f;
    expression->parameters.push_back(weak);
    track->processors.AddItem(expression);
    EXPECT_EQ(instance.GetAccentVelocity(253), 63);  // 50 x 1.27
    EXPECT_EQ(instance.GetAccentVelocity(254), 100); // no such parameter
    // A value outside the slider's range (a damaged file) still gives a MIDI data byte.
    expression->parameters.back().value = 300.0f;
    EXPECT_EQ(instance.GetAccentVelocity(253), 127);
    expression->parameters.back().value = -5.0f;
    EXPECT_EQ(instance.GetAccentVelocity(253), 0);
    delete track;
}

} // namespace
} // namespace phrase_event_collection_test
