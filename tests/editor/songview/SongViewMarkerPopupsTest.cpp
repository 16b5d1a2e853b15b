// The master track's scale, tempo and signature captions: where the painter puts them, the popups a click on
// them opens, and what each choice does to the song (with the run of chord slots it starts) and its history.
#include "SongViewMouseFixture.h"

#include "editor/chords/UIScaleController2.h"
#include "editor/timeline/UISignatureController.h"
#include "editor/timeline/UITempoController2.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/WindowLockHolder.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "theory/ScaleDB.h"
#include "ui/toolkit/UIBubbleLayer.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/window/UIWindowBase.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace
{
std::string ScaleListFile()
{
    const char* source = std::getenv("VQ_SOURCE_DIR");
    const std::filesystem::path root =
        source != nullptr && *source != 0
            ? std::filesystem::path(source)
            : std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().parent_path();
    return (root / "data/Scales/DefaultScales.vqSCAL").string();
}

class MarkerPopups : public SongViewMouseTest
{
public:
    void SetUp() override
    {
        SongViewMouseTest::SetUp();
        ASSERT_EQ(scales.LoadListFile(nullptr, ScaleListFile().c_str(), 0), 0);
        song.UpdateChangeMarkers();
        Repaint();
    }

    void Repaint()
    {
        v->Invalidate();
        window->RunFrame();
    }
    const segmentphrase& Cell(int index) const
    {
        return (*Band(segment_kind::SEG_MASTER_TRACK).phrases)[static_cast<size_t>(index)];
    }
    SongFragment* Slot(int index) const { return Cell(index).fragment; }
    // The window point in the middle of a caption of a cell.
    PPoint On(int index, const PRect segmentphrase::*caption) const
    {
        const segmentphrase& cell = Cell(index);
        const PRect& r = cell.*caption;
        return PPoint{static_cast<float>(cell.x) + (r.left + r.right) / 2,
                      static_cast<float>(cell.y) + (r.top + r.bottom) / 2};
    }
    UIElement* Popup() const
    {
        return v->fMarkerPopups.last_popup_layer != 0
                   ? window->GetLayerElement(v->fMarkerPopups.last_popup_layer, nullptr, nullptr)
                   : nullptr;
    }
    template <typename T = UIButton> T* Named(const char* name, UIElement* within = nullptr) const
    {
        UIElement* top = within != nullptr ? within : Popup();
        if (top == nullptr) return nullptr;
        return dynamic_cast<T*>(top->FindIf(
            [name](UIElement* e) { return e->GetName() != nullptr && !std::strcmp(e->GetName(), name); }));
    }
    // A click in the middle of a control of the popup, through the window.
    void Click(UIElement* element)
    {
        ASSERT_NE(element, nullptr);
        window->RunFrame();
        const PRect frame = element->GetFrame();
        Press((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2);
    }
    // A line of four chord slots of a bar each in a part of its own that sets 4/4, after the fixture's parts.
    SongFragment* AddFourBarPart(TimeSignature signature)
    {
        SongFragment* part = new SongFragment;
        part->signature = signature;
        song.rootFragment->AddChild(part);
        SongFragment* line = new SongFragment;
        part->AddChild(line);
        for (int i = 0; i < 4; ++i)
        {
            auto* slot = new SongFragment;
            slot->length = signature.TicksPerBar();
            slot->chord = SongViewTriad(i * 2, false, slot->length);
            line->AddChild(slot);
        }
        song.SetStructureChanged(true);
        v->RebuildLayout();
        return part;
    }
    std::vector<int32_t> Starts(SongFragment* line) const
    {
        std::vector<int32_t> starts;
        for (int i = 0; i < line->CountChildren(); ++i)
            starts.push_back(line->ChildAt(i)->start - line->start);
        return starts;
    }
    std::vector<int32_t> Lengths(SongFragment* line) const
    {
        std::vector<int32_t> lengths;
        for (int i = 0; i < line->CountChildren(); ++i)
            lengths.push_back(line->ChildAt(i)->length);
        return lengths;
    }

    ScaleDB scales;
};

constexpr PRect segmentphrase::*kScale = &segmentphrase::scale_caption;
constexpr PRect segmentphrase::*kTempo = &segmentphrase::tempo_caption;
constexpr PRect segmentphrase::*kSignature = &segmentphrase::signature_caption;

bool Shown(const PRect& r)
{
    return r.right >= r.left && r.bottom >= r.top;
}

TEST_F(MarkerPopups, CaptionsSitInTheStripBelowTheCellsWhereAValueStarts)
{
    const std::vector<segmentphrase>& cells = *Band(segment_kind::SEG_MASTER_TRACK).phrases;
    ASSERT_EQ(cells.size(), 8u);
    // The first chord shows all three; the 7/8 chorus at 96 BPM its tempo and signature; no other cell any.
    const struct
    {
        int cell;
        bool scale, tempo, signature;
    } expected[] = {{0, true, true, true},  {1, false, false, false}, {3, false, false, false},
                    {4, false, true, true}, {5, false, false, false}, {7, false, false, false}};
    for (const auto& e : expected)
    {
        SCOPED_TRACE(e.cell);
        EXPECT_EQ(Shown(Cell(e.cell).scale_caption), e.scale);
        EXPECT_EQ(Shown(Cell(e.cell).tempo_caption), e.tempo);
        EXPECT_EQ(Shown(Cell(e.cell).signature_caption), e.signature);
    }
    const segmentphrase& first = Cell(0);
    EXPECT_EQ(first.scale_caption.left, 2);
    EXPECT_EQ(first.scale_caption.top, static_cast<float>(first.height)) << "below the chord area";
    // Each caption starts 8 pixels after the text before it.
    EXPECT_EQ(first.tempo_caption.left, first.scale_caption.right + 8);
    EXPECT_EQ(first.signature_caption.left, first.tempo_caption.right + 8);
    EXPECT_EQ(Cell(4).tempo_caption.left, 2) << "the chorus shows no scale caption before its tempo";
}

TEST_F(MarkerPopups, TheTempoCaptionOpensThePopupOfThePartThatSetsIt)
{
    SongFragment* chorus = Slot(4)->parent->parent;
    const PPoint at = On(4, kTempo);
    Press(at.x, at.y);
    EXPECT_STREQ(v->fMarkerPopups.last_popup, "tempo");
    ASSERT_NE(Popup(), nullptr);
    EXPECT_EQ(v->last_undo_label, "") << "opening records nothing";
    // 96 is no preset: "Other:" is lit and the controller open for it.
    EXPECT_EQ(Named("Other:")->GetState(), 1);
    EXPECT_EQ(Named("96"), nullptr);
    auto* controller = Named<UITempoController2>("tempo");
    ASSERT_NE(controller, nullptr);
    EXPECT_TRUE(controller->IsEnabled());
    EXPECT_FLOAT_EQ(controller->Tempo(), 96.0f);

    Click(Named("120"));
    EXPECT_FLOAT_EQ(chorus->tempo, 120.0f);
    EXPECT_EQ(v->last_undo_label, "Tempo changed to 120.00");
    EXPECT_TRUE(Broadcast("FragmentDataChanged"));
    EXPECT_EQ(Named("120")->GetState(), 1);
    EXPECT_EQ(Named("Other:")->GetState(), 0);
    EXPECT_FALSE(controller->IsEnabled());
    EXPECT_EQ(song.rootFragment->tempo, 120.0f) << "the composition keeps its own";

    // "Other:" applies what the controller shows, changed or not.
    Click(Named("Other:"));
    EXPECT_FLOAT_EQ(chorus->tempo, 96.0f);
    EXPECT_TRUE(controller->IsEnabled());
}

TEST_F(MarkerPopups, ExactlyAPresetLightsItAFractionLightsOther)
{
    const struct
    {
        float tempo;
        const char* lit;
        bool controllerOpen;
    } cases[] = {{120.0f, "120", false}, {120.5f, "Other:", true}, {80.0f, "80", false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.tempo);
        song.rootFragment->tempo = c.tempo;
        v->fMarkerPopups.OpenTempoPopup(song.rootFragment, PPoint{100, 100});
        EXPECT_EQ(Named(c.lit)->GetState(), 1);
        EXPECT_EQ(Named<UITempoController2>("tempo")->IsEnabled(), c.controllerOpen);
        window->CloseLayer(v->fMarkerPopups.last_popup_layer, true, true);
    }
}

TEST_F(MarkerPopups, AChangeOnAChordSlotGoesOnThroughTheSlotsThatSharedItsValue)
{
    SongFragment* part = AddFourBarPart(TimeSignature::FourFour());
    SongFragment* line = part->ChildAt(0);
    auto tempos = [line]
    {
        std::vector<float> out;
        for (int i = 0; i < line->CountChildren(); ++i)
            out.push_back(line->ChildAt(i)->tempo);
        return out;
    };
    const float old[] = {100, 100, 100, 90};
    for (int i = 0; i < 4; ++i)
        line->ChildAt(i)->tempo = old[i];
    v->fMarkerPopups.ApplyFragmentTempo(line->ChildAt(1), 120);
    EXPECT_EQ(tempos(), (std::vector<float>{100, 120, 120, 90}));

    const TimeSignature waltz(3, 4);
    line->ChildAt(3)->signature = waltz;
    v->fMarkerPopups.ApplyFragmentSignature(line->ChildAt(0), TimeSignature(6, 8));
    EXPECT_EQ(line->ChildAt(2)->signature, TimeSignature(6, 8));
    EXPECT_EQ(line->ChildAt(3)->signature, waltz) << "the run ends at the first slot that differs";
    EXPECT_EQ(v->last_undo_label, "Time Signature changed");
    EXPECT_EQ(Lengths(line), (std::vector<int32_t>{1024, 1024, 1024, 1024})) << "no resize asked";

    Scale minor;
    ASSERT_TRUE(scales.FindScale("Minor", &minor));
    line->ChildAt(2)->scale = minor;
    for (int i : {0, 1})
        line->ChildAt(i)->scale = SongFragment::DefaultScale();
    v->fMarkerPopups.ApplyFragmentScaleRoot(line->ChildAt(0), 2);
    EXPECT_EQ(line->ChildAt(0)->scale.root, 2);
    EXPECT_EQ(line->ChildAt(1)->scale.root, 2);
    EXPECT_EQ(line->ChildAt(2)->scale.root, 0) << "another scale stops the run";
    EXPECT_EQ(std::string(v->last_undo_label.String()),
              "Scale changed to '" + std::string(line->ChildAt(0)->scale.GetName().String()) + "'");
}

TEST_F(MarkerPopups, ASignatureChangeResizesTheChordsWhenAsked)
{
    const struct
    {
        TimeSignature from, to;
        bool keep;
        std::vector<int32_t> starts, lengths;
    } cases[] = {
        {TimeSignature(4, 4), TimeSignature(3, 4), false, {0, 768, 1536, 2304}, {768, 768, 768, 768}},
        {TimeSignature(4, 4), TimeSignature(3, 4), true, {0, 768, 1536, 2304}, {768, 768, 768, 1792}},
        {TimeSignature(3, 4), TimeSignature(4, 4), true, {0, 1024, 2048}, {1024, 1024, 1024}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.to.numerator) + (c.keep ? " keep" : ""));
        SongFragment* part = AddFourBarPart(c.from);
        const int32_t lineLength = part->ChildAt(0)->length;
        v->fMarkerPopups.marker_settings.resizeChordsOnSignatureChange = 1;
        v->fMarkerPopups.marker_settings.keepLineLengths = c.keep ? 1 : 0;
        v->fMarkerPopups.ApplyFragmentSignature(part, c.to);
        song.UpdateStructure();
        SongFragment* line = part->ChildAt(0);
        EXPECT_EQ(Starts(line), c.starts);
        EXPECT_EQ(Lengths(line), c.lengths);
        if (c.keep)
        {
            EXPECT_EQ(line->length, lineLength);
        }
        EXPECT_TRUE(Broadcast("SongStructureChanged"));
        part->Delete(false);
        song.UpdateStructure();
    }
}

TEST_F(MarkerPopups, ALineWithoutItsOwnSignatureIsRescaledFromTheOneInForce)
{
    // The line sets none: its bars are those of its part (4/4), not the 256 ticks an unset value counts as.
    SongFragment* part = AddFourBarPart(TimeSignature::FourFour());
    SongFragment* line = part->ChildAt(0);
    v->fMarkerPopups.marker_settings.resizeChordsOnSignatureChange = 1;
    v->fMarkerPopups.ApplyFragmentSignature(line, TimeSignature(3, 4));
    song.UpdateStructure();
    EXPECT_EQ(Lengths(line), (std::vector<int32_t>{768, 768, 768, 768}));
}

TEST_F(MarkerPopups, TheSignatureCaptionOpensItsPopupAndItsOptionsChangeNothingYet)
{
    SongFragment* chorus = Slot(4)->parent->parent;
    const PPoint at = On(4, kSignature);
    Press(at.x, at.y);
    EXPECT_STREQ(v->fMarkerPopups.last_popup, "signature");
    auto* controller = Named<UISignatureController>("signature");
    ASSERT_NE(controller, nullptr);
    EXPECT_STREQ(controller->NumeratorText(), "7");
    EXPECT_FALSE(Named("keep")->IsEnabled()) << "only with the resize option";
    Click(Named("resize"));
    EXPECT_EQ(v->fMarkerPopups.marker_settings.resizeChordsOnSignatureChange, 1);
    EXPECT_TRUE(Named("keep")->IsEnabled());
    EXPECT_EQ(v->last_undo_label, "") << "the options record nothing";
    controller->SetSignature(TimeSignature(3, 4), true);
    EXPECT_EQ(chorus->signature, TimeSignature(3, 4));
    EXPECT_EQ(v->last_undo_label, "Time Signature changed");
}

TEST_F(MarkerPopups, TheScaleCaptionOpensThePopupOfTheComposition)
{
    const PPoint at = On(0, kScale);
    Press(at.x, at.y);
    EXPECT_STREQ(v->fMarkerPopups.last_popup, "scale");
    ASSERT_NE(Popup(), nullptr);
    EXPECT_EQ(Named("root0")->GetState(), 1);
    EXPECT_EQ(Named("Major")->GetState(), 1);
    EXPECT_FALSE(Named("othermenu")->IsEnabled());

    Click(Named("root2"));
    EXPECT_EQ(song.rootFragment->scale.root, 2);
    EXPECT_EQ(Named("root2")->GetState(), 1);
    EXPECT_EQ(Named("root0")->GetState(), 0);
    EXPECT_EQ(v->last_undo_label, "Scale changed to 'D Major'");

    Click(Named("Dorian"));
    EXPECT_EQ(song.rootFragment->scale.name, PString("Dorian"));
    EXPECT_EQ(song.rootFragment->scale.root, 2) << "the root stays";
    EXPECT_EQ(Named("Dorian")->GetState(), 1);
    EXPECT_EQ(Named("Major")->GetState(), 0);

    // "Other:" applies the scale last picked from its menu ("Chromatic" at first).
    Click(Named("Other:"));
    EXPECT_EQ(song.rootFragment->scale.name, PString("Chromatic"));
    EXPECT_TRUE(Named("othermenu")->IsEnabled());
}

TEST_F(MarkerPopups, TheLocalSwitchGivesTheInheritedTempoToTheRestOfItsRunAndTakesItBack)
{
    SongFragment* part = AddFourBarPart(TimeSignature::FourFour());
    SongFragment* line = part->ChildAt(0);
    v->fMarkerPopups.OpenOverrideTempoPopup(line->ChildAt(1), PPoint{200, 100});
    ASSERT_NE(Popup(), nullptr);
    EXPECT_STREQ(v->fMarkerPopups.last_popup, "override tempo");
    UIElement* rows = Named<UIElement>("levels");
    ASSERT_NE(rows, nullptr);
    ASSERT_EQ(rows->CountChildren(), 4);
    // Nothing below the composition sets a tempo: three switches off, their controllers shut, showing 120.
    for (int level = 1; level < 4; ++level)
    {
        SCOPED_TRACE(level);
        EXPECT_EQ(Named("override", rows->ChildAt(level))->GetState(), 0);
        auto* controller = Named<UITempoController2>("tempo", rows->ChildAt(level));
        EXPECT_FALSE(controller->IsEnabled());
        EXPECT_FLOAT_EQ(controller->Tempo(), 120.0f);
    }
    auto tempos = [line]
    {
        std::vector<bool> own;
        for (int i = 0; i < line->CountChildren(); ++i)
            own.push_back(line->ChildAt(i)->tempo > 0);
        return own;
    };
    Click(Named("override", rows->ChildAt(3)));
    EXPECT_EQ(tempos(), (std::vector<bool>{false, true, true, true}));
    EXPECT_FLOAT_EQ(line->ChildAt(3)->tempo, 120.0f);
    EXPECT_EQ(v->last_undo_label, "Tempo changed to 120.00");
    Click(Named("override", rows->ChildAt(3)));
    EXPECT_EQ(tempos(), (std::vector<bool>{false, false, false, false}));
}

TEST_F(MarkerPopups, ARightClickOnACaptionOpensTheInheritanceOfTheClickedSlot)
{
    const struct
    {
        const PRect segmentphrase::*caption;
        const char* popup;
    } cases[] = {{kTempo, "override tempo"}, {kSignature, "override signature"}, {kScale, "override scale"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.popup);
        const PPoint at = On(0, c.caption);
        Press(at.x, at.y, 0, 2);
        EXPECT_STREQ(v->fMarkerPopups.last_popup, c.popup);
        EXPECT_NE(Popup(), nullptr);
        window->CloseLayer(v->fMarkerPopups.last_popup_layer, true, true);
    }
}

TEST_F(MarkerPopups, SwitchingAScaleOverrideOffAndOnBringsBackItsOwnScale)
{
    SongFragment* part = AddFourBarPart(TimeSignature::FourFour());
    SongFragment* line = part->ChildAt(0);
    Scale dorian;
    ASSERT_TRUE(scales.FindScale("Dorian", &dorian));
    dorian.root = 4;
    line->scale = dorian;
    v->fMarkerPopups.OpenOverrideScalePopup(line->ChildAt(0), PPoint{200, 100});
    UIElement* rows = Named<UIElement>("levels");
    ASSERT_NE(rows, nullptr);
    UIButton* lineSwitch = Named("override", rows->ChildAt(2));
    EXPECT_EQ(lineSwitch->GetState(), 1);
    Click(lineSwitch);
    EXPECT_EQ(line->GetScale(0)->name, PString("Major")) << "the line inherits again";
    EXPECT_EQ(line->scale.name, PString("Dorian")) << "its own scale is kept";
    Click(lineSwitch);
    EXPECT_EQ(line->GetScale(0)->name, PString("Dorian"));
    EXPECT_EQ(line->GetScale(0)->root, 4);
    EXPECT_EQ(std::string(v->last_undo_label.String()),
              "Scale changed to " + std::string(line->scale.GetName().String()));

    // Every level's scale selector offers the view's "Chords follow scale changes" in its pop-ups.
    int selectors = 0;
    rows->FindIf(
        [&](UIElement* e)
        {
            if (auto* selector = dynamic_cast<UIScaleController2*>(e))
            {
                ++selectors;
                EXPECT_EQ(selector->ChordsFollow(),
                          &v->fMarkerPopups.marker_settings.chordsFollowScaleChanges);
            }
            return false;
        });
    EXPECT_EQ(selectors, 4) << "composition, part, line and chord slot";
}

// Regenerate with VQ_UPDATE_GOLDEN=1 VQ_SOURCE_DIR=$PWD build/tests/editor_songview_tests
TEST_F(MarkerPopups, TheTempoPopupMatchesItsPicture)
{
#if defined(__SANITIZE_THREAD__)
    // The thread-checking pass runs this program's cases in one process, where the newcomer road's started
    // editor leaves its fonts behind; the normal pass compares the pictures, a process per case.
    GTEST_SKIP() << "pictures are compared in the normal pass";
#endif
    UIColorManager::Get()->ApplyBuiltinTheme("Dark V5", false);
    SongFragment* chorus = Slot(4)->parent->parent;
    v->fMarkerPopups.OpenTempoPopup(chorus, PPoint{300, 100});
    UIElement* layer = Popup();
    ASSERT_NE(layer, nullptr);
    window->RunFrame();
    layer->MoveTo(PPoint(0, 0), false);
    const PRect frame = layer->GetFrame();
    PDrawSurface surface = WindowCanvas(static_cast<int>(frame.Width()), static_cast<int>(frame.Height()));
    DrawElementTree(&surface, layer, surface.Bounds());
    EXPECT_TRUE(MatchesGolden(surface, "marker_tempo_popup"));
}
} // namespace

