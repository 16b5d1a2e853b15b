// The master track inspector on a composition of one part: what its views show for the composition, a line
// and chord slots, and what its messages do to the selection and the panel.
#include "editor/inspectors/mastertrack/UIMasterTrackInspector.h"

#include "editor/AIProgressionTarget.h"
#include "editor/ChordSelectorCommands.h"
#include "editor/EditorCommandTable.h"
#include "editor/EditorPanelRegistry.h"
#include "editor/TESKEditor.h"
#include "editor/chords/UIChordController2.h"
#include "editor/chords/UIGuitarChordView.h"
#include "editor/chords/UIScaleController2.h"
#include "editor/rules/ProgressionRulesEditorContext.h"
#include "editor/songview/SongEditorContext.h"
#include "editor/timeline/UILengthController.h"
#include "editor/timeline/UISignatureController.h"
#include "editor/timeline/UITempoController2.h"
#include "framework/FourCC.h"
#include "framework/PMessage.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "platform/kit/HeadlessPlatform.h"
#include "tests/support/GoldenImage.h"
#include "tests/theory/TheoryTestSupport.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "theory/ChordProgression.h"
#include "theory/GuitarSetup.h"
#include "theory/ScaleDB.h"
#include "theory/progression/ChordProgressionRule.h"
#include "theory/progression/ChordProgressionRuleDB.h"
#include "ui/controls/UISliderControl.h"
#include "ui/controls/UIUniversalControllerT.h"
#include "ui/toolkit/UICheckBox.h"
#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIScrollGroup.h"
#include "ui/toolkit/UIString.h"
#include "ui/toolkit/UITextControl.h"
#include "ui/toolkit/UIURLString.h"
#include "ui/window/UIKitWindow.h"
#include "ui/window/UIWindowBase.h"

#include <gtest/gtest.h>

#include <cstring>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace
{

// One part of one line of four one-bar chord slots (C, F, G, C) in 4/4 at 120.
std::unique_ptr<Song> MasterTrackSong()
{
    auto song = std::make_unique<Song>();
    SongFragment* root = song->rootFragment;
    root->tempo = 120.0f;
    root->signature = TimeSignature::FourFour();
    root->scale = SongFragment::DefaultScale();
    root->chordNaming = 0;
    auto* part = new SongFragment;
    root->AddChild(part);
    auto* line = new SongFragment;
    part->AddChild(line);
    for (int i = 0; i < 4; ++i)
    {
        auto* slot = new SongFragment;
        slot->length = 1024;
        line->AddChild(slot);
    }
    song->SetStructureChanged(false);
    song->UpdateStructure();
    return song;
}

class UIMasterTrackInspectorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        editor.SetSong(song.get());
        inspector = new UIMasterTrackInspector(editor.GetBusContext(), &editor);
    }
    void TearDown() override
    {
        if (inspector != nullptr) inspector->Release();
        editor.SetSong(nullptr);
    }

    SongFragment* Root() { return song->rootFragment; }
    SongFragment* Line() { return Root()->ChildAt(0)->ChildAt(0); }
    SongFragment* Slot(int i) { return Line()->ChildAt(i); }
    bool Send(uint32_t code)
    {
        PMessage message(code);
        return inspector->MessageReceived(&message);
    }
    void Broadcast(const char* name, SongFragment* fragment)
    {
        PMessage event(FourCC("Evnt"));
        event.AddString("name", (std::string("songeditor:") + name).c_str());
        if (fragment != nullptr) event.AddPointer("object", fragment);
        inspector->MessageReceived(&event);
    }
    static std::vector<std::string> ShownNames(UIElement* view)
    {
        std::vector<std::string> names;
        for (int i = 0; i < view->CountChildren(); ++i)
            if (UIElement* child = view->ChildAt(i); !child->IsHidden())
                names.emplace_back(child->GetName() != nullptr ? child->GetName() : "");
        return names;
    }

    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
    std::unique_ptr<Song> song = MasterTrackSong();
    UIMasterTrackInspector* inspector = nullptr;
};

// The registry slot builds the inspector on the bus once, under the name the song view looks for.
TEST_F(UIMasterTrackInspectorTest, TheRegistrySlotBuildsTheInspectorOnce)
{
    inspector->Release();
    inspector = nullptr;
    RegisterMasterTrackInspector(editor);
    EditorPanelRegistry& registry = editor.GetPanelRegistry();
    const EditorPanelRegistry::slot* slot = registry.SlotAt(registry.IndexOf("UIMasterTrackInspector"));
    ASSERT_NE(slot, nullptr);
    ASSERT_TRUE(slot->builder);
    PanelBuildOutput output;
    EXPECT_TRUE(slot->builder(editor, output));
    EXPECT_TRUE(slot->builder(editor, output));
    auto* built = dynamic_cast<UIMasterTrackInspector*>(editor.GetBusContext()->FindChild("MasterTrack"));
    ASSERT_NE(built, nullptr);
    EXPECT_STREQ(built->title.String(), "Master Track");
    EXPECT_EQ(output.page, nullptr);
    built->Release();
}

