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