namespace
{
TEST_F(MarkerPopups, TheInheritancePopupsAskForAChordSlotOfALineOfAPart)
{
    SongFragment* line = Slot(0)->parent;
    auto* loose = new SongFragment;
    loose->level = 3;
    for (SongFragment* notASlot :
         {song.rootFragment, line->parent, line, loose, static_cast<SongFragment*>(nullptr)})
    {
        EXPECT_EQ(v->fMarkerPopups.OpenOverrideTempoPopup(notASlot, PPoint{100, 100}), 0u);
        EXPECT_EQ(v->fMarkerPopups.OpenOverrideSignaturePopup(notASlot, PPoint{100, 100}), 0u);
        EXPECT_EQ(v->fMarkerPopups.OpenOverrideScalePopup(notASlot, PPoint{100, 100}), 0u);
    }
    EXPECT_EQ(v->fMarkerPopups.OpenTempoPopup(nullptr, PPoint{100, 100}), 0u);
    EXPECT_EQ(v->last_undo_label, "") << "nothing changed";
    delete loose;
}
// A right click on the strip away from any caption offers the three kinds of marker; each writes its
// starting value where the new marker starts (the part, the line or the slot), marks it as being edited,
// records nothing, and hands over to the clicked slot's override popup.
TEST_F(MarkerPopups, TheInsertMenuStartsANewMarkerAndOpensTheSlotsOverridePopup)
{
    // Cell 1 shows no caption: the strip below it is free.
    const PPoint at{static_cast<float>(Cell(1).x + Cell(1).width / 2), On(0, kScale).y};
    Press(at.x, at.y, 0, 2);
    EXPECT_STREQ(v->fMarkerPopups.last_popup, "insert marker");
    ASSERT_NE(Popup(), nullptr);
    for (const char* name : {"Scale", "Tempo", "Signature"})
        EXPECT_NE(Named(name), nullptr) << name;
    window->CloseLayer(v->fMarkerPopups.last_popup_layer, true, true);

    SongFragment* verse = Slot(0)->parent->parent;
    SongFragment* line2 = Slot(2)->parent;
    const struct
    {
        int cell;
        const char* button;
        SongFragment* target;
        const char* override;
    } cases[] = {
        {0, "Scale", verse, "override scale"},           // the first slot of the part's first line
        {2, "Tempo", line2, "override tempo"},           // the first slot of a later line
        {1, "Signature", Slot(1), "override signature"}, // any other slot
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.button);
        v->last_undo_label = "";
        v->fMarkerPopups.OpenInsertMarkerPopup(Slot(c.cell), PPoint{100, 100});
        const uint32_t menu = v->fMarkerPopups.last_popup_layer;
        Click(Named(c.button));
        EXPECT_FALSE(window->HasLayer(menu)) << "the menu closes";
        EXPECT_STREQ(v->fMarkerPopups.last_popup, c.override);
        EXPECT_NE(Popup(), nullptr);
        EXPECT_TRUE(Broadcast("FragmentDataChanged"));
        EXPECT_EQ(v->last_undo_label, "") << "the override popup records the edits";
        window->CloseLayer(v->fMarkerPopups.last_popup_layer, true, true);
    }
    // The scale in force two semitones up, 120 BPM and 4/4, each marked as being edited.
    EXPECT_EQ(verse->scale.root, 2);
    EXPECT_EQ(verse->scale.name, PString("Major"));
    EXPECT_EQ(verse->scaleBeingEdited, 1);
    EXPECT_FLOAT_EQ(line2->tempo, 120.0f);
    EXPECT_EQ(line2->tempoBeingEdited, 1);
    EXPECT_EQ(Slot(1)->signature, TimeSignature::FourFour());
    EXPECT_EQ(Slot(1)->signatureBeingEdited, 1);
    EXPECT_EQ(song.rootFragment->scale.root, 0) << "the composition keeps its own";
}