// The three kept options are written at destruction even unchanged, each replacing the entry before it.
TEST_F(UIMasterTrackInspectorTest, DestructionWritesTheKeptOptions)
{
    PMessage* state = inspector->EffectiveState();
    state->RemoveName("keeprhy");
    state->AddInt32("keeprhy", 7);
    inspector->keepHarmonicRhythm = 1;
    inspector->removeRepeatedChords = 1;
    Context* bus = editor.GetBusContext();
    inspector->Release();
    inspector = nullptr;
    const PMessage* saved = bus->EffectiveState();
    ASSERT_NE(saved, nullptr);
    // The state of a context goes to its parent under its name.
    PMessage kept;
    ASSERT_EQ(saved->FindMessage("MasterTrack", &kept), 0);
    int32_t value = -1;
    EXPECT_EQ(kept.FindInt32("keeprhy", &value), 0);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(kept.FindInt32("keeprhy", &value, 1), -1) << "an earlier entry was left";
    EXPECT_EQ(kept.GetInt32("remrepch"), 1);
    EXPECT_EQ(kept.GetInt32("openprgb", -1), 0);
}

// Codes the inspector takes without doing anything, and the empty Actions view: the hint and the set-up.
TEST_F(UIMasterTrackInspectorTest, NothingSelectedShowsOnlyTheHint)
{
    EXPECT_TRUE(Send(FourCC("TimP")));
    EXPECT_TRUE(Send(FourCC("TimL")));
    inspector->Refresh(nullptr, false);
    EXPECT_EQ(ShownNames(inspector->actionsView), (std::vector<std::string>{"no selection", "Stru"}));
    EXPECT_EQ(inspector->generateButton, nullptr);
}

// 'open' with a fragment that is not selected makes it the only one the inspector works on.
TEST_F(UIMasterTrackInspectorTest, OpeningOnAnUnselectedChordSelectsItAlone)
{
    Slot(0)->selected = true;
    Slot(1)->selected = true;
    PMessage open(FourCC("open"));
    open.AddPointer("fragment", Slot(3));
    EXPECT_TRUE(inspector->MessageReceived(&open));
    ASSERT_EQ(inspector->selection.CountItems(), 1);
    EXPECT_EQ(inspector->selection.ItemAt(0), Slot(3));
    EXPECT_EQ(inspector->currentFragment, Slot(3));

    // Opened on one of the selected chords, the selection stays and the first is edited.
    PMessage again(FourCC("open"));
    again.AddPointer("fragment", Slot(1));
    inspector->MessageReceived(&again);
    EXPECT_EQ(inspector->selection.CountItems(), 2);
    EXPECT_FALSE(inspector->multipleText->IsHidden());
    EXPECT_STREQ(inspector->multipleText->GetText().String(),
                 "Multiple (2) chords selected! Editing the first one...");
}

// A change to a fragment neither shown nor above the shown one leaves the panel as it was; a change to the
// shown fragment or its line refreshes it.
TEST_F(UIMasterTrackInspectorTest, UnrelatedChangesDoNotRefresh)
{
    Slot(1)->selected = true;
    Broadcast("FragmentSelectionChanged", Slot(1));
    ASSERT_EQ(inspector->currentFragment, Slot(1));
    EXPECT_EQ(inspector->lengthController->Length(), 1024);

    Slot(1)->length = 512;
    Slot(2)->selected = false;
    Broadcast("FragmentDataChanged", Slot(2));
    EXPECT_EQ(inspector->lengthController->Length(), 1024) << "refreshed for an unrelated fragment";
    Broadcast("FragmentDataChanged", Line());
    EXPECT_EQ(inspector->lengthController->Length(), 512);
}

// A selection broadcast sets the number of chords: the count of chord slots, or a line's children.
TEST_F(UIMasterTrackInspectorTest, TheSelectionSetsTheNumberOfChords)
{
    Slot(0)->selected = true;
    Slot(2)->selected = true;
    Broadcast("FragmentSelectionChanged", nullptr);
    EXPECT_EQ(inspector->numberOfChords, 2);
    Root()->ClearSelection();
    Line()->selected = true;
    Broadcast("FragmentSelectionChanged", Line());
    EXPECT_EQ(inspector->numberOfChords, 4);
}

// The composition shows its title, composer, naming and host boxes; its own values cannot be unticked.
TEST_F(UIMasterTrackInspectorTest, TheCompositionDefinesItsOwnValues)
{
    song->composer = "Ada";
    inspector->Refresh(Root(), false);
    EXPECT_FALSE(inspector->composerField->IsHidden());
    EXPECT_STREQ(inspector->composerField->GetText(), "Ada");
    EXPECT_FALSE(inspector->namingMenu->IsHidden());
    EXPECT_FALSE(inspector->hostTempoBox->IsHidden());
    EXPECT_FALSE(inspector->hostSignatureBox->IsHidden());
    for (UICheckBox* box : {inspector->scaleBox, inspector->tempoBox, inspector->signatureBox})
    {
        EXPECT_EQ(box->GetState(), 1);
        EXPECT_FALSE(box->IsEnabled());
    }
    EXPECT_TRUE(inspector->lengthRow->IsHidden());
    EXPECT_TRUE(inspector->chordRow->IsHidden());
}

