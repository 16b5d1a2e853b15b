#include "TrackTestSupport.h"

#include "framework/PApplication.h"
#include "library/DrumMap.h"
#include "model/curves/MIDICCCurve.h"
#include "model/curves/MIDICCCurveList.h"
#include "model/phrase/PhraseSettings.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <memory>
#include <string>
#include <vector>

namespace
{
// A track of two phrases (at 0 and 2048), each with its own volume curve and one note carrying a volume
// curve of its own, and a track volume curve.
class TrackCurvesTest : public TrackTest
{
protected:
    void SetUp() override
    {
        TrackTest::SetUp();
        BuildSong(4);
        MakeCurvedTrack();
    }
    // A new track with the curves described above; the members name its parts.
    void MakeCurvedTrack()
    {
        track = AddTrack();
        phrases.clear();
        for (int32_t start : {0, 2048})
        {
            PhraseInstance* p = Put(track, "Swell", start, 1024);
            p->definition.curves = std::make_unique<MIDICCCurveList>();
            p->definition.curves->AddCurve(midicc::kVolume, 255)->AddPoint(0, 0.2f);
            p->definition.curves->FindCurve(midicc::kVolume, 255)->AddPoint(512, 0.6f);
            PhraseNoteEvent note(256, 128, 60, 100);
            note.curves = std::make_unique<MIDICCCurveList>();
            note.curves->AddCurve(midicc::kVolume, 255)->AddPoint(0, 0.4f);
            p->definition.notes.AddEvent(note);
            phrases.push_back(p);
        }
        trackCurve = track->AddCCCurve(midicc::kVolume, 0);
        trackCurve->AddPoint(0, 0.3f);
        trackCurve->AddPoint(4096, 0.5f);
    }

    MIDICCCurve* Own(int phrase) const
    {
        return phrases[phrase]->definition.curves->FindCurve(midicc::kVolume, 255);
    }
    MIDICCCurve* OfNote(int phrase) const
    {
        return phrases[phrase]->definition.notes.EventAt(0).curves->FindCurve(midicc::kVolume, 255);
    }
    static std::vector<float> Values(const MIDICCCurve* curve)
    {
        std::vector<float> values;
        for (const MIDICCPoint& point : curve->Points())
            values.push_back(point.value);
        return values;
    }

    Track* track = nullptr;
    MIDICCCurve* trackCurve = nullptr;
    std::vector<PhraseInstance*> phrases;
};

void ExpectValues(const std::vector<float>& actual, const std::vector<float>& expected, const char* label)
{
    ASSERT_EQ(actual.size(), expected.size()) << label;
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-5f) << label << " point " << i;
}
} // namespace

TEST_F(TrackCurvesTest, CollectingAPhrasesCurvesPlacesThemInTheSong)
{
    TList<MIDICCCurve*> found;
    Track::CollectPhraseCurves(*phrases[1], found, midicc::kVolume);
    ASSERT_EQ(found.CountItems(), 2);
    EXPECT_EQ(found.ItemAt(0), Own(1));
    EXPECT_EQ(found.ItemAt(0)->EditorTickOffset(), 2048);
    EXPECT_EQ(found.ItemAt(1), OfNote(1));
    EXPECT_EQ(found.ItemAt(1)->EditorTickOffset(), 2048 + 256);
    found.MakeEmpty();
    Track::CollectPhraseCurves(*phrases[0], found, midicc::kPan);
    EXPECT_EQ(found.CountItems(), 0);
}

