#include "tests/editor/EditorFilesFixture.h"
#include "tests/editor/chords/ChordWidgetFixture.h"
#include "tests/support/ElementSearch.h"

#include "editor/DragSources.h"
#include "editor/EditorPanelRegistry.h"
#include "editor/MasterTrackContextName.h"
#include "editor/ai/AIChat.h"
#include "editor/chordpalette/ChordPaletteContext.h"
#include "editor/chords/ChordPreview.h"
#include "editor/chords/ChordRuleQueries.h"
#include "editor/chords/UIChordButton.h"
#include "editor/chords/UIChordSettings.h"
#include "editor/rules/ProgressionRulesEditorContext.h"
#include "editor/timeline/TimeFormat.h"
#include "editor/timeline/UITimelineInspector.h"
#include "framework/Context.h"
#include "framework/PBuffer.h"
#include "framework/PLock.h"
#include "framework/PRandom.h"
#include "library/DatabaseRecord.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "playback/MIDIOutputEvent.h"
#include "playback/RTSongRendererHandler.h"
#include "theory/ChordDB.h"
#include "theory/ChordProgressionDB.h"
#include "theory/progression/ChordProgressionRule.h"
#include "theory/progression/ChordProgressionRuleDB.h"
#include "theory/progression/ChordProgressionRuleFile.h"
#include "ui/controls/UISliderControl.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UIString.h"
#include "ui/toolkit/UITextControl.h"
#include "ui/toolkit/UIUniversalController.h"
#include "ui/window/UIKitWindow.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{
// The editor's default composition (C F G C on "Default Major Scale Rules") with the palette beside it.
class PaletteTarget : public EditorFilesTest
{
public:
    void SetUp() override
    {
        EditorFilesTest::SetUp();
        LoadShippedChords();
        paletteRoot = std::make_unique<Context>(nullptr, "palettetargetroot");
        palette = std::make_unique<ChordPaletteContext>(paletteRoot.get(), editor.get());
        palette->onStatus = [this](const char* text) { statuses.emplace_back(text); };
    }
    void TearDown() override
    {
        palette.reset();
        paletteRoot.reset();
        EditorFilesTest::TearDown();
    }

    std::vector<SongFragment*> Slots()
    {
        SongFragment::List found;
        Current()->rootFragment->CollectByLevel(found, 3, 3);
        return std::vector<SongFragment*>(found.begin(), found.end());
    }
    std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        for (SongFragment* slot : Slots())
            names.push_back(RuleChordName(slot->chord, slot->GetScale()).String());
        return names;
    }
    static int CountStates() { return static_cast<int>(CompositionHistory::Get().Entries().size()) - 1; }

    void OpenOn(SongFragment* slot)
    {
        PMessage open(FourCC("ModF"));
        open.AddPointer("fragment", slot);
        open.AddPoint("position", PPoint(-1, -1));
        open.AddBool("force_open", false);
        palette->HandleWindowMessage(&open);
    }

    ChordProgressionRuleDB rules{nullptr};
    std::unique_ptr<Context> paletteRoot;
    std::unique_ptr<ChordPaletteContext> palette;
    std::vector<std::string> statuses;
};

TEST_F(PaletteTarget, AnOpenRequestTakesTheSlotsChordScaleAndRules)
{
    Edit("Opened", 120);
    OpenOn(Slots()[1]);
    EXPECT_EQ(palette->Target(), kTargetMasterTrack);
    EXPECT_EQ(palette->targetFragment, Slots()[1]);
    EXPECT_EQ(palette->lastFragment, Slots()[1]);
    EXPECT_TRUE(
        BasicChord::IsSameChord(palette->currentChord, *Slots()[1]->GetChord(), &palette->currentScale));
    EXPECT_STREQ(palette->currentScale.name.String(), "Major");
    EXPECT_STREQ(palette->currentRuleSet.name.String(), "Default Major Scale Rules");

    // A slot that has gone from the song is dropped, and the next pick writes nothing.
    SongFragment gone;
    OpenOn(&gone);
    EXPECT_EQ(palette->targetFragment, nullptr);
    EXPECT_FALSE(palette->ApplyChordToTarget());
}

TEST_F(PaletteTarget, TheMasterPanelNamesTheSlotsPlaceInTheTimelinesFormat)
{
    palette->platform = &platform;
    palette->runLooper = false;
    ASSERT_TRUE(palette->EnsureWindow());
    const auto shown = [&]
    {
        OpenOn(Slots()[1]);
        auto* text = dynamic_cast<UIString*>(palette->Window()->GetRootElement()->FindChild("slottext"));
        return text != nullptr ? std::string(text->GetText().View()) : std::string("no slot text");
    };
    // Without a timeline the timeline's default format; then as the timeline is set to show positions.
    EXPECT_EQ(shown(), "Chord At 2.1.00");
    auto* timeline = new UITimelineInspector(editor->GetBusContext(), editor.get());
    struct format_case
    {
        int32_t format;
        const char* text;
    };
    for (const format_case& c : {format_case{time_format::kBarsBeatsTicks, "Chord At 2.1.000"},
                                 format_case{time_format::kBeatsTicks, "Chord At 5.000"},
                                 format_case{time_format::kMinutesSecondsThousandths, "Chord At 0:02.000"}})
    {
        timeline->settings.primaryFormat = c.format;
        EXPECT_EQ(shown(), c.text) << c.format;
    }
}

TEST_F(PaletteTarget, APickOnTheMasterTrackIsOneUndoStepKeepingTheSlotsForm)
{
    Edit("Opened", 120);
    const std::vector<std::string> opened = Names();
    ASSERT_EQ(opened, (std::vector<std::string>{"I", "IV", "V", "I"}));
    const bool degrees = Slots()[1]->chord.degreeMode != 0;
    OpenOn(Slots()[1]);
    const int states = CountStates();

    palette->currentChord.SetFromName("Am");
    OnWindow([&] { EXPECT_TRUE(palette->ApplyChordToTarget()); });
    Drain();
    EXPECT_EQ(CountStates(), states + 1);
    const std::string label = CompositionHistory::Get().Entries().back().label;
    EXPECT_EQ(label.rfind("Chord changed to '", 0), 0u) << label;
    ASSERT_EQ(statuses.size(), 1u);
    EXPECT_EQ(Names()[1], "VIm");
    EXPECT_EQ(Slots()[1]->chord.degreeMode != 0, degrees) << "the slot keeps its kind of chord";
    EXPECT_EQ(Slots()[1]->chord.start, Slots()[1]->start);
    EXPECT_EQ(Slots()[1]->chord.length, Slots()[1]->length);

    Post(file_command::kUndo);
    EXPECT_EQ(Names(), opened);
}