// A line is named by its position while lines may not be renamed; a chord slot has no name row, but a chord
// and a guitar chord row showing that slot's fingering.
TEST_F(UIMasterTrackInspectorTest, LinesAndChordSlots)
{
    SongFragment::SetLinesCanBeRenamed(false);
    Line()->selected = true;
    inspector->Refresh(Line(), false);
    EXPECT_FALSE(inspector->nameField->IsEnabled());
    EXPECT_TRUE(inspector->composerField->IsHidden());
    EXPECT_FALSE(inspector->lengthRow->IsHidden());
    EXPECT_EQ(inspector->lengthController->Length(), 4096);
    EXPECT_TRUE(inspector->guitarChordRow->IsHidden());
    EXPECT_EQ(inspector->guitarChordView->Fragment(), nullptr);

    Root()->ClearSelection();
    Slot(2)->selected = true;
    Slot(2)->chord.Assign(SongFragment::DefaultChord(), false);
    inspector->Refresh(Slot(2), false);
    EXPECT_TRUE(inspector->nameRow->IsHidden());
    EXPECT_FALSE(inspector->chordRow->IsHidden());
    EXPECT_TRUE(inspector->chordController->IsEnabled());
    EXPECT_EQ(inspector->scaleBox->GetState(), 0) << "a slot without its own scale inherits it";
    EXPECT_FALSE(inspector->scaleController->IsEnabled());
    EXPECT_FALSE(inspector->guitarChordRow->IsHidden());
    EXPECT_TRUE(inspector->guitarChordView->IsEnabled());
    EXPECT_EQ(inspector->guitarChordView->Fragment(), Slot(2));

    // Another slot: the view follows it.
    Root()->ClearSelection();
    Slot(3)->selected = true;
    inspector->Refresh(Slot(3), false);
    EXPECT_EQ(inspector->guitarChordView->Fragment(), Slot(3));

    // A song about to be replaced leaves nothing of it in the panel.
    Broadcast("SongChanged", nullptr);
    EXPECT_EQ(inspector->currentFragment, nullptr);
    EXPECT_TRUE(inspector->selection.IsEmpty());
    EXPECT_EQ(inspector->guitarChordView->Fragment(), nullptr);
}

// With nothing current every control is disabled, every box unticked, the length 256.
TEST_F(UIMasterTrackInspectorTest, NoCurrentFragmentDisablesEverything)
{
    inspector->Refresh(Root(), false);
    inspector->currentFragment = nullptr;
    inspector->UpdateMasterTrackPropertiesView();
    EXPECT_EQ(inspector->lengthController->Length(), 256);
    EXPECT_FALSE(inspector->nameField->IsEnabled());
    EXPECT_FALSE(inspector->tempoController->IsEnabled());
    EXPECT_FALSE(inspector->signatureController->IsEnabled());
    for (UICheckBox* box : {inspector->scaleBox, inspector->tempoBox, inspector->signatureBox,
                            inspector->rulesBox, inspector->hostTempoBox, inspector->hostSignatureBox})
        EXPECT_EQ(box->GetState(), 0);
    EXPECT_EQ(inspector->guitarChordView->Fragment(), nullptr);
    EXPECT_FALSE(inspector->guitarChordView->IsEnabled());
    EXPECT_FALSE(inspector->guitarChordCaption->IsEnabled());
}

// The inherited tempo and signature: the first own value up the tree, the host's where a fragment follows it.
TEST_F(UIMasterTrackInspectorTest, InheritedValuesWalkUp)
{
    Root()->ChildAt(0)->tempo = 90;
    Root()->ChildAt(0)->signature = TimeSignature(3, 4);
    EXPECT_FLOAT_EQ(InheritedTempo(Slot(0)), 90);
    EXPECT_FLOAT_EQ(TempoInForce(Root()), 120);
    EXPECT_EQ(InheritedSignature(Line()), TimeSignature(3, 4));
    Root()->ChildAt(0)->signature = TimeSignature::ExternalMarker();
    EXPECT_EQ(SignatureInForce(Slot(0)), TimeSignature::FourFour());
}

// Ticking "Host Tempo" on the composition makes every other fragment inherit its tempo.
TEST_F(UIMasterTrackInspectorTest, HostTempoOnTheCompositionResetsEveryOtherTempo)
{
    Root()->ChildAt(0)->tempo = 90;
    Slot(1)->tempo = 140;
    inspector->Refresh(Root(), false);
    inspector->hostTempoBox->SetState(1);
    inspector->hostTempoBox->Invoke(1);
    EXPECT_FLOAT_EQ(Root()->tempo, -2.0f);
    Root()->ForEach(
        [](SongFragment* node)
        {
            if (node->level > 0)
            {
                EXPECT_FLOAT_EQ(node->tempo, -1.0f) << "level " << node->level;
            }
        });
}

// A composition that follows the program's tempo keeps "Host Tempo" ticked, as a new one starts; in the
// program of its own, with no host to follow, a part or line may still take a tempo of its own.
TEST_F(UIMasterTrackInspectorTest, WithoutAHostPartsAndLinesMayOverrideAFollowedTempo)
{
    ASSERT_EQ(editor.GetUnit(), nullptr);
    Root()->tempo = -2.0f;
    inspector->Refresh(Root(), false);
    EXPECT_EQ(inspector->hostTempoBox->GetState(), 1);
    EXPECT_TRUE(inspector->hostTempoBox->IsEnabled());
    EXPECT_FALSE(inspector->tempoController->IsEnabled()) << "the followed tempo itself";
    for (SongFragment* fragment : {Root()->ChildAt(0), Line()})
    {
        SCOPED_TRACE(fragment->level);
        Root()->ClearSelection();
        fragment->selected = true;
        inspector->Refresh(fragment, false);
        EXPECT_TRUE(inspector->tempoBox->IsEnabled());
        EXPECT_EQ(inspector->tempoBox->GetState(), 0);
        EXPECT_TRUE(inspector->hostTempoBox->IsHidden());
    }
}

