#include "TrackTestSupport.h"
#include "model/curves/MIDICCCurve.h"
#include "model/curves/MIDICCCurveList.h"
#include "model/song/TimedEventList.h"
#include "model/song/Track.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <tuple>
#include <vector>

namespace
{

struct Ev
{
    int32_t tick;
    int status;
    int data1;
    int data2;
    int32_t length;
    int32_t source;
    int32_t extra;

    auto Key() const { return std::tie(tick, status, data1, data2, length, source, extra); }
    bool operator==(const Ev& other) const { return Key() == other.Key(); }
};

std::ostream& operator<<(std::ostream& os, const Ev& e)
{
    return os << "{tick " << e.tick << " status 0x" << std::hex << e.status << std::dec << " d1 " << e.data1
              << " d2 " << e.data2 << " len " << e.length << " src " << e.source << " extra " << e.extra
              << "}";
}

std::vector<Ev> Events(const TimedEventList& list)
{
    std::vector<Ev> out;
    for (const TimedEvent& e : list.events)
        out.push_back({e.tick, e.status, e.data1, e.data2, e.length, e.source, e.extra});
    return out;
}

class TrackEventCollectionTest : public TrackTest
{
protected:
    // A rendered note with the given velocity factor; the extent and earliest offset are refreshed.
    static void AddNote(PhraseInstance* p, int32_t start, int32_t length, int pitch,
                        float expr = 100.0f / 127.0f)
    {
        PhraseNoteEvent note(start, length, pitch, 100);
        note.expr = expr;
        p->rendered_notes.AddEvent(note);
        p->rendered_notes.SortEvents();
        p->UpdateDisplayRange();
    }

    std::vector<Ev> Collect(Track* track, int32_t start, int32_t end, bool filter = false)
    {
        TimedEventList list;
        track->CollectMIDIEvents(start, end, &list, filter);
        return Events(list);
    }

    static std::vector<int> NoteOnPitches(const std::vector<Ev>& events)
    {
        std::vector<int> pitches;
        for (const Ev& e : events)
            if (e.status == 0x90) pitches.push_back(e.data1);
        return pitches;
    }
};

TEST_F(TrackEventCollectionTest, HeaderEventsAtSongStartOnly)
{
    struct Case
    {
        int32_t program;
        int32_t articulation;
        int32_t start;
        std::vector<Ev> expected;
    };
    const int32_t id = 7;
    const std::vector<Case> cases = {
        {1, -1, 0, {{0, 0xC0, 0, 0, 0, id, 100}}},
        {128, -1, 0, {{0, 0xC0, 127, 0, 0, id, 100}}},
        {1, -1, 10, {}},
        {0, -1, 0, {}},
        {129, -1, 0, {}}, // no program change has this number
        // byte 3 note 24, byte 2 velocity 100, byte 1 -1: a keyswitch and no controller.
        {0, 0x1864FF00, 0, {{0, 0x90, 24, 100, 32, id, 100}, {32, 0x80, 24, 0, 0, id, 100}}},
        // negative value: no keyswitch; byte 1 = controller 7, byte 0 = value 0x40.
        {0, static_cast<int32_t>(0x80FF0740u), 0, {{0, 0xB0, 7, 0x40, 0, id, 100}}},
        {0, 0x1864FF00, 1, {}},
        {5,
         0x30400B22,
         0,
         {{0, 0xC0, 4, 0, 0, id, 100},
          {0, 0x90, 0x30, 0x40, 32, id, 100},
          {0, 0xB0, 11, 0x22, 0, id, 100},
          {32, 0x80, 0x30, 0, 0, id, 100}}},
    };
    for (const Case& c : cases)
    {
        Track* track = AddTrack();
        track->id = id;
        track->program = c.program;
        track->defaultArticulationValue = c.articulation;
        EXPECT_EQ(Collect(track, c.start, 4096), c.expected)
            << "program " << c.program << " articulation " << std::hex << c.articulation << " start "
            << c.start;
    }
}

TEST_F(TrackEventCollectionTest, EmptiesListAndOrdersHeaderCurvesArticulationThenPhrases)
{
    Track* track = AddTrack();
    track->id = 3;
    track->program = 2;
    track->defaultArticulationValue = 0x1864FF00;
    track->ccCurves = std::make_unique<MIDICCCurveList>();
    MIDICCCurve* curve = track->ccCurves->AddCurve(74, 1);
    curve->AddPoint(0, 0.5f);
    curve->AddPoint(400, 1.0f);
    PhraseInstance* p = Put(track, "A", 0, 1024);
    AddNote(p, 0, 100, 60);

    TimedEventList list;
    list.InsertEvent(5, 0, 0xB0, 1, 1, 100, 99); // stale
    track->CollectMIDIEvents(0, 1024, &list, false);
    const std::vector<Ev> events = Events(list);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front().status, 0xC0);
    // At tick 0: program change, then the curve's controller events, then the keyswitch, then the phrase.
    std::vector<int> atZero;
    for (const Ev& e : events)
        if (e.tick == 0 && (atZero.empty() || atZero.back() != e.status)) atZero.push_back(e.status);
    EXPECT_EQ(atZero, (std::vector<int>{0xC0, 0xB0, 0x90}));
    for (const Ev& e : events)
        EXPECT_NE(e.source, 99);
    EXPECT_EQ(NoteOnPitches(events), (std::vector<int>{24, 60}));
}