TEST_F(PaletteTarget, DragLeavesAsAMIDIFileOfTheChordsInTheSelectorsScale)
{
    // Degrees of A minor while the song is in C major: another program gets A minor's chords.
    palette->currentScale.SetMajorOrMinor(9, true);
    ChordProgression start(PString("Am Dm E"));
    start.GetChord(0)->length = 512;
    start.GetChord(1)->length = 256;
    start.GetChord(2)->length = 512;
    palette->Progression().Load(&start);
    palette->Progression().ConvertAll(PaletteProgressionEdit::kDegrees, &palette->currentScale);
    ASSERT_NE(palette->Progression().Chords().GetChord(0)->degreeMode, 0);
    PMessage drag;
    ASSERT_TRUE(palette->MakeProgressionDrag(&drag));
    EXPECT_EQ(drag.what, FourCC("DRpr")) << "our windows take it as a progression";
    const std::vector<std::string> files = MessageDragFiles(drag);
    ASSERT_EQ(files.size(), 1u);

    const std::string script = scratch / "dragnotes.py";
    WriteTextFile(script, "import sys, mido\n"
                          "f = mido.MidiFile(sys.argv[1])\n"
                          "on = {}\n"
                          "for tr in f.tracks:\n"
                          "    t = 0\n"
                          "    for m in tr:\n"
                          "        t += m.time\n"
                          "        if m.type == 'note_on' and m.velocity > 0:\n"
                          "            on.setdefault(t * 256 // f.ticks_per_beat, set()).add(m.note % 12)\n"
                          "for k in sorted(on): print(k, ' '.join(str(n) for n in sorted(on[k])))\n");
    FILE* pipe = ::popen(("/usr/bin/python3 '" + script + "' '" + files[0] + "' 2>&1").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        output += buffer;
    ::pclose(pipe);
    EXPECT_EQ(output, "0 0 4 9\n"
                      "512 2 5 9\n"
                      "768 4 8 11\n");

    palette->Progression().Clear();
    PMessage none;
    EXPECT_FALSE(palette->MakeProgressionDrag(&none)) << "nothing to drag";
}

TEST_F(PaletteTarget, ABrowserPhrasePreviewsWithTheSelectorsFlagsChordAndScale)
{
    using namespace chord_preview_option;
    struct flags_case
    {
        int32_t stored;
        uint32_t used;
    };
    // The "what" bits become the phrase browser's; an instrument is always named.
    for (const flags_case& c : {flags_case{int32_t(kWithPreviewInstrument | kChordAndBass),
                                           kWithPreviewInstrument | kBrowserPhrase},
                                flags_case{int32_t(kChord), kWithPreviewInstrument | kBrowserPhrase},
                                flags_case{int32_t(kWithActiveTrack | kPhraseEditor | 0x8000),
                                           kWithActiveTrack | kBrowserPhrase | 0x8000}})
    {
        palette->Settings().SetPreviewOptions(c.stored);
        EXPECT_EQ(palette->PreviewBrowserPhrase(nullptr), c.used) << c.stored;
        EXPECT_EQ(palette->Settings().PreviewOptions(), c.stored) << "the settings stay";
    }
    // A phrase starts the preview over the selector's chord and scale.
    Edit("Opened", 120);
    OnWindow([&] { editor->Previews().InitPreviewInstruments({}); });
    palette->currentChord.SetFromName("Am");
    PhraseDef phrase;
    phrase.length = 512;
    phrase.notes.length = 512;
    phrase.notes.AddEvent(PhraseNoteEvent(0, 256, 69, 100));
    ChordPreviewTiming().lastStart.store(0);
    palette->Settings().SetPreviewOptions(int32_t(kWithPreviewInstrument | kChord));
    palette->PreviewBrowserPhrase(&phrase);
    EXPECT_NE(ChordPreviewTiming().lastStart.load(), 0) << "a preview started";
}

TEST_F(PaletteTarget, SavingAsksBeforeOverwritingOnlyInTheSameGroup)
{
    const std::filesystem::path folder = scratch / "Progressions";
    std::filesystem::create_directories(folder);
    {
        ChordProgressionDB library(folder.c_str());
        ChordProgression start(PString("C G Am F"));
        palette->Progression().Load(&start);
        int asked = 0;
        const auto refuse = [&asked]
        {
            ++asked;
            return false;
        };
        EXPECT_EQ(palette->SaveProgression("Pop", "Axis", refuse), 0);
        EXPECT_EQ(asked, 0);
        EXPECT_EQ(palette->SaveProgression("Pop", "Axis", refuse), 1);
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(palette->SaveProgression("Rock", "Axis", refuse), 0);
        EXPECT_EQ(asked, 1) << "another group does not ask";
        EXPECT_EQ(palette->SaveProgression("Pop", "", refuse), 1) << "an empty name saves nothing";
        EXPECT_EQ(palette->SaveProgression("Pop", "{list of chords}", refuse), 0);
        EXPECT_STREQ(palette->ProgressionGroup().String(), "Pop");
    }
    // A fresh library reads them back from the group files.
    ChordProgressionDB reloaded(folder.c_str());
    reloaded.LoadLibrary();
    ChordProgression found;
    ASSERT_TRUE(reloaded.FindProgression("Axis", &found, "Pop"));
    EXPECT_EQ(found.CountChords(), 4);
    ChordProgression original(PString("C G Am F"));
    EXPECT_TRUE(found.IsEqual(original));
    EXPECT_TRUE(reloaded.FindProgression("Axis", &found, "Rock"));
}

// An AI reply's "Save...": the progression library's dialog for a copy of the reply's progression, which
// asks before overwriting a name of its group, and the editor's registration hands it to the chat.
TEST_F(PaletteTarget, AReplysProgressionSavesThroughTheDialog)
{
    const std::filesystem::path folder = scratch / "Progressions";
    std::filesystem::create_directories(folder);
    {
        ChordProgressionDB library(folder.c_str());
        const auto save = [&](const char* chords, const char* name, std::vector<int32_t> answers)
        {
            return OnWindowAnswering(
                answers,
                [&]
                {
                    ChordPaletteContext::SaveChordProgressionDialog(
                        std::make_unique<ChordProgression>(PString(chords)), window, PPoint(100, 100), "AI");
                    UIElement* dialog = window->LayerAt(window->CountLayers() - 1)->element;
                    auto* nameField = dynamic_cast<UITextControl*>(dialog->FindChild("labl"));
                    ASSERT_NE(nameField, nullptr);
                    EXPECT_STREQ(nameField->GetText(), "{list of chords}");
                    if (name != nullptr) nameField->SetText(name);
                    UIButton* ok = FindButtonLabelled(dialog, "OK");
                    ASSERT_NE(ok, nullptr);
                    ok->Invoke(1);
                });
        };
        save("Am F C G", "Hope", {});
        EXPECT_EQ(save("C G Am F", "Hope", {1}).size(), 1u) << "the same name asks, and Cancel keeps it";
        ChordProgression found;
        ASSERT_TRUE(library.FindProgression("Hope", &found, "AI"));
        EXPECT_TRUE(found.IsEqual(ChordProgression(PString("Am F C G"))));
        save("C G Am F", "Hope", {0});
        ASSERT_TRUE(library.FindProgression("Hope", &found, "AI"));
        EXPECT_TRUE(found.IsEqual(ChordProgression(PString("C G Am F")))) << "OK overwrites";
        save("Dm G C", nullptr, {});
        const PString listed = ChordProgression(PString("Dm G C")).GetChordListText(nullptr);
        EXPECT_TRUE(library.FindProgression(listed.String(), &found, "AI")) << "named by its chords";
    }
    ChordProgressionDB reloaded(folder.c_str());
    reloaded.LoadLibrary();
    ChordProgression found;
    EXPECT_TRUE(reloaded.FindProgression("Hope", &found, "AI")) << "written to the group's file";

    RegisterChordPalette(*editor);
    const EditorPanelRegistry& registry = editor->GetPanelRegistry();
    const auto* slot = registry.SlotAt(registry.IndexOf("ChordPaletteContext"));
    ASSERT_NE(slot, nullptr);
    PanelBuildOutput output;
    OnWindow([&] { EXPECT_TRUE(slot->builder(*editor, output)); });
    EXPECT_TRUE(static_cast<bool>(AIChat::Of(*editor).services.saveChordProgressionDialog));
}

// Back on the Composition page from another page, an open Chord Selector that was given a progression
// meanwhile targets the master track's chord slot it was last opened for again.
TEST_F(PaletteTarget, ReturningToTheCompositionPageTargetsTheLastChordSlotAgain)
{
    palette->platform = &platform;
    palette->runLooper = false;
    ASSERT_TRUE(palette->EnsureWindow());
    RegisterChordPalette(*editor);
    SongFragment* slot = Slots()[2];
    palette->OpenForFragment(true, slot);
    ASSERT_EQ(palette->Target(), kTargetMasterTrack);
    ChordProgression chords(PString("C F G C"));
    palette->OpenForProgression(&chords, "Pop");
    ASSERT_EQ(palette->Target(), kTargetProgression);

    OnWindow([&] { editor->OnMainTabChanged(TESKEditor::MainPageNumber("Phrase Editor")); });
    EXPECT_EQ(palette->Target(), kTargetProgression) << "another page leaves the target alone";
    OnWindow([&] { editor->OnMainTabChanged(TESKEditor::MainPageNumber("Composition")); });
    EXPECT_EQ(palette->Target(), kTargetMasterTrack);
    EXPECT_EQ(palette->targetFragment, slot);
}

TEST_F(PaletteTarget, TheMasterTargetFollowsTheSelectedSlotOnly)
{
    Edit("Opened", 120);
    const auto selectionChanged = [this]
    {
        PMessage event(kContextEventCode);
        event.AddString("name", "FragmentSelectionChanged");
        palette->MessageReceived(&event);
    };
    OpenOn(Slots()[1]);
    palette->currentChord.SetFromName("Em");
    // The slot that is already the target: nothing changes.
    Current()->rootFragment->ClearSelection();
    Slots()[1]->selected = true;
    selectionChanged();
    EXPECT_EQ(palette->targetFragment, Slots()[1]);
    EXPECT_STREQ(palette->currentChord.name.String(), BasicChord("Em").name.String());
    // Another slot becomes the target with its chord.
    Slots()[1]->selected = false;
    Slots()[2]->selected = true;
    selectionChanged();
    EXPECT_EQ(palette->targetFragment, Slots()[2]);
    EXPECT_TRUE(
        BasicChord::IsSameChord(palette->currentChord, *Slots()[2]->GetChord(), &palette->currentScale));
    // With the progression as the target the selection is ignored.
    palette->SetChordTarget(kTargetProgression);
    Slots()[2]->selected = false;
    Slots()[3]->selected = true;
    selectionChanged();
    EXPECT_EQ(palette->targetFragment, Slots()[2]);
    EXPECT_EQ(palette->Target(), kTargetProgression);
    // Nothing selected: nothing happens either.
    palette->SetChordTarget(kTargetMasterTrack);
    Current()->rootFragment->ClearSelection();
    selectionChanged();
    EXPECT_EQ(palette->targetFragment, Slots()[2]);
}

// The master track inspector as the Chord Selector finds it: by its context's name. What it was sent.
class MasterTrackStandIn : public Context
{
public:
    MasterTrackStandIn() : Context(nullptr, kMasterTrackContextName) {}
    bool MessageReceived(PMessage* message) override
    {
        codes.push_back(message->what);
        return true;
    }
    std::vector<uint32_t> codes;
};

// The master panel's "Previous" and "Next" step the master track inspector to the chord before and after:
// each sends its code to the inspector's context.
TEST_F(PaletteTarget, TheMasterPanelsStepButtonsReachTheMasterTrackInspector)
{
    Edit("Opened", 120);
    palette->platform = &platform;
    palette->runLooper = false;
    ASSERT_TRUE(palette->EnsureWindow());
    OpenOn(Slots()[1]);
    palette->RebuildTargetPanel();
    MasterTrackStandIn inspector;
    const auto press = [&](const char* label)
    {
        UIElement* root = palette->Window()->GetRootElement();
        auto* button = dynamic_cast<UIButton*>(root->FindIf(
            [label](UIElement* e)
            {
                auto* b = dynamic_cast<UIButton*>(e);
                return b != nullptr && b->Label() == label;
            }));
        ASSERT_NE(button, nullptr) << label;
        button->Invoke(1);
    };
    press("\xE2\xAF\x87 Previous");
    press("Next \xE2\xAF\x88");
    EXPECT_EQ(inspector.codes, (std::vector<uint32_t>{FourCC("prvC"), FourCC("nexC")}));
}

TEST_F(PaletteTarget, APickWithASelectedProgressionChordReplacesItAndAnInsertionPointInserts)
{
    ChordProgression start(PString("C F G"));
    start.GetChord(1)->length = 768;
    PMessage open(FourCC("ModP"));
    PBuffer flat(1024);
    start.Flatten(&flat);
    open.AddData("progression_data", FourCC("RAWT"), static_cast<uint32_t>(flat.Length()), flat.Data());
    open.AddString("group", "Pop");
    palette->HandleWindowMessage(&open);
    ASSERT_EQ(palette->Target(), kTargetProgression);
    palette->namingScheme = PaletteProgressionEdit::kLetters;
    palette->Progression().Select(1);
    palette->currentChord.SetFromName("Dm7");
    EXPECT_TRUE(palette->ApplyChordToTarget());
    EXPECT_STREQ(palette->Progression().Chords().GetChord(1)->name.String(), BasicChord("Dm7").name.String());
    EXPECT_EQ(palette->Progression().Chords().GetChord(1)->length, 768);
    palette->Progression().ActivateInsertion(3);
    palette->currentChord.SetFromName("C");
    EXPECT_TRUE(palette->ApplyChordToTarget());
    EXPECT_EQ(palette->Progression().Count(), 4);
    // Neither selected nor an insertion point: a pick writes nothing.
    palette->Progression().ActivateInsertion(-1);
    EXPECT_FALSE(palette->ApplyChordToTarget());
    EXPECT_EQ(palette->Progression().Count(), 4);
    EXPECT_TRUE(statuses.empty()) << "progression edits are not the song's history";
}
TEST_F(PaletteTarget, ACircleClickSettingTheScaleWritesItWhereTheSlotsScaleComesFrom)
{
    Edit("Opened", 120);
    OpenOn(Slots()[1]);
    SongFragment* supplier = nullptr;
    Slots()[1]->GetScale(0, &supplier);
    ASSERT_NE(supplier, nullptr);
    const int states = CountStates();
    Scale gMajor;
    gMajor.SetMajorOrMinor(7, false);
    gMajor.UpdateDegreeTable();
    BasicChord d;
    d.SetFromName("D");

    // A plain click with "do not change scale" writes the chord alone.
    palette->co5thSetScaleOption = 0;
    OnWindow([&] { palette->CircleOfFifths_PickSector(d, gMajor, 0, 2); });
    Drain();
    EXPECT_EQ(Slots()[1]->GetScale()->root, 0);
    EXPECT_EQ(CountStates(), states + 1);

    // Ctrl: the clicked ring's scale goes to the fragment that supplies the slot's, with the chord in one
    // step.
    OnWindow([&] { palette->CircleOfFifths_PickSector(d, gMajor, 0x2, 2); });
    Drain();
    EXPECT_EQ(CountStates(), states + 2);
    EXPECT_EQ(Slots()[1]->GetScale()->root, 7);
    EXPECT_EQ(palette->currentScale.root, 7);
    BasicChord written(*Slots()[1]->GetChord());
    written.ResolveScaleDegree(Slots()[1]->GetScale());
    EXPECT_EQ(written.root, 2);

    Post(file_command::kUndo);
    EXPECT_EQ(Slots()[1]->GetScale()->root, 0);
    BasicChord undone(*Slots()[1]->GetChord());
    undone.ResolveScaleDegree(Slots()[1]->GetScale());
    EXPECT_EQ(undone.root, 2) << "the plain click's chord stays";
}
// Alt: the clicked ring's scale holds for the clicked chord alone, on its own slot; its neighbours keep
// theirs.
TEST_F(PaletteTarget, AnAltCircleClickSetsTheScaleForThatChordAlone)
{
    Edit("Opened", 120);
    OpenOn(Slots()[1]);
    ASSERT_GE(Slots().size(), 3u);
    SongFragment* supplier = nullptr;
    Slots()[1]->GetScale(0, &supplier);
    ASSERT_NE(supplier, nullptr);
    ASSERT_NE(supplier, Slots()[1]);
    const int states = CountStates();
    Scale eMinor;
    eMinor.SetMajorOrMinor(4, true);
    eMinor.UpdateDegreeTable();
    BasicChord b;
    b.SetFromName("Bm");

    palette->co5thSetScaleOption = 0;
    OnWindow([&] { palette->CircleOfFifths_PickSector(b, eMinor, 0x4, 2); });
    Drain();
    EXPECT_EQ(CountStates(), states + 1);
    EXPECT_EQ(Slots()[1]->GetScale()->root, 4);
    EXPECT_EQ(palette->currentScale.root, 4);
    EXPECT_EQ(supplier->GetScale()->root, 0) << "the line's scale changed";
    EXPECT_EQ(Slots()[0]->GetScale()->root, 0);
    EXPECT_EQ(Slots()[2]->GetScale()->root, 0);
    BasicChord written(*Slots()[1]->GetChord());
    written.ResolveScaleDegree(Slots()[1]->GetScale());
    EXPECT_EQ(written.root, 11);

    Post(file_command::kUndo);
    EXPECT_EQ(Slots()[1]->GetScale()->root, 0);
}
// The rule engine's own result for the rule set with the same settings and random start.
std::vector<std::string> EngineProgression(const char* ruleSet, int count, float avoidReturn, float diversity,
                                           const Scale& scale)
{
    std::vector<std::string> names;
    ChordProgressionRuleDB* library = GetChordProgressionRuleDB();
    if (library == nullptr) return names;
    std::unique_ptr<ChordProgressionRule> rules;
    {
        PAutoLock lock(library->GetLock());
        DatabaseRecord* record = library->FindRecord(ruleSet, "");
        if (record == nullptr || record->payload == nullptr) return names;
        rules = std::make_unique<ChordProgressionRule>(
            *static_cast<const ChordProgressionRule*>(record->payload));
    }
    SetGlobalRandomState(kGlobalRandomStart);
    ChordProgression progression;
    rules->GenerateProgression(progression, count, true, avoidReturn, diversity, nullptr, nullptr, 0);
    for (BasicChord* chord : progression.chords)
        names.push_back(RuleChordName(*chord, &scale).String());
    return names;
}

TEST_F(PaletteTarget, GenerateTakesTheRuleEnginesProgressionKeepingTheChordLengths)
{
    Edit("Opened", 120);
    palette->platform = &platform;
    palette->runLooper = false;
    ChordProgression start(PString("C Am"));
    start.GetChord(0)->length = 512;
    start.GetChord(1)->length = 256;
    palette->OpenForProgression(&start, "");
    palette->lastRuleSet.SetTo("");
    palette->lastChordCount = 6;
    palette->lastChordDiversity = 0.25f;
    palette->lastAllowReturn = 0;
    const std::vector<std::string> expected =
        EngineProgression("Default Major Scale Rules", 6, 1.0f, 0.25f, palette->currentScale);
    ASSERT_EQ(expected.size(), 6u);

    SetGlobalRandomState(kGlobalRandomStart);
    EXPECT_GE(palette->GenerateProgression(true), 0);
    EXPECT_STREQ(palette->lastRuleSet.String(), "Default Major Scale Rules") << "the song's rule set";
    EXPECT_EQ(palette->Target(), kTargetProgression);
    std::vector<std::string> made;
    for (BasicChord* chord : palette->Progression().Chords().chords)
        made.push_back(RuleChordName(*chord, &palette->currentScale).String());
    EXPECT_EQ(made, expected);
    // The old lengths in order, the last one repeating.
    EXPECT_EQ(palette->Progression().Chords().GetChord(0)->length, 512);
    for (int i = 1; i < 6; ++i)
        EXPECT_EQ(palette->Progression().Chords().GetChord(i)->length, 256) << i;

    // A rule set that is gone changes nothing and says so.
    palette->lastRuleSet.SetTo("No Such Rules");
    EXPECT_EQ(palette->GenerateProgression(true), ChordPaletteContext::kGenerateNoRuleSet);
    EXPECT_STREQ(palette->lastProgressionMessage.String(), "Could not find rule set.");
    EXPECT_EQ(palette->Progression().Count(), 6);
    EXPECT_FALSE(statuses.empty());
}

// The first button labelled text below element.
UIButton* PaletteButtonLabelled(UIElement* element, const char* text)
{
    if (element == nullptr) return nullptr;
    if (auto* button = dynamic_cast<UIButton*>(element); button != nullptr && button->Label() == text)
        return button;
    for (int i = 0; i < element->CountChildren(); ++i)
        if (UIButton* found = PaletteButtonLabelled(element->ChildAt(i), text)) return found;
    return nullptr;
}

// A slider moved by the user: the value, then what the slider reports.
void MoveSlider(UIElement* dialog, const char* name, float value)
{
    auto* slider = dynamic_cast<UISliderControl*>(dialog->FindChild(name));
    ASSERT_NE(slider, nullptr) << name;
    slider->SetValue(value, 3);
    ASSERT_TRUE(slider->changeCallback) << name;
    slider->changeCallback(slider, UI_ACTION_CHANGED);
}

TEST_F(PaletteTarget, TheGenerateDialogStartsFromTheProgressionAndTheSongsRuleSet)
{
    Edit("Opened", 120);
    palette->platform = &platform;
    palette->runLooper = false;
    struct length_case
    {
        const char* chords;
        int32_t stored;
        float shown;
    };
    for (const length_case& c :
         {length_case{"C Am", 4, 4}, length_case{"C Am F G C Am F G", 8, 8},
          length_case{"C C C C C C C C C C C C C C C C C C C C C C C C C C C C C C C C", 32, 30}})
    {
        ChordProgression chords{PString(c.chords)};
        palette->Progression().Load(&chords);
        palette->lastRuleSet.SetTo("");
        std::unique_ptr<UIElement> dialog(palette->BuildGenerateDialog());
        EXPECT_EQ(palette->lastChordCount, c.stored) << c.chords;
        auto* count = dynamic_cast<UISliderControl*>(dialog->FindChild("chordcount"));
        ASSERT_NE(count, nullptr);
        EXPECT_FLOAT_EQ(count->GetValue(), c.shown) << c.chords;
        EXPECT_STREQ(palette->lastRuleSet.String(), "Default Major Scale Rules") << "the song's rule set";
        auto* rules = dynamic_cast<UIMenuField*>(dialog->FindChild("rulesetmenu"));
        ASSERT_NE(rules, nullptr);
        UIMenuItem* marked = rules->GetPopUp()->FindMarkedItem();
        ASSERT_NE(marked, nullptr);
        ASSERT_NE(marked->Message(), nullptr);
        EXPECT_STREQ(marked->Message()->GetString("rulename"), "Default Major Scale Rules");
    }

    // A rule set that is gone gives way to the first one of the library.
    palette->lastRuleSet.SetTo("No Such Rules");
    std::unique_ptr<UIElement> dialog(palette->BuildGenerateDialog());
    auto* rules = dynamic_cast<UIMenuField*>(dialog->FindChild("rulesetmenu"));
    ASSERT_NE(rules, nullptr);
    ASSERT_GT(rules->GetPopUp()->CountItems(), 0);
    UIMenuItem* first = rules->GetPopUp()->ItemAt(0);
    EXPECT_STREQ(palette->lastRuleSet.String(), first->Message()->GetString("rulename"));
    EXPECT_EQ(rules->GetPopUp()->FindMarkedItem(), first);

    // The borrowed degrees are there to choose only while chords are borrowed.
    palette->lastBorrowedChordCount = 0;
    dialog.reset(palette->BuildGenerateDialog());
    UIElement* degrees = dialog->FindChild("borroweddegrees");
    ASSERT_NE(degrees, nullptr);
    EXPECT_FALSE(degrees->IsEnabled());
    MoveSlider(dialog.get(), "borrowed", 3);
    EXPECT_EQ(palette->lastBorrowedChordCount, 3);
    EXPECT_TRUE(degrees->IsEnabled());
    MoveSlider(dialog.get(), "borrowed", 0);
    EXPECT_FALSE(degrees->IsEnabled());
    MoveSlider(dialog.get(), "diversity", 75);
    EXPECT_FLOAT_EQ(palette->lastChordDiversity, 0.75f);
    auto* mask = dynamic_cast<UIUniversalController*>(degrees);
    ASSERT_NE(mask, nullptr);
    mask->ChooseValue(2 | 16);
    EXPECT_EQ(palette->lastBorrowedChordDegrees, 2 | 16);
}

TEST_F(PaletteTarget, GenerateOpensItsDialogForAnyButThePrimaryButtonAndItsOKGenerates)
{
    Edit("Opened", 120);
    palette->platform = &platform;
    palette->runLooper = false;
    ChordProgression start(PString("C Am"));
    palette->OpenForProgression(&start, "");
    ASSERT_TRUE(palette->EnsureWindow());
    UIKitWindow* window = palette->Window();
    const auto generateButton = [&]
    { return dynamic_cast<UIButton*>(window->GetRootElement()->FindChild("generate")); };
    const auto dialogLayer = [&]() -> UIElement*
    {
        for (int32_t i = 0; i < window->CountLayers(); ++i)
            if (UIElement* element = window->LayerAt(i)->element;
                element != nullptr && element->FindChild("generatedialog") != nullptr)
                return element;
        return nullptr;
    };
    ASSERT_NE(generateButton(), nullptr);
    generateButton()->Invoke(2);
    UIElement* layer = dialogLayer();
    ASSERT_NE(layer, nullptr) << "the right button opens the dialog";
    EXPECT_EQ(palette->Progression().Count(), 2) << "nothing generated yet";
    MoveSlider(layer, "chordcount", 6);
    MoveSlider(layer, "diversity", 0);
    const std::vector<std::string> expected =
        EngineProgression("Default Major Scale Rules", 6, 0.0f, 0.0f, palette->currentScale);
    ASSERT_EQ(expected.size(), 6u);
    UIButton* ok = PaletteButtonLabelled(layer, "OK");
    ASSERT_NE(ok, nullptr);
    SetGlobalRandomState(kGlobalRandomStart);
    ok->Invoke(1);
    EXPECT_EQ(dialogLayer(), nullptr);
    std::vector<std::string> made;
    for (BasicChord* chord : palette->Progression().Chords().chords)
        made.push_back(RuleChordName(*chord, &palette->currentScale).String());
    EXPECT_EQ(made, expected);

    // The primary button generates at once with what the dialog left.
    palette->lastChordCount = 5;
    ASSERT_NE(generateButton(), nullptr) << "the panel was rebuilt";
    generateButton()->Invoke(1);
    EXPECT_EQ(dialogLayer(), nullptr);
    EXPECT_EQ(palette->Progression().Count(), 5);
}

TEST_F(PaletteTarget, ThePreviewPlaysTheProgressionAndEndsWithTheWindow)
{
    Edit("Opened", 120);
    OnWindow([&] { editor->Previews().InitPreviewInstruments({}); });
    palette->platform = &platform;
    palette->runLooper = false;
    ASSERT_TRUE(palette->EnsureWindow());
    const int32_t before = hub.CountRenderers();
    EXPECT_FALSE(palette->ToggleProgressionPreview()) << "nothing to play";
    EXPECT_EQ(hub.CountRenderers(), before);

    ChordProgression chords(PString("C Am F G7"));
    palette->OpenForProgression(&chords, "");
    ASSERT_TRUE(palette->ToggleProgressionPreview());
    EXPECT_TRUE(palette->IsProgressionPreviewPlaying());
    ASSERT_EQ(hub.CountRenderers(), before + 1);
    const Song* song = hub.GetRenderer(before)->GetSong();
    ASSERT_NE(song, nullptr);
    EXPECT_GE(song->rootFragment->length, 4 * 512) << "one slot per chord";
    UIElement* loop = palette->Window()->GetRootElement()->FindChild("loop");
    ASSERT_NE(loop, nullptr);
    EXPECT_FALSE(loop->IsEnabled()) << "LOOP waits while the preview plays";

    // A second click stops it; so does hiding the window.
    RTSongRenderer* first = hub.GetRenderer(before);
    EXPECT_FALSE(palette->ToggleProgressionPreview());
    EXPECT_FALSE(palette->IsProgressionPreviewPlaying());
    EXPECT_TRUE(first->HasAllNotesOffPending()) << "every note sent gets its note-off";
    EXPECT_TRUE(loop->IsEnabled());
    // A new progression ends it; an edit does not (it is followed).
    ASSERT_TRUE(palette->ToggleProgressionPreview());
    palette->currentChord.SetFromName("Dm");
    palette->Progression().ActivateInsertion(4);
    ASSERT_TRUE(palette->ApplyChordToTarget());
    EXPECT_TRUE(palette->IsProgressionPreviewPlaying());
    palette->OpenForProgression(&chords, "");
    EXPECT_FALSE(palette->IsProgressionPreviewPlaying());
    ASSERT_TRUE(palette->ToggleProgressionPreview());
    palette->CloseWindow();
    EXPECT_FALSE(palette->IsProgressionPreviewPlaying());
}

// The hub's MIDI block by block, as a host runs it: the pitch classes that start in each 512-tick span (a
// quarter of 256 ticks at 120 BPM: 24,000 frames at 48 kHz) and what is still sounding.
struct palette_heard
{
    std::map<int64_t, std::set<int>> onsets; // span index → pitch classes started in it
    std::map<int, int> sounding;             // pitch → note-ons not yet switched off
    int64_t frame = 0;
};

constexpr int64_t kFramesPerChord = 48000;

void HearPaletteBlocks(RTSongRendererHandler& hub, int64_t frames, palette_heard& heard)
{
    for (int64_t done = 0; done < frames; done += 512)
    {
        std::vector<MIDIOutputEvent> events(RTSongRendererHandler::kMaxEvents);
        int32_t count = 0;
        hub.RenderMIDI(true, 0, 0, 512, &count, events.data(), static_cast<int32_t>(events.size()));
        for (int32_t i = 0; i < count; ++i)
        {
            const MIDIOutputEvent& e = events[static_cast<size_t>(i)];
            const int kind = e.status & 0xF0;
            if (kind == 0x90 && e.data2 > 0)
            {
                heard.onsets[(heard.frame + e.deltaFrames) / kFramesPerChord].insert(e.data1 % 12);
                ++heard.sounding[e.data1];
            }
            else if (kind == 0x80 || kind == 0x90)
                heard.sounding[e.data1] = std::max(0, heard.sounding[e.data1] - 1);
            else if (kind == 0xB0 && (e.data1 == 123 || e.data1 == 120))
                heard.sounding.clear();
        }
        heard.frame += 512;
    }
}

int CountSounding(const palette_heard& heard)
{
    int count = 0;
    for (const auto& [pitch, notes] : heard.sounding)
        count += notes;
    return count;
}

TEST_F(PaletteTarget, ThePreviewFollowsAnEditWhilePlayingAndMarksTheChordPlayed)
{
    Edit("Opened", 120);
    OnWindow([&] { editor->Previews().InitPreviewInstruments({}); });
    palette->platform = &platform;
    palette->runLooper = false;
    ASSERT_TRUE(palette->EnsureWindow());
    ChordProgression chords(PString("C Am F G"));
    palette->OpenForProgression(&chords, "");
    ASSERT_TRUE(palette->ToggleProgressionPreview());
    const auto marked = [&]
    {
        std::vector<int> found;
        int index = 0;
        UIElement* row = palette->Window()->GetRootElement()->FindChild("progression");
        for (int i = 0; row != nullptr && i < row->CountChildren(); ++i)
            if (auto* button = dynamic_cast<UIChordButton*>(row->ChildAt(i)))
            {
                if (button->highlighted != 0) found.push_back(index);
                ++index;
            }
        return found;
    };
    palette_heard heard;
    HearPaletteBlocks(hub, kFramesPerChord / 2, heard);
    palette->FollowProgressionPreview();
    EXPECT_EQ(palette->PlayingChord(), 0);
    HearPaletteBlocks(hub, kFramesPerChord, heard);
    palette->FollowProgressionPreview();
    EXPECT_EQ(palette->PlayingChord(), 1);
    EXPECT_EQ(marked(), std::vector<int>{1}) << "only the chord being played";
    ASSERT_EQ(heard.onsets[0], (std::set<int>{0, 4, 7})) << "C";
    ASSERT_EQ(heard.onsets[1], (std::set<int>{9, 0, 4})) << "Am";

    // F becomes Dm while Am plays: the pass plays out with F, and the next one (the preview does not loop)
    // brings Dm in its place.
    palette->Progression().Select(2);
    palette->currentChord.SetFromName("Dm");
    ASSERT_TRUE(palette->ApplyChordToTarget());
    EXPECT_TRUE(palette->IsProgressionPreviewPlaying());
    palette->FollowProgressionPreview();
    EXPECT_TRUE(palette->IsProgressionPreviewPlaying());
    UIElement* loop = palette->Window()->GetRootElement()->FindChild("loop");
    ASSERT_NE(loop, nullptr);
    EXPECT_FALSE(loop->IsEnabled()) << "the rebuilt panel still shows the preview";
    HearPaletteBlocks(hub, 2 * kFramesPerChord + kFramesPerChord / 2 - heard.frame, heard);
    palette->FollowProgressionPreview();
    EXPECT_EQ(palette->PlayingChord(), 2);
    EXPECT_EQ(heard.onsets[2], (std::set<int>{5, 9, 0})) << "F: the pass playing plays out";
    EXPECT_EQ(marked(), std::vector<int>{2});
    HearPaletteBlocks(hub, 6 * kFramesPerChord + kFramesPerChord / 2 - heard.frame, heard);
    palette->FollowProgressionPreview();
    EXPECT_TRUE(palette->IsProgressionPreviewPlaying());
    EXPECT_EQ(heard.onsets[3], (std::set<int>{7, 11, 2})) << "G";
    EXPECT_EQ(heard.onsets[4], (std::set<int>{0, 4, 7})) << "C again";
    EXPECT_EQ(heard.onsets[6], (std::set<int>{2, 5, 9})) << "Dm, not F";
    EXPECT_EQ(palette->PlayingChord(), 2);
    EXPECT_EQ(marked(), std::vector<int>{2});

    // Stopping clears the mark and releases every note.
    EXPECT_FALSE(palette->ToggleProgressionPreview());
    HearPaletteBlocks(hub, 4096, heard);
    EXPECT_EQ(CountSounding(heard), 0);
    for (const auto& [pitch, notes] : heard.sounding)
        if (notes != 0) ADD_FAILURE() << "still sounding: " << pitch;
    EXPECT_TRUE(marked().empty());
    EXPECT_TRUE(loop->IsEnabled());
    EXPECT_EQ(palette->PlayingChord(), -1);

    // A preview that plays to its end is cleaned up after by the next step.
    ASSERT_TRUE(palette->ToggleProgressionPreview());
    EXPECT_FALSE(loop->IsEnabled());
    HearPaletteBlocks(hub, 4 * kFramesPerChord + 8192, heard);
    palette->FollowProgressionPreview();
    EXPECT_FALSE(palette->IsProgressionPreviewPlaying());
    EXPECT_TRUE(loop->IsEnabled());
    EXPECT_TRUE(marked().empty());
    EXPECT_EQ(CountSounding(heard), 0);
}

TEST_F(PaletteTarget, ALoopedPreviewTakesTheLastEditAtTheLoopsReturn)
{
    Edit("Opened", 120);
    OnWindow([&] { editor->Previews().InitPreviewInstruments({}); });
    palette->platform = &platform;
    palette->runLooper = false;
    palette->loopProgression = 1;
    ASSERT_TRUE(palette->EnsureWindow());
    ChordProgression chords(PString("C Am"));
    palette->OpenForProgression(&chords, "");
    ASSERT_TRUE(palette->ToggleProgressionPreview());
    palette_heard heard;
    HearPaletteBlocks(hub, kFramesPerChord / 2, heard);
    // Am becomes Dm, then Em, while C plays: the pass plays out with Am, the loop brings the later edit.
    palette->Progression().Select(1);
    for (const char* name : {"Dm", "Em"})
    {
        palette->currentChord.SetFromName(name);
        ASSERT_TRUE(palette->ApplyChordToTarget());
        palette->FollowProgressionPreview();
    }
    HearPaletteBlocks(hub, 3 * kFramesPerChord + kFramesPerChord / 2 - heard.frame, heard);
    palette->FollowProgressionPreview();
    EXPECT_EQ(heard.onsets[1], (std::set<int>{9, 0, 4})) << "Am";
    EXPECT_EQ(heard.onsets[2], (std::set<int>{0, 4, 7})) << "C";
    EXPECT_EQ(heard.onsets[3], (std::set<int>{4, 7, 11})) << "Em, the last edit";
    EXPECT_EQ(palette->PlayingChord(), 1);

    // Deleting every chord leaves nothing to follow with: the preview ends with its notes released.
    while (palette->Progression().Count() > 0)
        palette->Progression().Delete(0);
    palette->FollowProgressionPreview();
    EXPECT_FALSE(palette->IsProgressionPreviewPlaying());
    HearPaletteBlocks(hub, 4096, heard);
    EXPECT_EQ(CountSounding(heard), 0);
}

TEST(PaletteProgressionChordAt, SpansCountAChordWithoutLengthAs512Ticks)
{
    ChordProgression chords(PString("C Am F"));
    chords.GetChord(0)->length = 256;
    chords.GetChord(1)->length = 0;
    chords.GetChord(2)->length = 1024;
    struct tick_case
    {
        int32_t tick;
        int32_t index;
        int32_t start;
    };
    for (const tick_case& c :
         {tick_case{0, 0, 0}, tick_case{255, 0, 0}, tick_case{256, 1, 256}, tick_case{767, 1, 256},
          tick_case{768, 2, 768}, tick_case{1791, 2, 768}, tick_case{1792, -1, -1}, tick_case{-1, -1, -1}})
    {
        int32_t start = -1;
        EXPECT_EQ(ChordPaletteContext::ProgressionChordAt(chords, c.tick, &start), c.index) << c.tick;
        EXPECT_EQ(start, c.start) << c.tick;
    }
}

TEST_F(PaletteTarget, TheProgressionShortcutsReachThePalette)
{
    Edit("Opened", 120);
    OnWindow([&] { editor->Previews().InitPreviewInstruments({}); });
    palette->platform = &platform;
    palette->runLooper = false;
    palette->lastChordCount = 4;
    PMessage generate(FourCC("PRge"));
    palette->HandleShortcut(generate);
    EXPECT_EQ(palette->Progression().Count(), 4);
    EXPECT_FALSE(palette->IsProgressionPreviewPlaying());
    PMessage both(FourCC("PRgp"));
    palette->HandleShortcut(both);
    EXPECT_TRUE(palette->IsProgressionPreviewPlaying());
    PMessage preview(FourCC("PRpr"));
    palette->HandleShortcut(preview);
    EXPECT_FALSE(palette->IsProgressionPreviewPlaying());
}
// The rules of a set as sorted texts, weights in the hundredths the files keep.
std::vector<std::string> RuleTexts(const ChordProgressionRule& set)
{
    std::vector<std::string> texts;
    const auto add = [&](const char* kind, const TObjectList<cprule*>& list)
    {
        for (const cprule* rule : list)
            texts.push_back(std::string(kind) + " " + rule->cur + ">" + rule->next + " " +
                            std::to_string(static_cast<int>(rule->weight * 100 + 0.001f)));
    };
    add("start", set.start_rules);
    add("trans", set.transition_rules);
    add("end", set.end_rules);
    std::sort(texts.begin(), texts.end());
    return texts;
}

TEST_F(PaletteTarget, AddToRulesHandsTheProgressionToTheRulesEditorWhichWritesTheSet)
{
    // The program's rule library, in a folder of its own so that the set's file can be read back.
    const std::filesystem::path folder = scratch / "ProgressionRules";
    std::filesystem::create_directories(folder);
    auto library = std::make_unique<ChordProgressionRuleDB>(folder.c_str());
    // The Chord Rules Editor page as the editor builds it: its registration reaches the Selector's button.
    RegisterRulesEditorPage(*editor);
    const int32_t slot = editor->GetPanelRegistry().IndexOf("Chord Rules Editor");
    ASSERT_GE(slot, 0);
    PanelBuildOutput built;
    OnWindow([&] { ASSERT_TRUE(editor->GetPanelRegistry().SlotAt(slot)->builder(*editor, built)); });
    auto* rulesWindow = new UIKitWindow(&platform, PRect(0, 0, 1280, 720), "rulespage", "Rules");
    rulesWindow->SetRootElement(built.page, nullptr, true, false);

    const char* const setName = "Default Major Scale Rules";
    ChordProgressionRule* set = nullptr;
    {
        PAutoLock lock(library->GetLock());
        DatabaseRecord* record = library->FindRecord(setName, "");
        ASSERT_NE(record, nullptr);
        set = static_cast<ChordProgressionRule*>(record->payload);
    }
    ASSERT_NE(set, nullptr);
    ChordProgressionRule expected(*set);
    {
        // The letters reach the set as degrees of the Selector's scale, C major.
        ChordProgression degrees(PString("I VIm IIm V7"));
        expected.AddProgression(degrees, palette->currentScale, false);
    }
    ASSERT_NE(RuleTexts(expected), RuleTexts(*set)) << "the progression brings new rules";

    Edit("Opened", 120);
    palette->platform = &platform;
    palette->runLooper = false;
    ChordProgression chords(PString("C Am Dm G7"));
    palette->OpenForProgression(&chords, "");
    ASSERT_TRUE(palette->EnsureWindow());
    UIKitWindow* window = palette->Window();
    UIButton* add = PaletteButtonLabelled(window->GetRootElement(), "Add to rules...");
    ASSERT_NE(add, nullptr);
    add->Invoke(1);

    UIElement* layer = nullptr;
    for (int32_t i = 0; i < window->CountLayers() && layer == nullptr; ++i)
        if (UIElement* element = window->LayerAt(i)->element;
            element != nullptr && element->FindChild("addtorules") != nullptr)
            layer = element;
    ASSERT_NE(layer, nullptr) << "the rules editor's dialog opens over the Selector";
    UIElement* dialog = layer->FindChild("addtorules");
    EXPECT_EQ(dialog->FindChild("scale"), nullptr) << "degrees need no scale";
    auto* menu = dynamic_cast<UIMenuField*>(dialog->FindChild("ruleset"));
    ASSERT_NE(menu, nullptr);
    UIMenuItem* marked = menu->GetPopUp()->FindMarkedItem();
    ASSERT_NE(marked, nullptr);
    EXPECT_STREQ(marked->Message()->GetString("rulename"), setName) << "the composition's set";
    UIButton* ok = PaletteButtonLabelled(layer, "OK");
    ASSERT_NE(ok, nullptr);
    ok->Invoke(1);

    EXPECT_EQ(RuleTexts(*set), RuleTexts(expected));
    ASSERT_GE(library->Save(), 1);
    PBuffer file;
    ASSERT_EQ(file.ReadFile(library->RuleSetFilePath(setName).String()), 0);
    PBuffer raw;
    std::string text;
    if (raw.Decompress(file) == 0)
        text.assign(reinterpret_cast<const char*>(raw.Data()), static_cast<size_t>(raw.Capacity()));
    else
        text.assign(reinterpret_cast<const char*>(file.Data()), static_cast<size_t>(file.Capacity()));
    ChordProgressionRule read;
    rule_file::ReadRules(text, read, nullptr);
    EXPECT_EQ(RuleTexts(read), RuleTexts(expected)) << text;

    rulesWindow->Quit();
    palette.reset();
    library.reset();
}
} // namespace