TEST_F(TrackCurvesTest, RangeAndRescaling)
{
    float low = 0.0f, high = 0.0f;
    track->GetCurveRange(0, &low, &high);
    EXPECT_FLOAT_EQ(low, 0.2f);
    EXPECT_FLOAT_EQ(high, 0.6f);
    float untouchedLow = -7.0f, untouchedHigh = -7.0f;
    track->GetCurveRange(5, &untouchedLow, &untouchedHigh);
    EXPECT_EQ(untouchedLow, -7.0f);

    struct Case
    {
        const char* label;
        float low;
        float high;
        std::vector<float> track;
        std::vector<float> own;
        std::vector<float> note;
    };
    // From [0.2, 0.6]: 0.3 and 0.5 on the track, 0.2 and 0.6 on each phrase, 0.4 on each note.
    const Case cases[] = {
        {"onto [0, 1]", 0.0f, 1.0f, {0.25f, 0.75f}, {0.0f, 1.0f}, {0.5f}},
        {"unchanged range", 0.2f, 0.6f, {0.3f, 0.5f}, {0.2f, 0.6f}, {0.4f}},
        {"narrower than 0.01 widens upwards", 0.5f, 0.502f, {0.5025f, 0.5075f}, {0.5f, 0.51f}, {0.505f}},
        {"near the top it becomes [0.99, 1]", 0.995f, 0.996f, {0.9925f, 0.9975f}, {0.99f, 1.0f}, {0.995f}},
    };
    for (const Case& c : cases)
    {
        MakeCurvedTrack(); // a fresh one for every case
        track->RescaleCurves(0, c.low, c.high);
        ExpectValues(Values(trackCurve), c.track, c.label);
        for (int p = 0; p < 2; ++p)
        {
            ExpectValues(Values(Own(p)), c.own, c.label);
            ExpectValues(Values(OfNote(p)), c.note, c.label);
        }
    }

    // A flat range has nothing to scale from: the values stay instead of becoming NaN.
    Track* flat = AddTrack();
    MIDICCCurve* curve = flat->AddCCCurve(midicc::kPan, 0);
    curve->AddPoint(0, 0.5f);
    curve->AddPoint(100, 0.5f);
    flat->RescaleCurves(0, 0.0f, 1.0f);
    ExpectValues(Values(curve), {0.5f, 0.5f}, "flat");
}

TEST_F(TrackCurvesTest, FlagsAndCommits)
{
    track->SetCurvesFlag(midicc::kVolume, true);
    EXPECT_EQ(Own(0)->Flags() & 0x20, 0x20);
    EXPECT_EQ(OfNote(0)->Flags() & 0x20, 0); // note curves are left alone
    Own(1)->SetFlags(Own(1)->Flags() | 0x40);
    track->SetCurvesFlag(midicc::kVolume, false);
    EXPECT_EQ(Own(1)->Flags() & 0x60, 0);

    trackCurve->SetFlags(0x80 | 0x20 | 0x02);
    trackCurve->MutablePointAt(0)->tick = 16;
    track->CommitCurves(0);
    EXPECT_EQ(trackCurve->Flags(), 0x22);
    for (int p = 0; p < 2; ++p)
    {
        EXPECT_EQ(Own(p)->Flags(), 0x22);
        EXPECT_EQ(OfNote(p)->Flags(), 0x22);
        EXPECT_EQ(Own(p)->PointAt(1).savedTick, 512);
        EXPECT_FLOAT_EQ(Own(p)->PointAt(1).savedValue, 0.6f);
    }
    EXPECT_EQ(trackCurve->PointAt(0).savedTick, 16);
    track->SyncCurveFlags(9); // no such curve: nothing
}

TEST_F(TrackCurvesTest, VelocityCurveTakesTheLouderOfNotesAtOneTick)
{
    Track* drums = AddTrack();
    PhraseInstance* p = Put(drums, "Beat", 1024, 1024);
    p->edit_notes.Clear(1024);
    p->edit_notes.AddEvent(PhraseNoteEvent(0, 64, 36, 64));
    PhraseNoteEvent loud(0, 64, 38, 100);
    loud.flags |= PhraseNoteEvent::kVelocityPointSelected;
    p->edit_notes.AddEvent(loud);
    p->edit_notes.AddEvent(PhraseNoteEvent(256, 64, 42, 50));

    MIDICCCurve* curve = drums->BuildVelocityCurve(3, nullptr);
    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(curve->Controller(), midicc::kNoteOnVelocity);
    EXPECT_EQ(curve->Channel(), 3);
    ASSERT_EQ(curve->CountPoints(), 2);
    EXPECT_EQ(curve->PointAt(0).tick, 1024);
    EXPECT_FLOAT_EQ(curve->PointAt(0).value, 100.0f / 127.0f);
    EXPECT_TRUE(curve->PointAt(0).IsSelected());
    EXPECT_EQ(curve->PointAt(1).tick, 1280);
    EXPECT_FLOAT_EQ(curve->PointAt(1).value, 50.0f / 127.0f);
    EXPECT_FALSE(curve->PointAt(1).IsSelected());
    // Built again, the cached curve is emptied first.
    EXPECT_EQ(drums->BuildVelocityCurve(3, nullptr), curve);
    EXPECT_EQ(curve->CountPoints(), 2);
}

