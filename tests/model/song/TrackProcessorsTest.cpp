#include "TrackTestSupport.h"

#include "framework/PBuffer.h"
#include "model/controller/ControllerTemplates.h"
#include "model/curves/MIDICCCurve.h"
#include "model/curves/MIDICCCurveList.h"
#include "model/song/CompositionHistory.h"
#include "tests/model/song/SavedSongBody.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
// A "Transpose" variation as the library builds it: semitones, then octaves.
std::unique_ptr<PhraseController> MakeTranspose(float semitones = 0.0f, float octaves = 0.0f)
{
    auto p = std::make_unique<PhraseController>();
    p->name = "Transpose";
    PhraseParameter& semi = p->AddParameter();
    semi.key = "transpose";
    semi.label = "Transpose";
    semi.flags = PhraseParameter::kSingleValue;
    semi.min = -36.0f;
    semi.max = 36.0f;
    semi.value = semitones;
    PhraseParameter& octave = p->AddParameter();
    octave.key = "octavexpose";
    octave.label = "Octave Transpose";
    octave.flags = PhraseParameter::kSingleValue;
    octave.min = -4.0f;
    octave.max = 4.0f;
    octave.value = octaves;
    return p;
}

std::unique_ptr<PhraseController> MakeNamed(const char* name, float value = 0.0f)
{
    auto p = std::make_unique<PhraseController>();
    p->name = name;
    PhraseParameter& amount = p->AddParameter();
    amount.key = "amount";
    amount.label = "Amount";
    amount.flags = PhraseParameter::kSingleValue;
    amount.max = 100.0f;
    amount.value = value;
    return p;
}

class TrackProcessorsTest : public TrackTest
{
protected:
    void SetUp() override
    {
        TrackTest::SetUp();
        controller_templates::Register(TemplateKind::Variation, "Transpose", [] { return MakeTranspose(); });
        controller_templates::Register(TemplateKind::Variation, "Swing", [] { return MakeNamed("Swing"); });
        BuildSong(4);
    }
    void TearDown() override
    {
        controller_templates::Unregister(TemplateKind::Variation, "Transpose");
        controller_templates::Unregister(TemplateKind::Variation, "Swing");
        TrackTest::TearDown();
    }

    static std::string Chain(const Track& track)
    {
        std::string names;
        for (const PhraseController* p : track.processors)
            names += std::string(names.empty() ? "" : " ") + p->name.String();
        return names;
    }
    static std::string Curves(const Track& track)
    {
        std::string numbers;
        for (int i = 0; track.GetCCCurveAt(i) != nullptr; ++i)
            numbers +=
                std::string(numbers.empty() ? "" : " ") + std::to_string(track.GetCCCurveAt(i)->Controller());
        return numbers;
    }
};
} // namespace

TEST_F(TrackProcessorsTest, ChainEdits)
{
    Track* track = AddTrack();
    PhraseController* a = MakeNamed("A").release();
    PhraseController* b = MakeNamed("B").release();
    PhraseController* c = MakeNamed("C").release();
    track->InsertProcessor(a, 0);
    track->InsertProcessor(c, 7); // past the end: appended
    track->InsertProcessor(b, 1);
    EXPECT_EQ(Chain(*track), "A B C");
    EXPECT_TRUE(track->processorsChanged);

    struct Step
    {
        const char* label;
        void (Track::*move)(PhraseController*);
        PhraseController* p;
        const char* chain;
    };
    const Step steps[] = {
        {"first up", &Track::MoveProcessorUp, a, "A B C"},
        {"last down", &Track::MoveProcessorDown, c, "A B C"},
        {"middle up", &Track::MoveProcessorUp, b, "B A C"},
        {"first down", &Track::MoveProcessorDown, b, "A B C"},
        {"last up", &Track::MoveProcessorUp, c, "A C B"},
        {"absent", &Track::MoveProcessorUp, nullptr, "A C B"},
    };
    for (const Step& step : steps)
    {
        track->processorsChanged = 0;
        (track->*step.move)(step.p);
        EXPECT_EQ(Chain(*track), step.chain) << step.label;
        EXPECT_FALSE(track->processorsChanged) << step.label;
    }

    track->processorsChanged = 0;
    track->InsertProcessor(nullptr, 0);
    EXPECT_EQ(Chain(*track), "A C B");
    EXPECT_TRUE(track->processorsChanged);

    track->RemoveProcessor(c);
    EXPECT_EQ(Chain(*track), "A B");
    EXPECT_EQ(track->GetProcessor(1), b);
    EXPECT_EQ(track->GetProcessor(2), nullptr);
    EXPECT_EQ(track->GetProcessor(-1), nullptr);
    delete c; // removing hands it back

    track->DeleteAllProcessors();
    EXPECT_EQ(track->GetProcessorCount(), 0);
}

