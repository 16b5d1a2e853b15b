// The sliders of the track headers and controller lanes: the gain's reset, the processor parameters, the
// controller values sent at once, the Min/Max pair that rescales a lane's curve; and the grid and snap
// selectors of the rhythm editors.
#include "SongViewFixture.h"

#include "editor/songview/ControllerOutputEvent.h"
#include "editor/songview/MiniElementInfo.h"
#include "framework/FourCC.h"
#include "library/Instrument.h"
#include "model/controller/PhraseController.h"
#include "model/curves/MIDICCCurveList.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "ui/controls/UILightWeightSlider.h"
#include "ui/controls/UIUniversalController2T.h"
#include "ui/toolkit/UIButton.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
using List = TObjectList<mini_element_info*>;

std::vector<std::string> SliderLabels(List& list)
{
    std::vector<std::string> out;
    for (mini_element_info* item : list)
        if (item->slider) out.emplace_back(item->slider->Label().String());
    return out;
}

mini_element_info* SliderNamed(List& list, const char* label)
{
    for (mini_element_info* item : list)
        if (item->slider && std::string(item->slider->Label().String()) == label) return item;
    return nullptr;
}

class TrackSliders : public SongViewTest
{
public:
    void SetUp() override
    {
        SongViewTest::SetUp();
        instrument->GetInstrument().kind = InstrumentKind::kSoundFont;
        MakeView();
        view->fHeaderSliders.controller_output = [this](const controller_output_event& event)
        { sent.push_back(event); };
    }
    std::vector<controller_output_event> sent;
};

TEST_F(TrackSliders, GainResetGivesUnity)
{
    List list;
    view->fHeaderSliders.AddTrackControllersToMiniElementList(list, instrument);
    mini_element_info* gain = SliderNamed(list, "Audio Gain");
    ASSERT_NE(gain, nullptr);
    gain->slider->changeCallback(gain->slider.get(), 0, 3.0f);
    instrument->SetVolume(3.0f);
    gain->slider->otherButtonCallback(gain->slider.get(), 1, 0);
    EXPECT_FLOAT_EQ(instrument->volume, 1.0f);
    EXPECT_FLOAT_EQ(gain->slider->value, 1.0f);
}

TEST_F(TrackSliders, ProcessorAndControllerSlidersFollowTheirFlags)
{
    // Only this test's processor: a track may start with a default one when the templates are loaded.
    for (PhraseController* old : instrument->processors)
        delete old;
    instrument->processors.MakeEmpty();
    auto* processor = new PhraseController();
    const struct
    {
        const char* label;
        uint32_t flags;
        int32_t kind;
    } parameters[] = {
        {"Shown", PhraseParameter::kSingleValue | PhraseParameter::kEnvelopeShown, parameter_kind::kSlider},
        {"Highlight", PhraseParameter::kSingleValue | PhraseParameter::kEnvelopeShown,
         parameter_kind::kHighlightSlider},
        {"Hidden", PhraseParameter::kSingleValue | PhraseParameter::kEnvelopeShown | PhraseParameter::kHidden,
         parameter_kind::kSlider},
        {"Envelope", PhraseParameter::kEnvelopeShown, parameter_kind::kSlider},
        {"Graph", PhraseParameter::kSingleValue | PhraseParameter::kEnvelopeShown,
         parameter_kind::kFunctionDisplay},
    };
    for (const auto& p : parameters)
    {
        PhraseParameter& parameter = processor->parameters.emplace_back();
        parameter.label = p.label;
        parameter.format = "%.1f";
        parameter.flags = p.flags;
        parameter.kind = p.kind;
        parameter.min = -1;
        parameter.max = 1;
    }
    instrument->processors.AddItem(processor);
    MIDICCCurve* expression = instrument->AddCCCurve(11, 0);
    expression->SetFlags(MIDICCCurve::kSingleValue | MIDICCCurve::kShown);
    MIDICCCurve* lane = instrument->AddCCCurve(1, 0);
    lane->SetFlags(MIDICCCurve::kShown); // a lane of its own, not a header slider

    List list;
    view->fHeaderSliders.AddTrackControllersToMiniElementList(list, instrument);
    const std::vector<std::string> labels = SliderLabels(list);
    ASSERT_EQ(labels.size(), 4u);
    EXPECT_EQ(labels[0], "Audio Gain");
    EXPECT_EQ(labels[1], "Shown");
    EXPECT_EQ(labels[2], "Highlight");

    // A move stores the value, marks it as the user's and regenerates the track.
    mini_element_info* shown = SliderNamed(list, "Shown");
    instrument->dirty = 0;
    shown->slider->changeCallback(shown->slider.get(), 0, 0.25f);
    EXPECT_FLOAT_EQ(processor->parameters[0].value, 0.25f);
    EXPECT_NE(processor->parameters[0].flags & PhraseParameter::kChanged, 0u);

    // A parameter list that shrank since the header was built takes nothing.
    processor->parameters.resize(1);
    mini_element_info* highlight = SliderNamed(list, "Highlight");
    highlight->slider->changeCallback(highlight->slider.get(), 0, 0.5f);
    EXPECT_EQ(processor->parameters.size(), 1u);
}