// Switching the naming between two roman namings converts nothing; back to note names recomputes.
TEST_F(UIMasterTrackInspectorTest, NamingChanges)
{
    Slot(1)->chord.Assign(SongFragment::DefaultChord(), false);
    const auto naming = [&](int32_t value)
    {
        PMessage message(FourCC("Chrd"));
        message.AddInt32("naming", value);
        EXPECT_TRUE(inspector->MessageReceived(&message));
    };
    naming(1);
    EXPECT_EQ(Root()->chordNaming, 1);
    const BasicChord before(Slot(1)->chord);
    naming(2);
    EXPECT_EQ(Root()->chordNaming, 2);
    EXPECT_EQ(Slot(1)->chord.root, before.root);
    EXPECT_EQ(Slot(1)->chord.kind, before.kind);
    naming(0);
    EXPECT_EQ(Root()->chordNaming, 0);
}

// A name used under the same parent is refused and the field shows the old name again.
TEST_F(UIMasterTrackInspectorTest, RenamingToAUsedNameIsRefused)
{
    auto* second = new SongFragment;
    second->name = "Verse";
    Root()->AddChild(second);
    auto* line = new SongFragment;
    second->AddChild(line);
    auto* slot = new SongFragment;
    slot->length = 1024;
    line->AddChild(slot);
    song->SetStructureChanged(false);
    song->UpdateStructure();
    SongFragment* first = Root()->ChildAt(0);
    first->name = "Intro";
    first->selected = true;
    inspector->Refresh(first, false);
    inspector->nameField->SetText("Verse");
    PMessage rename(FourCC("SSna"));
    rename.AddBool("enterpressed", true);
    inspector->MessageReceived(&rename);
    EXPECT_STREQ(first->name.String(), "Intro");
    EXPECT_STREQ(inspector->nameField->GetText(), "Intro");

    inspector->nameField->SetText("Chorus");
    inspector->MessageReceived(&rename);
    EXPECT_STREQ(first->name.String(), "Chorus");
}

// The scale override box: on, the fragment takes the inherited scale as its own; off, it inherits again.
TEST_F(UIMasterTrackInspectorTest, TheScaleOverrideTakesTheInheritedScale)
{
    Slot(0)->selected = true;
    inspector->Refresh(Slot(0), false);
    PMessage on(FourCC("frSo"));
    on.AddInt32("state", 1);
    inspector->MessageReceived(&on);
    EXPECT_TRUE(Slot(0)->HasScale());
    EXPECT_EQ(Slot(0)->scale.root, Root()->scale.root);
    EXPECT_TRUE(inspector->scaleController->IsEnabled());
    PMessage off(FourCC("frSo"));
    off.AddInt32("state", 0);
    inspector->MessageReceived(&off);
    EXPECT_FALSE(Slot(0)->HasScale());
    EXPECT_FALSE(inspector->scaleController->IsEnabled());
}

// The generation section for two selected bars proposes one chord a bar and allows one a beat.
TEST_F(UIMasterTrackInspectorTest, TwoBarsProposeTwoChords)
{
    TestChordLibrary chordNames;
    TestScaleLibrary scaleNames;
    ChordProgressionRuleDB rules{nullptr};
    Slot(1)->selected = true;
    Slot(2)->selected = true;
    Broadcast("FragmentSelectionChanged", nullptr);
    inspector->numberOfChords = 0;
    inspector->Refresh(nullptr, false);
    ASSERT_NE(inspector->chordCountSlider, nullptr);
    EXPECT_EQ(inspector->numberOfChords, 2);
    EXPECT_FLOAT_EQ(inspector->chordCountSlider->GetValue(), 2);
    EXPECT_NE(inspector->connectPreviousBox, nullptr) << "the chord before the region";
    EXPECT_FALSE(inspector->generationRuleName.IsEmpty()) << "the first rule set when none is in force";
}