// A tempo inserted on a chord slot goes on through the slots after it that shared its old value.
TEST_F(MarkerPopups, AMarkerInsertedOnASlotGoesOnThroughItsRun)
{
    SongFragment* line = AddFourBarPart(TimeSignature::FourFour())->ChildAt(0);
    line->ChildAt(3)->tempo = 90.0f;
    v->fMarkerPopups.OpenInsertMarkerPopup(line->ChildAt(1), PPoint{100, 100});
    Click(Named("Tempo"));
    std::vector<float> tempos;
    for (int i = 0; i < line->CountChildren(); ++i)
        tempos.push_back(line->ChildAt(i)->tempo);
    EXPECT_EQ(tempos, (std::vector<float>{0.0f, 120.0f, 120.0f, 90.0f}));
    EXPECT_STREQ(v->fMarkerPopups.last_popup, "override tempo");
}

// Each marker popup marks the value it edits while it is open.
TEST_F(MarkerPopups, APopupMarksItsValueAsBeingEditedWhileItIsOpen)
{
    const struct
    {
        uint32_t (MarkerValuePopups::*open)(SongFragment*, PPoint);
        uint8_t SongFragment::*mark;
    } cases[] = {{&MarkerValuePopups::OpenTempoPopup, &SongFragment::tempoBeingEdited},
                 {&MarkerValuePopups::OpenSignaturePopup, &SongFragment::signatureBeingEdited},
                 {&MarkerValuePopups::OpenScalePopup, &SongFragment::scaleBeingEdited}};
    SongFragment* chorus = Slot(4)->parent->parent;
    for (const auto& c : cases)
    {
        (v->fMarkerPopups.*c.open)(chorus, PPoint{100, 100});
        EXPECT_EQ(chorus->*c.mark, 1);
        window->CloseLayer(v->fMarkerPopups.last_popup_layer, true, true);
        EXPECT_EQ(chorus->*c.mark, 0);
    }
}