TEST_F(TrackProcessorsTest, TransposeAmountComesFromTheFirstEnabledTransposeProcessor)
{
    struct Case
    {
        const char* label;
        std::vector<std::pair<std::unique_ptr<PhraseController>, bool>> chain; // processor, disabled
        int32_t amount;
    };
    std::vector<Case> cases;
    cases.push_back({"none", {}, 0});
    {
        Case c{"3 semitones, -1 octave", {}, -9};
        c.chain.emplace_back(MakeTranspose(3.0f, -1.0f), false);
        cases.push_back(std::move(c));
    }
    {
        Case c{"-0.5 rounds down", {}, -1};
        c.chain.emplace_back(MakeTranspose(-0.5f, 0.0f), false);
        cases.push_back(std::move(c));
    }
    {
        Case c{"a disabled one is passed over", {}, 24};
        c.chain.emplace_back(MakeNamed("Swing"), false);
        c.chain.emplace_back(MakeTranspose(5.0f, 0.0f), true);
        c.chain.emplace_back(MakeTranspose(0.0f, 2.0f), false);
        c.chain.emplace_back(MakeTranspose(7.0f, 0.0f), false);
        cases.push_back(std::move(c));
    }
    {
        // A single parameter is read as the octave one when it is labelled so.
        auto octaveOnly = MakeTranspose(0.0f, 0.0f);
        octaveOnly->parameters.erase(octaveOnly->parameters.begin());
        octaveOnly->parameters[0].value = 1.0f;
        Case c{"octave parameter alone", {}, 12};
        c.chain.emplace_back(std::move(octaveOnly), false);
        cases.push_back(std::move(c));
    }
    {
        // The semitones follow the parameter's curve at tick 0 when it has no fixed value.
        auto curved = MakeTranspose(9.0f, 0.0f);
        curved->parameters[0].flags = 0;
        curved->parameters[0].curve.AddPoint(0, 4.0f);
        Case c{"curve at tick 0", {}, 4};
        c.chain.emplace_back(std::move(curved), false);
        cases.push_back(std::move(c));
    }
    for (Case& c : cases)
    {
        Track track(Track::kTypeMIDI, 1, nullptr, &song, false);
        for (auto& [p, disabled] : c.chain)
        {
            if (disabled) p->flags |= PhraseControllerFlags::kDisabled;
            track.InsertProcessor(p.release(), -1);
        }
        EXPECT_EQ(track.GetTransposeAmount(), c.amount) << c.label;
        if (!track.processors.IsEmpty() && c.amount != 0)
        {
            EXPECT_NE(track.GetTransposeProcessor(), nullptr) << c.label;
        }
    }
}