// The views at 1280 x 720 in "Dark V5": the composition's and a chord slot's properties, and the Actions view
// of two chords.
TEST_F(UIMasterTrackInspectorTest, Pictures)
{
    ThemeScope theme{"Dark V5"};
    TestChordLibrary chordNames;
    TestScaleLibrary scaleNames;
    ChordProgressionRuleDB rules{nullptr};
    song->composer = "Ada Lovelace";
    song->SetName("Sketch");
    const auto picture = [](UIElement* view, const char* golden)
    {
        view->RecalculateLayout(0, 0);
        const float width = std::ceil(view->GetFrame().Width());
        const float height = std::ceil(view->GetFrame().Height());
        view->RecalculateLayout(width, height);
        PDrawSurface canvas = WindowCanvas(1280, 720);
        UIWindowBase::DrawDetached(view, PRect(0, 0, width, height), &canvas);
        EXPECT_TRUE(MatchesGolden(canvas, golden));
    };
    inspector->Refresh(Root(), false);
    picture(inspector->propertiesView, "master_track_inspector_properties");
    // A chord slot: its chord and the guitar chord row with the chord's fingering.
    Slot(1)->chord.Assign(BasicChord("G"), false);
    Slot(1)->selected = true;
    inspector->Refresh(Slot(1), false);
    picture(inspector->propertiesView, "master_track_inspector_chord_slot");
    Root()->ClearSelection();
    Slot(1)->selected = true;
    Slot(2)->selected = true;
    Broadcast("FragmentSelectionChanged", nullptr);
    picture(inspector->actionsView, "master_track_inspector_actions");
}
// The chord tools' highlight requests switch the open panel to its Properties view and flash the rule menu
// or the scale selector in the window.
TEST_F(UIMasterTrackInspectorTest, HighlightRequestsShowThePropertiesAndFlash)
{
    HeadlessPlatform platform;
    auto* window = new UIKitWindow(&platform, PRect(0, 0, 1280, 720), "editor", "Test");
    window->SetRootElement(new UIElement(PRect(0, 0, 1280, 720), "root", 0, 1, 64000, 1, 64000, 1, 1),
                           nullptr, true, false);
    window->RunFrame();
    Slot(1)->selected = true;
    PMessage open(FourCC("open"));
    open.AddPointer("fragment", Slot(1));
    // As the song view sends it: its element window.
    open.AddPointer("window", static_cast<UIElementWindow*>(window));
    open.AddPoint("pos", PPoint(40, 40));
    inspector->MessageReceived(&open);
    ASSERT_TRUE(inspector->displayer.IsOpen());
    PMessage actions(FourCC("Sele"));
    actions.AddInt32("index", 1);
    inspector->MessageReceived(&actions);
    UIElement* root = inspector->displayer.root;
    // The panel shows each view inside the group that scrolls it.
    const auto shownView = [&]
    {
        auto* body = dynamic_cast<UIScrollGroup*>(root->ChildAt(root->CountChildren() - 1));
        return body != nullptr ? body->Content() : nullptr;
    };
    ASSERT_EQ(shownView(), inspector->actionsView);

    for (const bool rules : {true, false})
    {
        SCOPED_TRACE(rules ? "HLcr" : "HLsc");
        const int32_t layers = window->CountLayers();
        EXPECT_TRUE(Send(rules ? FourCC("HLcr") : FourCC("HLsc")));
        EXPECT_EQ(inspector->activeIndex, 0);
        EXPECT_EQ(shownView(), inspector->propertiesView);
        ASSERT_EQ(window->CountLayers(), layers + 1) << "no flash";
        UIElement* flash = window->LayerAt(layers)->element;
        UIElement* target = rules ? static_cast<UIElement*>(inspector->ruleMenu)
                                  : static_cast<UIElement*>(inspector->scaleController);
        EXPECT_EQ(flash->GetFrame().Width(), target->GetFrame().Width() + 8);
    }
    inspector->Release();
    inspector = nullptr;
    window->Quit();
}
// The AI section: absent while the AI functions are off (below 0), shown disabled at 0, usable above.
TEST_F(UIMasterTrackInspectorTest, TheAISectionFollowsTheSetting)
{
    Slot(1)->selected = true;
    for (const auto& [setting, shown, enabled] :
         {std::tuple{-1, false, false}, {0, true, false}, {1, true, true}})
    {
        SCOPED_TRACE(setting);
        editor.Preferences().enable_ai_functions = setting;
        inspector->Refresh(Slot(1), false);
        EXPECT_EQ(inspector->aiSuggestButton != nullptr, shown);
        if (inspector->aiSuggestButton != nullptr)
        {
            EXPECT_EQ(inspector->aiSuggestButton->IsEnabled(), enabled);
        }
    }
}
std::vector<std::string> CollectedScaleLinks(UIElement* group)
{
    std::vector<std::string> links;
    for (int i = 0; i < group->CountChildren(); ++i)
        if (auto* link = dynamic_cast<UIURLString*>(group->ChildAt(i)))
            links.emplace_back(link->GetText().String());
    return links;
}

// The scales that fit one selected C major chord: at most 20, the major and minor ones first, each with the
// chord's degree in it; a click puts the scale on the fragment that set the scale in force, a Ctrl-click on
// the chord slot itself.
TEST_F(UIMasterTrackInspectorTest, CollectedScalesForOneChord)
{
    TheorySettingsForTest settings;
    ScaleDB scales;
    ASSERT_EQ(scales.LoadListFile(nullptr, DefaultDataFile("Scales/DefaultScales.vqSCAL").c_str(), 0), 0);
    TestChordLibrary chordNames;
    Slot(1)->chord.Assign(BasicChord("C"), false);
    ASSERT_GT(Slot(1)->chord.intervals.Count(), 0);
    Slot(1)->selected = true;
    Broadcast("FragmentSelectionChanged", Slot(1));
    std::unique_ptr<UIElement> shown(inspector->PrepareCollectScalesUI(false));
    const std::vector<std::string> links = CollectedScaleLinks(shown.get());
    ASSERT_EQ(links.size(), 20u);
    EXPECT_EQ(inspector->collectedScales.CountItems(), 20);
    for (int i = 1; i < inspector->collectedScales.CountItems(); ++i)
        EXPECT_LE(inspector->collectedScales.ItemAt(i - 1)->GetKindRank(),
                  inspector->collectedScales.ItemAt(i)->GetKindRank());
    EXPECT_NE(links[0].find(" ("), std::string::npos) << links[0];
    EXPECT_EQ(links[0].back(), ')');

    const Scale* chosen = inspector->collectedScales.ItemAt(1);
    inspector->ChooseCollectedScale(chosen, false);
    EXPECT_EQ(Root()->scale.GetName(), chosen->GetName()) << "the scale in force came from the composition";
    EXPECT_FALSE(Slot(1)->HasScale());
    inspector->ChooseCollectedScale(inspector->collectedScales.ItemAt(2), true);
    EXPECT_TRUE(Slot(1)->HasScale());
}