TEST_F(TrackSliders, ControllerValuesAreSentOnTheTracksChannel)
{
    instrument->channel = 5;
    const struct
    {
        int controller;
        float value;
        bool sent;
        int32_t expected;
    } rows[] = {
        {7, 0.5f, true, 63},   {7, 1.0f, true, 127},  {128, 0.5f, true, 8191}, {128, 0.0f, true, 0},
        {131, 0.5f, true, 63}, {130, 0.5f, false, 0}, {129, 0.5f, false, 0},
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.controller);
        sent.clear();
        instrument->RemoveAllCCCurves();
        MIDICCCurve* curve = instrument->AddCCCurve(static_cast<uint8_t>(r.controller), 0);
        curve->SetFlags(MIDICCCurve::kSingleValue | MIDICCCurve::kShown);
        view->fHeaderSliders.ControllerSliderMoved(instrument, 0, r.value);
        EXPECT_FLOAT_EQ(curve->Value(), r.value);
        EXPECT_NE(curve->Flags() & MIDICCCurve::kResend, 0);
        ASSERT_EQ(sent.size(), r.sent ? 1u : 0u);
        if (!r.sent) continue;
        EXPECT_EQ(sent[0].channel, 5);
        EXPECT_EQ(sent[0].controller, r.controller);
        EXPECT_EQ(sent[0].value, r.expected);
    }
    // A synthesiser slot past 63 and an index past the list send nothing.
    sent.clear();
    instrument->channel = 64;
    view->fHeaderSliders.ControllerSliderMoved(instrument, 0, 0.5f);
    view->fHeaderSliders.ControllerSliderMoved(instrument, 9, 0.5f);
    EXPECT_TRUE(sent.empty());
}

TEST_F(TrackSliders, MinAndMaxRescaleTheLanesCurve)
{
    MIDICCCurve* curve = instrument->AddCCCurve(1, 0);
    curve->SetFlags(MIDICCCurve::kShown);
    curve->AddPoint(0, 0.2f);
    curve->AddPoint(512, 0.6f);
    curve->AddPoint(1024, 0.4f);
    auto values = [&]
    {
        std::vector<float> out;
        for (const MIDICCPoint& point : curve->Points())
            out.push_back(std::round(point.value * 1000) / 1000);
        return out;
    };
    const struct
    {
        const char* label;
        std::vector<std::pair<bool, float>> moves; // (the Min slider, value); a drag begins and ends around
        float minimum;                             // the stored bounds after the release
        float maximum;
        bool inverted;
        std::vector<float> points;
    } rows[] = {
        {"Max down", {{false, 0.4f}}, 0.2f, 0.4f, false, {0.2f, 0.4f, 0.3f}},
        {"Min onto Max", {{true, 0.6f}}, 0.6f, 0.61f, false, {0.6f, 0.61f, 0.605f}},
        {"both at the top", {{false, 1.0f}, {true, 1.0f}}, 0.99f, 1.0f, false, {0.99f, 1.0f, 0.995f}},
        {"Min above Max", {{true, 0.8f}}, 0.6f, 0.8f, true, {0.8f, 0.6f, 0.7f}},
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.label);
        curve->RemoveAllPoints();
        curve->AddPoint(0, 0.2f);
        curve->AddPoint(512, 0.6f);
        curve->AddPoint(1024, 0.4f);
        curve->SetFlags(MIDICCCurve::kShown);
        List list;
        view->fHeaderSliders.AddMinMaxCCSliders(list, instrument, curve, 0);
        ASSERT_EQ(SliderLabels(list), (std::vector<std::string>{"Min", "Max"}));
        UILightWeightSlider* minimum = list.ItemAt(0)->slider.get();
        UILightWeightSlider* maximum = list.ItemAt(1)->slider.get();
        EXPECT_FLOAT_EQ(minimum->value, 0.2f);
        EXPECT_FLOAT_EQ(maximum->value, 0.6f);
        for (const auto& [isMin, value] : r.moves)
        {
            UILightWeightSlider* slider = isMin ? minimum : maximum;
            slider->changeCallback(slider, 1, value);
            slider->changeCallback(slider, 2, value);
        }
        // A draw shows the bound values.
        PDrawSurface canvas;
        canvas.InitFromRect(PRect{0, 0, 40, 10});
        minimum->Draw(PRect{0, 0, 40, 10}, &canvas);
        maximum->Draw(PRect{0, 0, 40, 10}, &canvas);
        EXPECT_NEAR(minimum->value, r.minimum, 1e-5);
        EXPECT_NEAR(maximum->value, r.maximum, 1e-5);
        EXPECT_EQ((curve->Flags() & HeaderSliders::kCurveInverted) != 0, r.inverted);
        const std::vector<float> got = values();
        ASSERT_EQ(got.size(), r.points.size());
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], r.points[i], 1e-3) << i;
    }

    // A single-value curve, a hidden one and an index that names another curve get no pair.
    List none;
    curve->SetFlags(MIDICCCurve::kShown | MIDICCCurve::kSingleValue);
    view->fHeaderSliders.AddMinMaxCCSliders(none, instrument, curve, 0);
    curve->SetFlags(0);
    view->fHeaderSliders.AddMinMaxCCSliders(none, instrument, curve, 0);
    curve->SetFlags(MIDICCCurve::kShown);
    view->fHeaderSliders.AddMinMaxCCSliders(none, instrument, curve, 3);
    EXPECT_EQ(none.CountItems(), 0);
}