TEST_F(TrackProcessorsTest, CopyingAChainReReadsEachProcessorIntoItsVariation)
{
    Track* source = AddTrack();
    source->AddCCCurve(7, 0);
    source->InsertProcessor(MakeTranspose(3.0f, 1.0f).release(), -1);
    source->InsertProcessor(MakeNamed("Retired", 5.0f).release(), -1); // unknown to the library
    source->InsertProcessor(MakeNamed("Swing", 66.0f).release(), -1);
    Track* target = AddTrack();
    target->InsertProcessor(MakeNamed("Swing", 1.0f).release(), -1);
    target->dirty = 0;

    target->CopyProcessorsFrom(source);
    EXPECT_EQ(Chain(*target), "Transpose Swing");
    EXPECT_EQ(target->GetTransposeAmount(), 15);
    EXPECT_FLOAT_EQ(target->GetProcessor(1)->GetParamValue(0), 66.0f);
    EXPECT_NE(target->GetProcessor(0), source->GetProcessor(0)); // copies
    EXPECT_TRUE(target->dirty);
    EXPECT_TRUE(target->dirtyForce);

    // Audio, folder and preview tracks, on either side, copy nothing.
    const std::pair<int32_t, int32_t> guarded[] = {
        {Track::kTypeAudio, 1}, {Track::kTypeFolder, 1}, {Track::kTypeMIDI, Track::kPreviewTrackId}};
    for (const auto& [type, id] : guarded)
    {
        Track other(type, id, nullptr, &song, false);
        other.DeleteAllProcessors();
        other.InsertProcessor(MakeNamed("Swing", 2.0f).release(), -1);
        target->CopyProcessorsFrom(&other);
        EXPECT_EQ(Chain(*target), "Transpose Swing") << type << " " << id;
        other.CopyProcessorsFrom(source);
        EXPECT_EQ(Chain(other), "Swing") << type << " " << id;
        other.CopyCurvesFrom(source);
        EXPECT_EQ(Curves(other), "") << type << " " << id;
    }
    target->CopyProcessorsFrom(nullptr);
    EXPECT_EQ(Chain(*target), "Transpose Swing");
}

TEST_F(TrackProcessorsTest, CurveListEdits)
{
    Track* track = AddTrack();
    EXPECT_EQ(track->GetCCCurveAt(0), nullptr);
    EXPECT_FALSE(track->HasCCCurve(7));
    EXPECT_EQ(track->RemoveCCCurve(7), 255);
    track->RemoveAllCCCurves(); // no list: nothing

    struct Step
    {
        const char* label;
        std::function<int32_t(Track&)> edit;
        const char* curves;
        int32_t result; // what the edit returned, where it returns something
    };
    const Step steps[] = {
        {"add 7 appended", [](Track& t) { return t.AddCCCurve(7, 0) ? 0 : -1; }, "7", 0},
        {"add 10 appended", [](Track& t) { return t.AddCCCurve(10, 0) ? 0 : -1; }, "7 10", 0},
        {"add 1 first", [](Track& t) { return t.AddCCCurve(1, 1) ? 0 : -1; }, "1 7 10", 0},
        {"add 7 again, second", [](Track& t) { return t.AddCCCurve(7, 2) ? 0 : -1; }, "1 7 7 10", 0},
        {"move 10 up",
         [](Track& t)
         {
             t.MoveCCCurveUp(10);
             return 0;
         },
         "1 7 10 7", 0},
        {"move 1 up stays",
         [](Track& t)
         {
             t.MoveCCCurveUp(1);
             return 0;
         },
         "1 7 10 7", 0},
        {"move 1 down",
         [](Track& t)
         {
             t.MoveCCCurveDown(1);
             return 0;
         },
         "7 1 10 7", 0},
        {"move the last 7 down moves the first",
         [](Track& t)
         {
             t.MoveCCCurveDown(7);
             return 0;
         },
         "1 7 10 7", 0},
        {"move absent",
         [](Track& t)
         {
             t.MoveCCCurveDown(64);
             return 0;
         },
         "1 7 10 7", 0},
        {"remove 10: next is 7", [](Track& t) { return t.RemoveCCCurve(10); }, "1 7 7", 7},
        {"remove 1: next is 7", [](Track& t) { return t.RemoveCCCurve(1); }, "7 7", 7},
        {"remove all",
         [](Track& t)
         {
             t.RemoveAllCCCurves();
             return 0;
         },
         "", 0},
        {"the list stays", [](Track& t) { return t.ccCurves ? 0 : -1; }, "", 0},
        {"only curve removed",
         [](Track& t)
         {
             t.AddCCCurve(11, 0);
             return t.RemoveCCCurve(11);
         },
         "", 255},
    };
    for (const Step& step : steps)
    {
        EXPECT_EQ(step.edit(*track), step.result) << step.label;
        EXPECT_EQ(Curves(*track), step.curves) << step.label;
    }
    track->AddCCCurve(7, 0);
    EXPECT_TRUE(track->HasCCCurve(7));
    EXPECT_FALSE(track->HasCCCurve(10));
}