// With no scale that fits, the list says so.
TEST_F(UIMasterTrackInspectorTest, NoFittingScaleShowsNone)
{
    ScaleDB empty;
    Slot(1)->chord.Assign(SongFragment::DefaultChord(), false);
    Slot(1)->selected = true;
    Slot(2)->selected = true;
    Broadcast("FragmentSelectionChanged", Slot(1));
    ASSERT_EQ(inspector->selection.CountItems(), 2);
    std::unique_ptr<UIElement> shown(inspector->PrepareCollectScalesUI(false));
    EXPECT_TRUE(CollectedScaleLinks(shown.get()).empty());
    const auto* last = dynamic_cast<UIString*>(shown->ChildAt(shown->CountChildren() - 1));
    ASSERT_NE(last, nullptr);
    EXPECT_STREQ(last->GetText().String(), "(None)");
    const auto* note = dynamic_cast<UIString*>(shown->ChildAt(1));
    ASSERT_NE(note, nullptr);
    EXPECT_STREQ(note->GetText().String(), "(Click to replace current scale)");
}
std::vector<int> FillRoots(const std::vector<BasicChord>& chords)
{
    std::vector<int> roots;
    for (const BasicChord& chord : chords)
        roots.push_back(chord.root % 12);
    return roots;
}

// The fill sources on C major and A minor: the scale's chords, on the twelve keys, and all twelve from the
// root.
TEST_F(UIMasterTrackInspectorTest, FillSourcesTable)
{
    TestChordLibrary chordNames;
    TestScaleLibrary scaleNames;
    Scale major = SongFragment::DefaultScale();
    Scale minor;
    minor.SetMajorOrMinor(9, true);
    EXPECT_EQ(FillRoots(MasterTrackFillChords(major, 0)), (std::vector<int>{0, 2, 4, 5, 7, 9, 11}));
    EXPECT_EQ(FillRoots(MasterTrackFillChords(major, 4)),
              (std::vector<int>{0, 0, 2, 2, 4, 5, 5, 7, 7, 9, 9, 11}));
    const std::vector<int> chromatic = FillRoots(MasterTrackFillChords(minor, 2));
    ASSERT_EQ(chromatic.size(), 12u);
    EXPECT_EQ(chromatic.front(), 9);
    EXPECT_EQ(chromatic.back(), 8);
    EXPECT_EQ(FillRoots(MasterTrackFillChords(minor, 1)).front(), 0);
    EXPECT_TRUE(MasterTrackFillChords(major, 100).empty());
}

// A C major scale has no "from C" entries in the fill menu; A minor has them.
TEST_F(UIMasterTrackInspectorTest, TheFillMenuHidesTheFromCEntriesOnC)
{
    TestChordLibrary chordNames;
    TestScaleLibrary scaleNames;
    Slot(1)->selected = true;
    Broadcast("FragmentSelectionChanged", Slot(1));
    ASSERT_NE(inspector->fillMenu, nullptr);
    const auto labels = [&]
    {
        std::vector<std::string> out;
        for (int i = 0; i < inspector->fillMenu->CountChoices(); ++i)
            out.emplace_back(inspector->fillMenu->ChoiceAt(i)->label.String());
        return out;
    };
    std::vector<std::string> onC = labels();
    EXPECT_EQ(onC.size(), 6u);
    for (const std::string& label : onC)
        EXPECT_EQ(label.find("from C"), std::string::npos) << label;
    Root()->scale.SetMajorOrMinor(9, true);
    Broadcast("FragmentSelectionChanged", Slot(1));
    EXPECT_EQ(labels().size(), 8u);
}
// The selected chords as a progression: repeated chords left out when asked, lengths kept or not.
TEST_F(UIMasterTrackInspectorTest, SelectedChordsAsAProgression)
{
    TestChordLibrary chordNames;
    TestScaleLibrary scaleNames;
    // C C G G C over four slots and one more of a second line.
    auto* extra = new SongFragment;
    extra->length = 1024;
    Line()->AddChild(extra);
    song->SetStructureChanged(false);
    song->UpdateStructure();
    const char* names[] = {"C", "C", "G", "G", "C"};
    for (int i = 0; i < 5; ++i)
    {
        Slot(i)->chord.Assign(BasicChord(names[i]), false);
        Slot(i)->selected = true;
    }
    Broadcast("FragmentSelectionChanged", nullptr);
    ASSERT_EQ(inspector->selection.CountItems(), 5);
    const auto roots = [](const ChordProgression& progression)
    {
        std::vector<int> out;
        for (int i = 0; i < progression.CountChords(); ++i)
            out.push_back(progression.chords.ItemAt(i)->root % 12);
        return out;
    };
    inspector->removeRepeatedChords = 1;
    std::unique_ptr<ChordProgression> kept = inspector->CollectSelectedChords(true);
    EXPECT_EQ(roots(*kept), (std::vector<int>{0, 7, 0}));
    EXPECT_EQ(kept->chords.ItemAt(0)->length, 1024);
    EXPECT_FALSE(kept->name.IsEmpty());
    inspector->removeRepeatedChords = 0;
    std::unique_ptr<ChordProgression> all = inspector->CollectSelectedChords(false);
    EXPECT_EQ(all->CountChords(), 5);
    EXPECT_EQ(all->chords.ItemAt(0)->length, 0);

    // The section's boxes set the options from their state; the panel's own 'opn!' leaves them.
    inspector->Refresh(nullptr, false);
    ASSERT_NE(inspector->addRulesMenu, nullptr);
    PMessage shown(FourCC("opn!"));
    inspector->MessageReceived(&shown);
    EXPECT_EQ(inspector->openProgressionsBrowser, 0);
    PMessage box(FourCC("opn!"));
    box.AddInt32("state", 1);
    inspector->MessageReceived(&box);
    EXPECT_EQ(inspector->openProgressionsBrowser, 1);
}