TEST_F(TrackSliders, MinAndMaxRescaleThePhrasesCurvesOfTheControllerWithTheLane)
{
    MIDICCCurve* curve = instrument->AddCCCurve(1, 0);
    curve->SetFlags(MIDICCCurve::kShown);
    curve->AddPoint(0, 0.2f);
    curve->AddPoint(512, 0.6f);
    // A phrase with its own modulation curve and a note with one, and a curve of another controller.
    auto* phrase = new PhraseInstance();
    phrase->length = phrase->definition.length = 1024;
    phrase->definition.curves = std::make_unique<MIDICCCurveList>();
    MIDICCCurve* own = phrase->definition.curves->AddCurve(1, 0);
    own->AddPoint(0, 0.4f);
    own->AddPoint(256, 1.0f);
    MIDICCCurve* other = phrase->definition.curves->AddCurve(7, 0);
    other->AddPoint(0, 0.9f);
    PhraseNoteList notes(PhraseNoteList::kEmpty);
    notes.length = 1024;
    notes.AddEvent(PhraseNoteEvent(0, 256, 60, 100));
    phrase->definition.notes = notes;
    phrase->edit_notes = notes;
    phrase->rendered_notes = notes;
    PhraseNoteEvent* note = phrase->definition.notes.events.ItemAt(0);
    note->curves = std::make_unique<MIDICCCurveList>();
    MIDICCCurve* noteCurve = note->curves->AddCurve(1, 0);
    noteCurve->AddPoint(0, 0.3f);
    ASSERT_TRUE(instrument->AddPhrase(phrase, 0));
    auto value = [](const MIDICCCurve* c, int i) { return c->PointAt(i).value; };

    List list;
    view->fHeaderSliders.AddMinMaxCCSliders(list, instrument, curve, 0);
    UILightWeightSlider* minimum = list.ItemAt(0)->slider.get();
    UILightWeightSlider* maximum = list.ItemAt(1)->slider.get();
    // The sliders start at the range of every curve of the controller on the track.
    EXPECT_FLOAT_EQ(minimum->value, 0.2f);
    EXPECT_FLOAT_EQ(maximum->value, 1.0f);

    // Max from 1.0 to 0.6: [0.2, 1.0] becomes [0.2, 0.6] on every curve of controller 1.
    maximum->changeCallback(maximum, 1, 0.6f);
    maximum->changeCallback(maximum, 2, 0.6f);
    EXPECT_NEAR(value(curve, 0), 0.2f, 1e-5f);
    EXPECT_NEAR(value(curve, 1), 0.4f, 1e-5f);
    EXPECT_NEAR(value(own, 0), 0.3f, 1e-5f);
    EXPECT_NEAR(value(own, 1), 0.6f, 1e-5f);
    EXPECT_NEAR(value(noteCurve, 0), 0.25f, 1e-5f);
    EXPECT_NEAR(value(other, 0), 0.9f, 1e-5f);

    // The phrase goes in the middle of a drag: the next step rescales the lane's own curve alone, from the
    // range the drag began with.
    instrument->phrases.RemoveItem(phrase); // the track's list deletes it
    minimum->changeCallback(minimum, 0, 0.0f);
    EXPECT_NEAR(value(curve, 0), 0.0f, 1e-5f);
    EXPECT_NEAR(value(curve, 1), 0.3f, 1e-5f);
}
} // namespace