TEST_F(TrackProcessorsTest, CopyingCurvesReplacesTheOwnWithCopiesOfTheSourcesAndResendsThem)
{
    Track* source = AddTrack();
    source->AddCCCurve(7, 0)->AddPoint(0, 0.25f);
    source->AddCCCurve(10, 0)->AddPoint(512, 0.75f);
    Track* target = AddTrack();
    target->AddCCCurve(64, 0);
    target->dirty = 0;

    target->CopyCurvesFrom(source);
    EXPECT_EQ(Curves(*target), "7 10");
    EXPECT_NE(target->GetCCCurveAt(0), source->GetCCCurveAt(0));
    EXPECT_EQ(target->GetCCCurveAt(1)->PointAt(0).tick, 512);
    EXPECT_FLOAT_EQ(target->GetCCCurveAt(1)->PointAt(0).value, 0.75f);
    EXPECT_TRUE(target->dirty);

    // A source without curves leaves an empty list.
    Track* bare = AddTrack();
    target->CopyCurvesFrom(bare);
    EXPECT_EQ(Curves(*target), "");
}

namespace
{
// Edits made the way the editor makes them: each one recorded as one history state, undone into a fresh
// song that must save to the very bytes of the song before it.
class TrackEditHistoryTest : public TrackProcessorsTest
{
protected:
    static std::string Body(Song& s) { return SavedSongBody(s); }
};
} // namespace

TEST_F(TrackEditHistoryTest, EveryEditUndoesToTheSameBytes)
{
    Track* track = AddTrack();
    Track* other = AddTrack();
    track->InsertProcessor(MakeTranspose(2.0f, 0.0f).release(), -1);
    track->InsertProcessor(MakeNamed("Swing", 10.0f).release(), -1);
    track->AddCCCurve(7, 0)->AddPoint(0, 0.5f);
    track->GetCCCurveAt(0)->AddPoint(512, 0.9f);
    Track* drums = AddTrack(Track::kTypePercussion);
    drums->drumMap.AddEntry("Kick", 36, 1);
    drummap otherKit;
    otherKit.AddEntry("Kick", 40, 1);
    other->InsertProcessor(MakeNamed("Swing", 80.0f).release(), -1);
    other->AddCCCurve(10, 0)->AddPoint(256, 0.25f);

    const std::pair<const char*, std::function<void()>> edits[] = {
        {"insert processor", [&] { track->InsertProcessor(MakeNamed("Swing", 3.0f).release(), 0); }},
        {"move processor", [&] { track->MoveProcessorDown(track->GetProcessor(0)); }},
        {"remove processor",
         [&]
         {
             PhraseController* p = track->GetProcessor(0);
             track->RemoveProcessor(p);
             delete p;
         }},
        {"copy processors", [&] { track->CopyProcessorsFrom(other); }},
        {"drum map", [&] { drums->SetDrumMap(otherKit); }},
        {"add curve", [&] { track->AddCCCurve(1, 1); }},
        {"move curve", [&] { track->MoveCCCurveDown(1); }},
        {"remove curve", [&] { track->RemoveCCCurve(7); }},
        {"copy curves", [&] { track->CopyCurvesFrom(other); }},
    };
    CompositionHistory history;
    history.Open(nullptr, true);
    history.AddSong("Opened", song);
    for (const auto& [label, edit] : edits)
    {
        const std::string before = Body(song);
        edit();
        history.AddSong(label, song);
        ASSERT_NE(Body(song), before) << label;
        Song undone;
        ASSERT_EQ(history.Undo(undone), 0) << label;
        EXPECT_EQ(Body(undone), before) << label;
        Song redone;
        ASSERT_EQ(history.Redo(redone), 0) << label;
        EXPECT_EQ(Body(redone), Body(song)) << label;
    }
}