// "Open chords in progression editor", its button's code and its shortcut, hands the Chord Selector a new
// progression of the selected chords with their lengths, in the group "New"; nothing goes with no selection.
TEST_F(UIMasterTrackInspectorTest, SelectedChordsOpenInTheProgressionEditor)
{
    TestChordLibrary chordNames;
    TestScaleLibrary scaleNames;
    std::vector<std::pair<int, int32_t>> received;
    std::string group;
    int calls = 0;
    editor.MutableCommandTable().Add(kOpenProgressionInChordSelector,
                                     [&](TESKEditor&, PMessage& message)
                                     {
                                         ++calls;
                                         const auto* progression = static_cast<const ChordProgression*>(
                                             message.GetPointer("progression"));
                                         ASSERT_NE(progression, nullptr);
                                         for (int i = 0; i < progression->CountChords(); ++i)
                                             received.emplace_back(progression->chords.ItemAt(i)->root % 12,
                                                                   progression->chords.ItemAt(i)->length);
                                         group = message.GetString("group", 0);
                                     });
    EXPECT_TRUE(Send(FourCC("ChPR")));
    EXPECT_EQ(calls, 0);

    const char* names[] = {"C", "F", "G"};
    for (int i = 0; i < 3; ++i)
    {
        Slot(i)->chord.Assign(BasicChord(names[i]), false);
        Slot(i)->selected = true;
    }
    Slot(1)->length = 512;
    Broadcast("FragmentSelectionChanged", nullptr);
    // Saving's "Do not save chord lengths" does not reach the editor.
    inspector->doNotSaveChordLengths = true;
    EXPECT_TRUE(Send(FourCC("ChPR")));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(received, (std::vector<std::pair<int, int32_t>>{{0, 1024}, {5, 512}, {7, 1024}}));
    EXPECT_EQ(group, "New");

    // The Actions view offers it as a button with that code.
    inspector->Refresh(nullptr, false);
    UIElement* button =
        inspector->actionsView != nullptr ? inspector->actionsView->FindChild("ChPR") : nullptr;
    ASSERT_NE(button, nullptr);
}