// A popup opened by the window's right edge while another of the window's threads holds the window's lock for
// a moment waits for the lock to measure itself: it is kept inside the window, its tip on the press.
TEST_F(MarkerPopups, APopupOpenedWhileAnotherThreadHoldsTheWindowIsMeasuredInsideIt)
{
    const struct
    {
        const char* what;
        uint32_t (MarkerValuePopups::*open)(SongFragment*, PPoint);
    } cases[] = {{"tempo", &MarkerValuePopups::OpenTempoPopup},
                 {"signature", &MarkerValuePopups::OpenSignaturePopup},
                 {"scale", &MarkerValuePopups::OpenScalePopup}};
    SongFragment* chorus = Slot(4)->parent->parent;
    const PRect bounds = window->GetRootElement()->GetFrame();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const window_lock_hold hold = GestureWhileAnotherThreadHoldsTheWindowLock(
            *window,
            [&] {
                (v->fMarkerPopups.*c.open)(chorus, PPoint{bounds.right - 40, 100});
            });
        ASSERT_TRUE(hold.held) << "the other thread could not take the window's lock";
        EXPECT_TRUE(hold.waited) << "the popup did not wait for the window's lock";
        UIElement* popup = Popup();
        ASSERT_NE(popup, nullptr);
        EXPECT_GT(popup->GetFrame().Width(), 0);
        EXPECT_LE(popup->GetFrame().right, bounds.right) << "the popup leaves the window";
        auto* bubble = dynamic_cast<UIBubbleLayer*>(popup);
        ASSERT_NE(bubble, nullptr);
        EXPECT_NEAR(popup->GetFrame().left + bubble->GetPointerTip().x, bounds.right - 40, 1)
            << "the tip does not point at the press";
        window->CloseLayer(v->fMarkerPopups.last_popup_layer, true, true);
    }
}