TEST_F(TrackCurvesTest, TimeWarpThinsTheMapAndLeavesVelocityAlone)
{
    MIDICCCurve* velocity = track->AddCCCurve(midicc::kNoteOnVelocity, 0);
    velocity->AddPoint(1000, 0.5f);
    MIDICCCurve* pan = track->AddCCCurve(midicc::kPan, 0);
    pan->AddPoint(150, 0.5f);
    pan->AddPoint(1000, 0.5f);

    // Pairs 100 ticks apart: 100 and 300 fall within 128 of the pair kept before them and go, so the map
    // is 0→0, 200→400, 400→600; with them kept, 150 would land at 150 + 50 instead of 300.
    TArray<MIDICCCurve::WarpPair> pairs{{0, 0}, {100, 100}, {200, 400}, {300, 450}, {400, 600}};
    track->WarpCurveTimes(pairs);
    EXPECT_EQ(pan->PointAt(0).tick, 300);
    EXPECT_EQ(pan->PointAt(1).tick, 1200);
    EXPECT_EQ(velocity->PointAt(0).tick, 1000);
    EXPECT_EQ(trackCurve->PointAt(1).tick, 4296);
}

namespace
{
constexpr PhraseSetting kConvertDrums{"track_convert_phrases_for_drummap_change", 0};

class TrackDrumMapTest : public TrackTest
{
protected:
    void SetUp() override
    {
        TrackTest::SetUp();
        BuildSong(2);
    }
    void Convert(bool on)
    {
        app.Settings().SetInt32(std::string(kConvertDrums.key).substr(0, 31).c_str(), on ? 1 : 0);
    }
    PApplication app{"", false};
};
} // namespace

TEST_F(TrackDrumMapTest, ChangingTheMapMovesDrumNotesByName)
{
    drummap gm;
    gm.AddEntry("Bass Drum 1", 36, 1);
    gm.AddEntry("Acoustic Snare", 38, 1);
    gm.AddEntry("Closed Hi-Hat", 42, 1);
    drummap own;
    own.AddEntry("Snare", 60, 1);
    own.AddEntry("Kick", 61, 1);
    own.AddEntry("BD1", 63, 1);
    own.AddEntry("Closed Hi-Hat", 62, 1);

    struct Case
    {
        const char* label;
        bool convert;
        bool oldMapEmpty;
        std::vector<int> notes;
    };
    const Case cases[] = {
        {"converted by name", true, false, {63, 60, 62}},
        {"preference off", false, false, {36, 38, 42}},
        {"no old map", true, true, {36, 38, 42}},
    };
    for (const Case& c : cases)
    {
        Convert(c.convert);
        Track* drums = AddTrack(Track::kTypePercussion);
        drums->drumMap = c.oldMapEmpty ? drummap() : gm;
        PhraseInstance* p = Put(drums, "Groove", 0, 1024);
        for (int note : {36, 38, 42})
        {
            PhraseNoteEvent event(0, 64, note, 100);
            event.note_rendered = static_cast<int16_t>(note);
            p->definition.notes.AddEvent(event);
        }
        p->rendered_notes = p->definition.notes;

        drummap& result = drums->SetDrumMap(own);
        EXPECT_EQ(&result, &drums->drumMap) << c.label;
        EXPECT_TRUE(drums->drumMap == own) << c.label;
        std::vector<int> notes;
        for (const PhraseNoteEvent& event : p->definition.notes.events)
            notes.push_back(event.note_index);
        EXPECT_EQ(notes, c.notes) << c.label;
    }
}