// At one tick a note ending goes before a note starting (a retrigger ends the old note first), but a note
// of no length ends after its own note-on: otherwise its note-off would come first and the note sound on.
TEST_F(TrackEventCollectionTest, NoteOffsOfATickComeFirstExceptThoseOfNotesOfNoLength)
{
    Track* track = AddTrack();
    PhraseInstance* p = Put(track, "A", 0, 1024);
    AddNote(p, 0, 256, 60);
    AddNote(p, 256, 256, 60);
    AddNote(p, 512, 0, 64);
    std::vector<std::pair<int32_t, int>> order;
    for (const Ev& e : Collect(track, 0, 1024))
        order.emplace_back(e.tick, e.status);
    EXPECT_EQ(order, (std::vector<std::pair<int32_t, int>>{
                         {0, 0x90}, {256, 0x80}, {256, 0x90}, {512, 0x80}, {512, 0x90}, {512, 0x80}}));
}

TEST_F(TrackEventCollectionTest, CurveEventsRespectTheWindowEnd)
{
    Track* track = AddTrack();
    track->ccCurves = std::make_unique<MIDICCCurveList>();
    MIDICCCurve* curve = track->ccCurves->AddCurve(74, 1);
    curve->AddPoint(100, 0.0f);
    curve->AddPoint(200, 1.0f);
    curve->AddPoint(300, 0.0f);

    auto ticksOf74 = [](const std::vector<Ev>& events)
    {
        std::vector<int32_t> ticks;
        for (const Ev& e : events)
            if (e.status == 0xB0 && e.data1 == 74) ticks.push_back(e.tick);
        return ticks;
    };
    // The window's end is outside it: two adjacent windows render what one window over both does.
    const std::vector<int32_t> before = ticksOf74(Collect(track, 150, 200));
    ASSERT_FALSE(before.empty());
    EXPECT_LT(before.back(), 200);
    std::vector<int32_t> joined = before;
    const std::vector<int32_t> after = ticksOf74(Collect(track, 200, 250));
    joined.insert(joined.end(), after.begin(), after.end());
    EXPECT_EQ(joined, ticksOf74(Collect(track, 150, 250)));
}

TEST_F(TrackEventCollectionTest, PlayPhrasesFilter)
{
    Track* track = AddTrack();
    PhraseInstance* selected = Put(track, "S", 0, 512);
    selected->selected = 1;
    AddNote(selected, 0, 100, 60);
    PhraseInstance* other = Put(track, "U", 512, 512);
    AddNote(other, 0, 100, 62);

    struct Case
    {
        int32_t playPhrases;
        bool filter;
        std::vector<int> pitches;
    };
    const Case cases[] = {
        {0, true, {60, 62}},  {1, true, {60}},      {2, true, {62}},
        {1, false, {60, 62}}, {2, false, {60, 62}}, {3, true, {62}},
    };
    for (const Case& c : cases)
    {
        song.playPhrases = c.playPhrases;
        EXPECT_EQ(NoteOnPitches(Collect(track, 0, 1024, c.filter)), c.pitches)
            << "setting " << c.playPhrases << " filter " << c.filter;
    }

    // The export of selected phrases ignores the setting and covers the whole song.
    song.playPhrases = 2;
    track->program = 1;
    TimedEventList list;
    track->CollectSelectedMIDIEvents(&list);
    const std::vector<Ev> events = Events(list);
    EXPECT_EQ(NoteOnPitches(events), std::vector<int>{60});
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front().status, 0xC0);
}