// A value being edited keeps its caption when it comes to equal the value before it: the open popup stays by
// its caption, and a marker just inserted shows where it starts.
TEST_F(MarkerPopups, ACaptionBeingEditedStaysWhenItsValueEqualsTheOneBefore)
{
    // The chorus at 96 BPM set to the composition's 120 while its popup is open.
    const PPoint at = On(4, kTempo);
    Press(at.x, at.y);
    Click(Named("120"));
    Repaint();
    EXPECT_TRUE(Shown(Cell(4).tempo_caption));
    window->CloseLayer(v->fMarkerPopups.last_popup_layer, true, true);
    song.UpdateChangeMarkers();
    Repaint();
    EXPECT_FALSE(Shown(Cell(4).tempo_caption)) << "closed, the chorus repeats what is in force";

    // Inserted on a slot that already has 120 BPM and 4/4 in force.
    const struct
    {
        const char* button;
        const PRect segmentphrase::*caption;
    } inserts[] = {{"Tempo", kTempo}, {"Signature", kSignature}};
    for (const auto& c : inserts)
    {
        SCOPED_TRACE(c.button);
        ASSERT_FALSE(Shown(Cell(1).*c.caption));
        v->fMarkerPopups.OpenInsertMarkerPopup(Slot(1), PPoint{100, 100});
        Click(Named(c.button));
        window->CloseLayer(v->fMarkerPopups.last_popup_layer, true, true);
        Repaint();
        EXPECT_TRUE(Shown(Cell(1).*c.caption));
    }
}