// Adding the selected chords to a rule set learns their transitions there; a missing set changes nothing.
TEST_F(UIMasterTrackInspectorTest, SelectedChordsAddedToRules)
{
    TestChordLibrary chordNames;
    TestScaleLibrary scaleNames;
    ChordProgressionRuleDB rules{nullptr};
    auto* set = new ChordProgressionRule;
    set->name = "Learned";
    ChordProgressionRule* held = rules.AddRuleSet(set);
    const char* names[] = {"C", "F", "G"};
    for (int i = 0; i < 3; ++i)
    {
        Slot(i)->chord.Assign(BasicChord(names[i]), false);
        Slot(i)->selected = true;
    }
    Broadcast("FragmentSelectionChanged", nullptr);
    inspector->addToRulesRuleName = "Missing";
    inspector->AddChordsToRules(nullptr);
    EXPECT_EQ(held->transition_rules.CountItems(), 0);
    // The rules editor page showing that set shows the learned rules at once.
    auto* page = new ProgressionRulesEditorContext(&editor, editor.GetBusContext());
    ASSERT_EQ(ProgressionRulesEditorContext::Of(editor), page);
    std::unique_ptr<UIElement> panel(page->CreatePanel(nullptr));
    page->ShowRuleSet(held);
    const auto chordButtons = [&panel]
    {
        int count = 0;
        panel->FindIf(
            [&count](UIElement* e)
            {
                if (e->GetName() != nullptr && std::strcmp(e->GetName(), "chd") == 0) ++count;
                return false;
            });
        return count;
    };
    const int before = chordButtons();
    inspector->addToRulesRuleName = "Learned";
    inspector->AddChordsToRules(nullptr);
    EXPECT_GE(held->transition_rules.CountItems(), 2);
    EXPECT_GT(chordButtons(), before) << "the page still shows the set as it was";
    panel.reset();
    page->Release();
}
// The composition's "Guitar setup:" opens the setup editor beside its button; a change updates every chord's
// fingering when forced or when the setup asks for it.
TEST_F(UIMasterTrackInspectorTest, GuitarSetupOpensTheEditorAndUpdatesFingerings)
{
    HeadlessPlatform platform;
    auto* window = new UIKitWindow(&platform, PRect(0, 0, 1280, 720), "editor", "Test");
    window->SetRootElement(new UIElement(PRect(0, 0, 1280, 720), "root", 0, 1, 64000, 1, 64000, 1, 1),
                           nullptr, true, false);
    window->RunFrame();
    PMessage open(FourCC("open"));
    open.AddPointer("fragment", Root());
    open.AddPointer("window", static_cast<UIElementWindow*>(window));
    inspector->MessageReceived(&open);
    ASSERT_FALSE(inspector->guitarSetupRow->IsHidden());
    const int32_t layers = window->CountLayers();
    inspector->guitarSetupButton->Invoke(1);
    EXPECT_EQ(window->CountLayers(), layers + 1) << "no setup editor";

    int updates = 0;
    std::function<void()> saved = UIGuitarChordView::AllChordsUpdater();
    UIGuitarChordView::AllChordsUpdater() = [&updates] { ++updates; };
    guitar_setup setup = CopyGlobalGuitarSetup();
    const bool before = setup.updateAllChords;
    setup.updateAllChords = false;
    SetGlobalGuitarSetup(setup);
    inspector->FindNewFingeringForAllChordsAsync(false);
    EXPECT_EQ(updates, 0);
    inspector->FindNewFingeringForAllChordsAsync(true);
    EXPECT_EQ(updates, 1);
    setup.updateAllChords = true;
    SetGlobalGuitarSetup(setup);
    inspector->FindNewFingeringForAllChordsAsync(false);
    EXPECT_EQ(updates, 2);
    setup.updateAllChords = before;
    SetGlobalGuitarSetup(setup);
    UIGuitarChordView::AllChordsUpdater() = saved;

    Line()->selected = true;
    Broadcast("FragmentSelectionChanged", Line());
    EXPECT_TRUE(inspector->guitarSetupRow->IsHidden());
    inspector->Release();
    inspector = nullptr;
    window->Quit();
}
} // namespace

// Beside a song editor the AI section gets the settings button, which follows the setting as the other AI
// buttons do, and shows the song editor's last AI progression: with the scale it came on, unless the
// suggestions stick to a scale of the user's own.
TEST_F(UIMasterTrackInspectorTest, BesideASongEditorTheAISectionSharesItsSettingsAndResult)
{
    auto* songEditor = new SongEditorContext(&editor, editor.GetBusContext(), nullptr);
    Slot(1)->selected = true;
    Broadcast("FragmentSelectionChanged", Slot(1));
    ASSERT_FALSE(inspector->selection.IsEmpty());
    for (const auto& [setting, enabled] : {std::pair{0, false}, {1, true}})
    {
        SCOPED_TRACE(setting);
        editor.Preferences().enable_ai_functions = setting;
        inspector->Refresh(Slot(1), false);
        ASSERT_NE(inspector->aiSettingsButton, nullptr);
        EXPECT_EQ(inspector->aiSettingsButton->IsEnabled(), enabled);
        EXPECT_EQ(std::string(inspector->aiSettingsButton->HelpText().String()),
                  "Set genre, mood, complexity and other LLM settings");
    }
    EXPECT_EQ(inspector->aiResult, songEditor->AIProgression());

    const ChordProgression reply(PString("Dm7 G7 Cmaj7"));
    for (int i = 0; i < reply.CountChords(); ++i)
        songEditor->AIProgression()->progression.InsertChord(*reply.GetChord(i), i);
    songEditor->AIProgression()->scale.SetFromText("D Dorian");
    const auto shownScale = [&]
    {
        UIElement* group = inspector->aiResultGroup;
        if (group == nullptr || group->CountChildren() != 1) return std::string("(no panel)");
        return std::string(group->FindChild("aiscale") != nullptr ? "scale" : "no scale");
    };
    for (const auto& [stick, expected] : {std::pair{0, "scale"}, {1, "no scale"}})
    {
        SCOPED_TRACE(stick);
        editor.Preferences().ai_use_scale = static_cast<int8_t>(stick);
        inspector->Refresh(Slot(1), false);
        EXPECT_EQ(shownScale(), expected);
    }
    EXPECT_EQ(inspector->aiReplaceButton, nullptr) << "without a song view there is no panel to open";

    // With the song editor's page: the replacement button, for a selection only.
    songEditor->SetSong(song.get());
    std::unique_ptr<UIElement> page(songEditor->CreatePanel());
    ASSERT_NE(songEditor->GetSongView(), nullptr);
    inspector->Refresh(Slot(1), false);
    ASSERT_NE(inspector->aiReplaceButton, nullptr);
    EXPECT_EQ(std::string(inspector->aiReplaceButton->HelpText().String()),
              "Suggest chord replacement based on genre/mood/complexity settings");
    Slot(1)->selected = false;
    Broadcast("FragmentSelectionChanged", nullptr);
    inspector->Refresh(Root(), false);
    EXPECT_TRUE(inspector->selection.IsEmpty());
    EXPECT_EQ(inspector->aiReplaceButton, nullptr);

    inspector->Release();
    inspector = nullptr;
    page.reset();
    songEditor->Release();
}