TEST_F(TrackEventCollectionTest, PhraseSoundingBeforeItsStartReachesEarlierWindows)
{
    Track* track = AddTrack();
    PhraseInstance* early = Put(track, "Early", 1024, 1024);
    AddNote(early, -128, 64, 60);
    EXPECT_EQ(early->first_note_start, -128);

    // 1024 - 128 < 1000: the phrase contributes although it starts after the window.
    std::vector<Ev> events = Collect(track, 0, 1000);
    ASSERT_EQ(NoteOnPitches(events), std::vector<int>{60});
    EXPECT_EQ(events.front().tick, 896);

    // A phrase starting earlier must not hide a later one that reaches back further.
    Track* second = AddTrack();
    PhraseInstance* plain = Put(second, "Plain", 1000, 1024);
    AddNote(plain, 0, 64, 50);
    PhraseInstance* reaching = Put(second, "Reaching", 1024, 1024);
    AddNote(reaching, -128, 64, 60);
    EXPECT_EQ(NoteOnPitches(Collect(second, 0, 999)), std::vector<int>{60});
}

TEST_F(TrackEventCollectionTest, WindowMeetsDirtyRange)
{
    Track* track = AddTrack();
    EXPECT_FALSE(track->NeedsUpdateForWindow(0, 0x7FFFFF));
    track->MarkDirty(100, 200, false);
    struct Case
    {
        int32_t start, end;
        bool needed;
    };
    const Case cases[] = {
        {100, 100, true}, {150, 150, true}, {199, 199, true}, {200, 200, false}, {99, 99, false},
        {0, 100, false},  {0, 101, true},   {199, 300, true}, {200, 300, false}, {0, 0x7FFFFF, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(track->NeedsUpdateForWindow(c.start, c.end), c.needed) << c.start << ".." << c.end;

    track->dirty = 0;
    EXPECT_FALSE(track->NeedsUpdateForWindow(150, 150));
    track->phrasesChanged = 1;
    EXPECT_TRUE(track->NeedsUpdateForWindow(5000, 6000));
}

TEST_F(TrackEventCollectionTest, NullListAndRefusedLockLeaveThingsAlone)
{
    Track* track = AddTrack();
    track->program = 1;
    track->CollectMIDIEvents(0, 100, nullptr, false); // nothing to fill

    // A list whose lock refuses this thread keeps its events and gains none.
    TimedEventList list;
    list.InsertEvent(5, 0, 0xB0, 1, 1, 100, 99);
    list.lock.SetBlockingThread(0xFFFF'FFF0u);
    track->CollectMIDIEvents(0, 100, &list, false);
    list.lock.SetBlockingThread(0);
    ASSERT_EQ(list.CountEvents(), 1);
    EXPECT_EQ(list.events.ItemAt(0)->source, 99);
}

// A track with several phrases (overlapping, one sounding before its start, one after a gap), a program, a
// default articulation keyswitch and a controller curve.
class TrackWindowTest : public TrackEventCollectionTest
{
protected:
    static constexpr int32_t kSpan = 6 * 1024;

    Track* BuildTrack()
    {
        Track* track = AddTrack();
        track->id = 4;
        track->program = 33;
        track->defaultArticulationValue = 0x1864FF00;
        track->ccCurves = std::make_unique<MIDICCCurveList>();
        MIDICCCurve* curve = track->ccCurves->AddCurve(74, 1);
        curve->AddPoint(0, 0.2f);
        curve->AddPoint(700, 0.6f);
        curve->AddPoint(2049, 0.9f);
        curve->AddPoint(5000, 0.1f);
        // The curve renderer drops a curve's last point for a window starting on it, so it lies past the
        // span.
        curve->AddPoint(9000, 0.5f);

        PhraseInstance* a = Put(track, "A", 0, 1024);
        for (int i = 0; i < 8; ++i)
            AddNote(a, i * 128, 100 + i, 60 + i);
        AddNote(a, 0, 1500, 48); // rings into the next phrase
        PhraseInstance* b = Put(track, "B", 1024, 1024);
        AddNote(b, -64, 200, 72);
        AddNote(b, 1, 1, 73);
        AddNote(b, 300, 700, 74);
        AddNote(b, 300, 10, 75);
        PhraseInstance* c = Put(track, "C", 1536, 512); // overlaps B
        AddNote(c, 0, 511, 40);
        AddNote(c, 255, 2, 41);
        PhraseInstance* d = Put(track, "D", 4096, 1024); // after a gap, reaches back into it
        AddNote(d, -300, 300, 55);
        AddNote(d, 1000, 1000, 56); // ends past the phrase
        return track;
    }

    std::vector<Ev> CollectInBlocks(Track* track, int32_t block)
    {
        std::vector<Ev> all;
        for (int32_t from = 0; from < kSpan; from += block)
        {
            const std::vector<Ev> part = Collect(track, from, std::min(from + block, kSpan));
            all.insert(all.end(), part.begin(), part.end());
        }
        // A keyswitch's note-off lies past its window; the renderer plays by tick.
        std::stable_sort(all.begin(), all.end(), [](const Ev& x, const Ev& y) { return x.tick < y.tick; });
        return all;
    }
};

TEST_F(TrackWindowTest, SuccessiveWindowsEqualOneWindow)
{
    Track* track = BuildTrack();
    const std::vector<Ev> whole = Collect(track, 0, kSpan);
    ASSERT_EQ(NoteOnPitches(whole).size(), 18u);

    for (int32_t block = 2; block <= 4096; ++block)
    {
        const std::vector<Ev> blocks = CollectInBlocks(track, block);
        ASSERT_EQ(blocks, whole) << "block size " << block;
    }
}

TEST_F(TrackWindowTest, OneTickWindowsSendNoNoteOnsOfPhrases)
{
    Track* track = BuildTrack();
    std::vector<Ev> expected;
    for (const Ev& e : Collect(track, 0, kSpan))
        if (e.status != 0x90 || e.extra == 100) expected.push_back(e); // the track's keyswitch stays
    EXPECT_EQ(CollectInBlocks(track, 1), expected);
}

TEST_F(TrackEventCollectionTest, RhythmOfAPlainTrack)
{
    Track* track = AddTrack();
    PhraseInstance* p = Put(track, "P", 0, 1024);
    AddNote(p, 0, 256, 60, 0.5f);
    AddNote(p, 100, 300, 64, 1.0f); // overlaps the first hit
    AddNote(p, 900, 100, 67, 0.25f);
    PhraseInstance* q = Put(track, "Q", 1024, 1024);
    AddNote(q, 0, 100, 60, 1.0f);

    PhraseNoteList out(PhraseNoteList::kEmpty);
    track->CollectRhythm(64, 1000, out);
    EXPECT_EQ(out.length, 1000);
    ASSERT_EQ(out.CountEvents(), 3);
    EXPECT_EQ(out.EventAt(0).start, 36);
    EXPECT_EQ(out.EventAt(0).level, 127);
    EXPECT_EQ(out.EventAt(1).start, 836);
    EXPECT_EQ(out.EventAt(1).length, 100);
    EXPECT_EQ(out.EventAt(1).level, 31);
    EXPECT_EQ(out.EventAt(2).start, 960); // Q's hit at 1024
    for (const PhraseNoteEvent& hit : out.events)
    {
        EXPECT_EQ(hit.note_rendered, 60);
        EXPECT_EQ(hit.flags, 0xC000u);
        EXPECT_EQ(hit.start_offset, 0);
    }

    // Velocity 0.5 gives 63; two hits at the same pitch that overlap are cut where the next begins.
    track->CollectRhythm(0, 512, out);
    ASSERT_EQ(out.CountEvents(), 2);
    EXPECT_EQ(out.EventAt(0).level, 63);
    EXPECT_EQ(out.EventAt(0).length, 100);
    EXPECT_EQ(out.EventAt(1).start, 100);

    track->CollectRhythm(5000, 300, out);
    EXPECT_EQ(out.CountEvents(), 0);
    EXPECT_EQ(out.length, 300);
}

TEST_F(TrackEventCollectionTest, RhythmOfARhythmTrackRepeatsPatterns)
{
    Track* track = AddTrack(Track::kTypeRhythm);
    PhraseInstance* first = Put(track, "First", 0, 512);
    AddNote(first, 0, 768, 60, 1.0f);
    PhraseInstance* second = Put(track, "Second", 1024, 256);
    AddNote(second, 128, 64, 60, 1.0f);

    PhraseNoteList out(PhraseNoteList::kEmpty);
    track->CollectRhythm(0, 2048, out);
    std::vector<std::pair<int32_t, int32_t>> hits;
    for (const PhraseNoteEvent& hit : out.events)
        hits.emplace_back(hit.start, hit.length);
    EXPECT_EQ(hits, (std::vector<std::pair<int32_t, int32_t>>{
                        {0, 768}, {512, 512}, {1152, 64}, {1408, 64}, {1664, 64}, {1920, 64}}));

    // A window inside the second phrase's repetitions, the last one cut at the window end.
    track->CollectRhythm(1400, 320, out);
    hits.clear();
    for (const PhraseNoteEvent& hit : out.events)
        hits.emplace_back(hit.start, hit.length);
    EXPECT_EQ(hits, (std::vector<std::pair<int32_t, int32_t>>{{8, 64}, {264, 56}}));

    // Audio and folder tracks give nothing.
    for (int32_t type : {Track::kTypeAudio, Track::kTypeFolder})
    {
        track->type = type;
        track->CollectRhythm(0, 2048, out);
        EXPECT_EQ(out.CountEvents(), 0);
        EXPECT_EQ(out.length, 2048);
    }
}

} // namespace