// The scale popup's menu lists the library's scales, its folders as sub-menus, with the other scale marked.
TEST_F(MarkerPopups, TheOtherScaleMenuKeepsTheLibrarysFolders)
{
    v->fMarkerPopups.OpenScalePopup(song.rootFragment, PPoint{100, 100});
    auto* field = Named<UIMenuField>("othermenu");
    ASSERT_NE(field, nullptr);
    UIPopUp* menu = field->GetPopUp();
    std::vector<std::string> top;
    UIPopUp* modes = nullptr;
    bool chromaticMarked = false;
    for (int i = 0; i < menu->CountItems(); ++i)
    {
        UIMenuItem* item = menu->ItemAt(i);
        top.push_back(item->Label().String());
        if (item->Label() == "Modes") modes = item->SubMenu();
        if (item->Label() == "Chromatic") chromaticMarked = item->IsMarked();
    }
    EXPECT_EQ(top, (std::vector<std::string>{"Major", "Minor", "Chromatic", "None", "Modes",
                                             "Harmonic and Melodic"}));
    EXPECT_TRUE(chromaticMarked);
    ASSERT_NE(modes, nullptr);
    ASSERT_EQ(modes->CountItems(), 7);
    EXPECT_EQ(modes->ItemAt(1)->Label(), PString("Dorian"));
    EXPECT_STREQ(modes->ItemAt(1)->Message()->GetString("name", ""), "Dorian");
}

} // namespace
