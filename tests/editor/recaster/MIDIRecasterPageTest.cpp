// The "MIDI Recaster" page: its slot in the editor with the state it keeps, composition phrases sent to it
// and applied back, dropped MIDI files, the controls over the engine, and how the page looks.
#include "editor/recaster/MIDIRecasterContext.h"

#include "editor/DragSources.h"
#include "editor/EditorPanelRegistry.h"
#include "editor/TESKEditor.h"
#include "editor/chords/UIChordController2.h"
#include "editor/chords/UIScaleController2.h"
#include "editor/phraseeditor/EditingFlags2.h"
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/recaster/UIChordsHeaderMR.h"
#include "editor/recaster/UITimingEditor.h"
#include "editor/timeline/UISignatureController.h"
#include "editor/timeline/UITimeline.h"
#include "editor/timeline/UITimelineView.h"
#include "fileio/MIDIDropContext.h"
#include "framework/DragFiles.h"
#include "framework/FourCC.h"
#include "framework/PBuffer.h"
#include "framework/PFormattedText.h"
#include "framework/PMessage.h"
#include "framework/TList.h"
#include "generate/generators/PhraseDB.h"
#include "library/DatabaseRecord.h"
#include "library/GenericPresetDB.h"
#include "model/phrase/GrooveSettings.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "platform/kit/HeadlessPlatform.h"
#include "platform/kit/KeyCodes.h"
#include "platform/kit/KitEvent.h"
#include "tests/fileio/MIDIEventBuilder.h"
#include "tests/fileio/MIDIRoundTrip.h"
#include "tests/fileio/SMFTestSupport.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/PointerDrag.h"
#include "tests/support/RecordingContext.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/WaitUntil.h"
#include "tests/theory/TheoryTestSupport.h"
#include "tests/ui/toolkit/PopUpPicture.h"
#include "tests/ui/toolkit/TestWindow.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "theory/BasicChord.h"
#include "theory/ChordDB.h"
#include "theory/ChordProgressionDB.h"
#include "theory/ScaleDB.h"
#include "ui/controls/UISliderControl2.h"
#include "ui/controls/UIUniversalController2T.h"
#include "ui/controls/UIUniversalControllerT.h"
#include "ui/controls/UIValueSelector.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIDropTarget.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UIScrollGroup.h"
#include "ui/toolkit/UIScrollbar.h"
#include "ui/window/UIKitWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace
{
using RecastNote = std::tuple<int32_t, int32_t, int16_t>; // start, length, pitch

std::vector<RecastNote> RecasterNotesOf(const PhraseNoteList& list)
{
    std::vector<RecastNote> notes;
    for (int i = 0; i < list.CountEvents(); ++i)
    {
        const PhraseNoteEvent& event = list.EventAt(i);
        if (!event.IsDeleted()) notes.emplace_back(event.start, event.length, event.note_rendered);
    }
    return notes;
}

// The indices of the notes that carry the flag.
std::vector<int> IndicesWith(const PhraseNoteList& list, uint32_t flag)
{
    std::vector<int> out;
    for (int i = 0; i < list.CountEvents(); ++i)
        if ((list.EventAt(i).flags & flag) != 0) out.push_back(i);
    return out;
}

PhraseNoteList RecasterTestNotes(int32_t length, const std::vector<RecastNote>& notes)
{
    PhraseNoteList list(PhraseNoteList::kEmpty);
    list.length = length;
    for (const auto& [start, noteLength, pitch] : notes)
        list.AddEvent(PhraseNoteEvent(start, noteLength, pitch, 100));
    return list;
}

// Chords one after the other from tick 0, each a name and a length.
std::vector<BasicChord> RecasterChords(const std::vector<std::pair<const char*, int32_t>>& named)
{
    std::vector<BasicChord> chords(named.size());
    int32_t start = 0;
    for (size_t i = 0; i < named.size(); ++i)
    {
        chords[i].SetFromName(named[i].first);
        chords[i].start = start;
        chords[i].length = named[i].second;
        start += named[i].second;
    }
    return chords;
}

// The composition the recaster takes phrases from: one 4/4 line of C, one track.
struct RecasterSong
{
    RecasterSong()
    {
        SongFragment* root = song.rootFragment;
        root->tempo = 120.0f;
        root->signature = TimeSignature::FourFour();
        root->scale.SetMajor();
        auto* part = new SongFragment;
        root->AddChild(part);
        auto* line = new SongFragment;
        part->AddChild(line);
        auto* slot = new SongFragment;
        slot->length = 8192;
        slot->chord.SetFromName("C");
        line->AddChild(slot);
        song.SetStructureChanged(false);
        song.UpdateStructure();
        track = new Track(Track::kTypeMIDI, 0, nullptr, &song, false);
        track->SetName("Lead");
        song.AddTrack(track);
    }

    PhraseInstance* Add(const char* name, int32_t start, int32_t length, const std::vector<RecastNote>& notes)
    {
        PhraseDef def;
        def.name = name;
        def.length = length;
        def.notes = RecasterTestNotes(length, notes);
        auto p = std::make_unique<PhraseInstance>(&def);
        p->rendered_notes = def.notes;
        p->start = start;
        p->track = track;
        p->id = song.nextPhraseId++;
        track->phrases.AddItem(p.get());
        return p.release();
    }

    std::vector<std::tuple<PString, int32_t, std::vector<RecastNote>>> Phrases() const
    {
        std::vector<std::tuple<PString, int32_t, std::vector<RecastNote>>> out;
        for (int i = 0; i < track->GetPhraseCount(); ++i)
        {
            const PhraseInstance* p = track->GetPhrase(i);
            out.emplace_back(p->definition.name, p->start, RecasterNotesOf(p->definition.notes));
        }
        return out;
    }

    Song song;
    Track* track = nullptr;
};

std::string WriteRecasterMIDI(const std::string& path, std::vector<midi_event_builder::TrackBytes> tracks)
{
    std::vector<std::vector<uint8_t>> chunks;
    for (auto& track : tracks)
        chunks.push_back(track.Build());
    const std::vector<uint8_t> bytes = SMFImage(1, 256, chunks);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

class RecasterPage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The program's chord and scale libraries: chord names and the scale detection read them.
        ASSERT_EQ(
            chordLibrary.LoadListFile(nullptr, DefaultDataFile("Chords/DefaultChords.vqCHRD").c_str(), 0), 0);
        ASSERT_EQ(
            scaleLibrary.LoadListFile(nullptr, DefaultDataFile("Scales/DefaultScales.vqSCAL").c_str(), 0), 0);
        root = new Context(nullptr, "recasterpageroot");
        recaster = new MIDIRecasterContext(root, nullptr, nullptr);
        recaster->showFeedback = [this](const char* text, bool error)
        { feedback.push_back((error ? "error: " : "info: ") + std::string(text)); };
        window = new UIKitWindow(&platform, PRect(0, 0, 1280, 720), "recasterpage", "Recaster");
        window->SetRootElement(recaster->CreatePanel(), nullptr, true, false);
        recaster->StartSession();
        window->RequestLayout(recaster->Panel(), 0, 0);
        window->RecalculateLayout2(true);
    }
    void TearDown() override
    {
        window->Quit();
        recaster->Release();
        root->Release();
    }

    PDrawSurface Picture(UIElement* element, int width, int height)
    {
        window->RecalculateLayout2(true);
        PDrawSurface surface = WindowCanvas(width, height);
        DrawElementTree(&surface, element, surface.Bounds());
        return surface;
    }

    ChordDB chordLibrary;
    ScaleDB scaleLibrary;
    ThemeScope theme{"Dark V5"};
    HeadlessPlatform platform;
    // The ruler draws the editor's bars and beats; the page itself works without the editor.
    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
    UIKitWindow* window = nullptr;
    Context* root = nullptr;
    MIDIRecasterContext* recaster = nullptr;
    std::vector<std::string> feedback;
};
} // namespace

TEST(RecasterSlot, TheEditorBuildsThePageAndItsPhraseComesBackWithTheEditorsState)
{
    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
    RegisterMIDIRecasterPage(editor);
    EditorPanelRegistry& registry = editor.GetPanelRegistry();
    const EditorPanelRegistry::slot* slot = registry.SlotAt(registry.IndexOf("MIDI Recaster"));
    ASSERT_NE(slot, nullptr);
    ASSERT_TRUE(slot->builder);

    const auto build = [&](std::unique_ptr<UIElement>& page) -> MIDIRecasterContext*
    {
        PanelBuildOutput output;
        if (!slot->builder(editor, output)) return nullptr;
        page.reset(output.page);
        return page != nullptr ? dynamic_cast<MIDIRecasterContext*>(page->GetContext()) : nullptr;
    };
    std::unique_ptr<UIElement> page;
    MIDIRecasterContext* first = build(page);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->Name(), "midirecaster");
    // Nothing stored yet: an empty four-bar phrase under one chord, nothing to apply or undo.
    EXPECT_EQ(first->EditedPhrase()->edit_notes.CountEvents(), 0);
    EXPECT_EQ(first->EditedPhrase()->length, RecastEngine::kEmptyLength);
    EXPECT_EQ(first->ChordsHeader()->CountBoxes(), 1);
    EXPECT_FALSE(first->ApplyButton()->IsEnabled());
    EXPECT_FALSE(first->UndoButton()->IsEnabled());
    EXPECT_EQ(first->LengthSelector()->GetValue(), 16);
    // The first time the page is shown it says what to do; never again, also after the editor's end.
    std::vector<std::string> hints;
    const auto listen = [&hints](MIDIRecasterContext* page)
    {
        page->showFeedback = [&hints](const char* text, bool error)
        { hints.push_back((error ? "error: " : "info: ") + std::string(text)); };
    };
    listen(first);
    const int32_t recasterTab = editor.MainPageNumber("MIDI Recaster");
    ASSERT_GE(recasterTab, 0);
    editor.OnMainTabChanged(recasterTab);
    editor.OnMainTabChanged(0);
    editor.OnMainTabChanged(recasterTab);
    EXPECT_EQ(hints, (std::vector<std::string>{"info: Drop a MIDI file here..."}));

    first->Engine().SetSignature(Signature{3, 4});
    first->Engine().LoadFromNoteList(RecasterTestNotes(1536, {{0, 256, 60}, {256, 256, 64}, {768, 512, 67}}));
    first->me_snap = 128;
    first->Refresh(true);
    // The editor's end: the page goes, then its context, which leaves its state with the editor's.
    page.reset();
    first->Release();

    MIDIRecasterContext* second = build(page);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->me_snap, 128);
    EXPECT_EQ(RecasterNotesOf(second->EditedPhrase()->edit_notes),
              (std::vector<RecastNote>{{0, 256, 60}, {256, 256, 64}, {768, 512, 67}}));
    EXPECT_EQ(second->EditedPhrase()->length, 1536);
    EXPECT_EQ(second->SignatureControl()->Signature(), TimeSignature(3, 4));
    EXPECT_EQ(second->LengthSelector()->GetValue(), 6);
    EXPECT_EQ(second->Engine().GetAlgorithm(), recast_algorithm::kNone);
    hints.clear();
    listen(second);
    editor.OnMainTabChanged(0);
    editor.OnMainTabChanged(recasterTab);
    EXPECT_TRUE(hints.empty()) << "the hint came back: " << hints.front();
    page.reset();
    second->Release();
}

// "Paste" puts the notes at the roll's own play cursor, which the ruler's clicks and a running preview move
// with the ruler; the ruler moved alone (as a position the roll reports moves it) leaves the paste there. A
// roll that showed the composition's tracks would paste at the composition's play position.
TEST(RecasterSlot, APastePutsTheNotesAtTheRollsCursorNotTheRulersOrTheCompositions)
{
    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
    RegisterMIDIRecasterPage(editor);
    EditorPanelRegistry& registry = editor.GetPanelRegistry();
    const EditorPanelRegistry::slot* slot = registry.SlotAt(registry.IndexOf("MIDI Recaster"));
    ASSERT_TRUE(slot != nullptr && slot->builder);
    PanelBuildOutput output;
    ASSERT_TRUE(slot->builder(editor, output));
    std::unique_ptr<UIElement> page(output.page);
    auto* recaster = dynamic_cast<MIDIRecasterContext*>(page->GetContext());
    ASSERT_NE(recaster, nullptr);
    recaster->Engine().LoadFromNoteList(RecasterTestNotes(4096, {{0, 256, 60}, {256, 256, 64}}));
    recaster->Refresh(true);
    recaster->EditedPhrase()->edit_notes.EventAt(1).flags |= PhraseNoteEvent::kSelected;
    PMessage copy(FourCC("copy"));
    ASSERT_TRUE(recaster->MessageReceived(&copy));

    // The ruler's cursor set as a click sets it moves the roll's with it; then the ruler alone.
    recaster->TimelineView()->ruler->SetPosition(1024, false, false);
    recaster->TimelineView()->ruler->SetPosition(2048, false, true);
    editor.GetSongViewPort().SetTimelinePosition(3072);
    struct paste_case
    {
        const char* what;
        EditingMode2 mode;
        int32_t at;
    };
    const paste_case cases[] = {{"the roll edits its own phrase", EM_EDIT_NOTES, 1024},
                                {"the roll previews its own phrase", EM_PREVIEW, 1024},
                                {"the roll shows the composition", EM_DISPLAY, 3072}};
    for (const paste_case& c : cases)
    {
        SCOPED_TRACE(c.what);
        recaster->PianoRoll()->mode = c.mode;
        const int history = recaster->Engine().GetHistoryIndex();
        PMessage paste(FourCC("past"));
        ASSERT_TRUE(recaster->MessageReceived(&paste));
        EXPECT_EQ(RecasterNotesOf(recaster->EditedPhrase()->edit_notes),
                  (std::vector<RecastNote>{{0, 256, 60}, {256, 256, 64}, {c.at, 256, 64}}));
        EXPECT_EQ(recaster->Engine().GetHistoryIndex(), history + 1) << "the paste is one step";
        ASSERT_TRUE(recaster->Undo());
    }
    recaster->PianoRoll()->mode = EM_EDIT_NOTES;
    page.reset();
    recaster->Release();
}

// Ctrl+X and Delete as the editor's shortcut table hands them to the page: neither is a step of the history
// (an undo after them goes to the step before them, a redo to the phrase they changed), and a selected locked
// note stays in place, while a cut copies it all the same.
TEST(RecasterSlot, CutAndDeleteKeysAreNoUndoStepAndLeaveASelectedLockedNoteInPlace)
{
    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
    RegisterMIDIRecasterPage(editor);
    EditorPanelRegistry& registry = editor.GetPanelRegistry();
    const EditorPanelRegistry::slot* slot = registry.SlotAt(registry.IndexOf("MIDI Recaster"));
    ASSERT_TRUE(slot != nullptr && slot->builder);
    PanelBuildOutput output;
    ASSERT_TRUE(slot->builder(editor, output));
    std::unique_ptr<UIElement> page(output.page);
    auto* recaster = dynamic_cast<MIDIRecasterContext*>(page->GetContext());
    ASSERT_NE(recaster, nullptr);
    recaster->showFeedback = [](const char*, bool) {};
    editor.OnMainTabChanged(editor.MainPageNumber("MIDI Recaster"));

    const std::vector<RecastNote> four{{0, 256, 60}, {256, 256, 64}, {512, 256, 67}, {768, 256, 72}};
    PhraseNoteList notes = RecasterTestNotes(4096, four);
    notes.EventAt(1).flags |= PhraseNoteEvent::kFrozen;
    recaster->Engine().LoadFromNoteList(notes);
    // A loaded phrase starts the history afresh.
    recaster->Engine().ClearHistory();
    recaster->Engine().PushHistory();
    recaster->Refresh(true);
    PhraseNoteList& shown = recaster->EditedPhrase()->edit_notes;
    const auto select = [&shown](const std::vector<int>& indices)
    {
        for (PhraseNoteEvent& e : shown.events)
            e.flags &= ~PhraseNoteEvent::kSelected;
        for (int i : indices)
            shown.EventAt(i).flags |= PhraseNoteEvent::kSelected;
    };
    constexpr auto kCtrl = static_cast<int32_t>(key_modifier::kControl);
    const auto press = [&editor](int32_t key, int32_t modifiers) { editor.HandleKeyDown(key, modifiers, 0); };
    const auto history = [recaster] { return recaster->Engine().GetHistoryIndex(); };

    // The locked E and the G cut: the E stays. The load is the only step, so there is nothing to undo.
    select({1, 2});
    press('X', kCtrl);
    const std::vector<RecastNote> cut{{0, 256, 60}, {256, 256, 64}, {768, 256, 72}};
    EXPECT_EQ(RecasterNotesOf(shown), cut);
    EXPECT_EQ(IndicesWith(shown, PhraseNoteEvent::kFrozen), (std::vector<int>{1}));
    EXPECT_EQ(history(), 0);
    EXPECT_FALSE(recaster->UndoButton()->IsEnabled());
    press('Z', kCtrl);
    EXPECT_EQ(RecasterNotesOf(shown), cut) << "undo has no step to go back to";

    // The clipboard holds both cut notes, the locked one still locked: the paste is the step.
    recaster->TimelineView()->ruler->SetPosition(2048, false, false);
    press('V', kCtrl);
    const std::vector<RecastNote> pasted{
        {0, 256, 60}, {256, 256, 64}, {768, 256, 72}, {2048, 256, 64}, {2304, 256, 67}};
    EXPECT_EQ(RecasterNotesOf(shown), pasted);
    EXPECT_EQ(IndicesWith(shown, PhraseNoteEvent::kFrozen), (std::vector<int>{1, 3}));
    EXPECT_EQ(history(), 1);
    press('Z', kCtrl);
    EXPECT_EQ(RecasterNotesOf(shown), four) << "the undo of the paste goes back past the cut";
    press('Y', kCtrl);
    EXPECT_EQ(RecasterNotesOf(shown), pasted);

    // Delete takes the C and leaves the pasted locked E.
    select({0, 3});
    press(key_code::kDelete, 0);
    const std::vector<RecastNote> deleted{{256, 256, 64}, {768, 256, 72}, {2048, 256, 64}, {2304, 256, 67}};
    EXPECT_EQ(RecasterNotesOf(shown), deleted);
    EXPECT_EQ(RecasterNotesOf(recaster->Engine().GetNotes()), deleted)
        << "the engine has what the roll shows";
    EXPECT_EQ(IndicesWith(shown, PhraseNoteEvent::kFrozen), (std::vector<int>{0, 2}));
    EXPECT_EQ(history(), 1);
    press('Z', kCtrl);
    EXPECT_EQ(RecasterNotesOf(shown), four);
    press('Y', kCtrl);
    EXPECT_EQ(RecasterNotesOf(shown), pasted) << "the redo brings the deleted C back";
    page.reset();
    recaster->Release();
}

// Each composition keeps the recaster's phrase, harmony and options: saved with the composition's editor
// state ("MRstate"), they come back when it is opened, whatever the recaster held meanwhile; a composition
// without them, or with a damaged chunk, leaves the recaster as it is.
TEST(RecasterSlot, TheRecastersStateIsSavedWithACompositionAndComesBackWhenItIsOpened)
{
    ChordDB chords;
    ASSERT_EQ(chords.LoadListFile(nullptr, DefaultDataFile("Chords/DefaultChords.vqCHRD").c_str(), 0), 0);
    ScaleDB scales;
    ASSERT_EQ(scales.LoadListFile(nullptr, DefaultDataFile("Scales/DefaultScales.vqSCAL").c_str(), 0), 0);
    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
    RegisterMIDIRecasterPage(editor);
    EditorPanelRegistry& registry = editor.GetPanelRegistry();
    const EditorPanelRegistry::slot* slot = registry.SlotAt(registry.IndexOf("MIDI Recaster"));
    ASSERT_NE(slot, nullptr);
    PanelBuildOutput output;
    ASSERT_TRUE(slot->builder(editor, output));
    std::unique_ptr<UIElement> page(output.page);
    auto* recaster = dynamic_cast<MIDIRecasterContext*>(page->GetContext());
    ASSERT_NE(recaster, nullptr);

    const std::vector<RecastNote> saved{{0, 256, 62}, {256, 256, 65}, {512, 512, 69}};
    recaster->Engine().SetSignature(Signature{3, 4});
    recaster->Engine().LoadFromNoteList(
        RecasterTestNotes(1536, {{0, 256, 62}, {256, 256, 65}, {512, 512, 69}}));
    recaster->Engine().RedetectScaleAndChords();
    recaster->Engine().options.fPitchRandomCount = 5;
    recaster->Refresh(true);
    const PString savedScale = recaster->Engine().GetScale().name;

    ScratchFolder scratch;
    const std::string path = scratch / "Recast.vqCOMP";
    {
        std::unique_ptr<Song> song(editor.CreateDefaultComposition());
        editor.WriteEditorState(song.get());
        ASSERT_NE(song->viewState.Find(MIDIRecasterContext::kStateKey), nullptr);
        ASSERT_EQ(song->Save(path.c_str()), 0);
    }

    // Meanwhile the recaster works on something else.
    recaster->Engine().SetSignature(Signature{4, 4});
    recaster->Engine().LoadFromNoteList(RecasterTestNotes(4096, {{0, 1024, 48}}));
    recaster->Engine().options.fPitchRandomCount = 1;
    recaster->Refresh(true);
    const std::vector<RecastNote> other{{0, 1024, 48}};

    // A composition without the recaster's state, and one whose chunk is damaged, change nothing.
    Song plain;
    plain.viewState.Set("kb_open", KeyedValue(false));
    editor.ReadEditorState(&plain);
    EXPECT_EQ(RecasterNotesOf(recaster->EditedPhrase()->edit_notes), other);
    Song damaged;
    damaged.viewState.Set(MIDIRecasterContext::kStateKey,
                          KeyedValue(KeyedByteBlock{'s', 'c', 'R', 'M', 2, 0, 0, 0}));
    editor.ReadEditorState(&damaged);
    EXPECT_EQ(RecasterNotesOf(recaster->EditedPhrase()->edit_notes), other);
    EXPECT_EQ(recaster->Engine().options.fPitchRandomCount, 1);

    Song opened;
    ASSERT_EQ(opened.Load(path.c_str()), 0);
    editor.ReadEditorState(&opened);
    EXPECT_EQ(RecasterNotesOf(recaster->EditedPhrase()->edit_notes), saved);
    EXPECT_EQ(recaster->EditedPhrase()->length, 1536);
    EXPECT_EQ(recaster->SignatureControl()->Signature(), TimeSignature(3, 4));
    EXPECT_EQ(recaster->Engine().GetScale().name, savedScale);
    EXPECT_EQ(recaster->Engine().options.fPitchRandomCount, 5);
    EXPECT_EQ(recaster->Engine().GetAlgorithm(), recast_algorithm::kNone);
    EXPECT_FALSE(recaster->UndoButton()->IsEnabled()) << "an opened composition starts a fresh history";
    page.reset();
    recaster->Release();
}

TEST_F(RecasterPage, CompositionPhrasesComeInAtTickZeroAndApplyReplacesThemByOnePhrase)
{
    RecasterSong composition;
    PhraseInstance* a = composition.Add("A", 1024, 1024, {{0, 256, 60}, {512, 256, 62}});
    PhraseInstance* b = composition.Add("B", 2048, 1024, {{0, 512, 64}});
    PhraseInstance* other = composition.Add("Other", 4096, 1024, {{0, 256, 48}});

    PMessage open(FourCC("EdPI"));
    open.AddPointer("instance", a);
    open.AddPointer("instance", b);
    recaster->MessageReceived(&open);
    EXPECT_EQ(recaster->SourceStart(), 1024);
    EXPECT_EQ(RecasterNotesOf(recaster->EditedPhrase()->edit_notes),
              (std::vector<RecastNote>{{0, 256, 60}, {512, 256, 62}, {1024, 512, 64}}));
    EXPECT_EQ(recaster->EditedPhrase()->length, 2048);
    EXPECT_TRUE(recaster->ApplyButton()->IsEnabled());
    EXPECT_FALSE(recaster->UndoButton()->IsEnabled()) << "the opened phrase starts the history";

    // A hand edit in the piano roll: the last note an octave up, one recasting step.
    PhraseNoteEvent& edited = *recaster->EditedPhrase()->edit_notes.events.ItemAt(2);
    edited.note_rendered = 76;
    edited.note_index = 76;
    recaster->NotesEditedByHand();
    EXPECT_TRUE(recaster->UndoButton()->IsEnabled());
    EXPECT_EQ(recaster->Engine().GetAlgorithm(), recast_algorithm::kManualEdit);

    ASSERT_TRUE(recaster->ApplyChanges());
    const std::vector<RecastNote> applied{{0, 256, 60}, {512, 256, 62}, {1024, 512, 76}};
    auto phrases = composition.Phrases();
    ASSERT_EQ(phrases.size(), 2u);
    EXPECT_EQ(std::get<0>(phrases[0]).View(), "Edited");
    EXPECT_EQ(std::get<1>(phrases[0]), 1024);
    EXPECT_EQ(std::get<2>(phrases[0]), applied);
    EXPECT_EQ(std::get<0>(phrases[1]).View(), "Other");
    EXPECT_EQ(composition.track->GetPhrase(1), other);
    ASSERT_EQ(recaster->SourceInstances().size(), 1u);
    EXPECT_EQ(recaster->SourceInstances()[0], composition.track->GetPhrase(0));

    // A second apply replaces what the first one placed, at the same place.
    ASSERT_TRUE(recaster->Undo());
    ASSERT_TRUE(recaster->ApplyChanges());
    phrases = composition.Phrases();
    ASSERT_EQ(phrases.size(), 2u);
    EXPECT_EQ(std::get<1>(phrases[0]), 1024);
    EXPECT_EQ(std::get<2>(phrases[0]),
              (std::vector<RecastNote>{{0, 256, 60}, {512, 256, 62}, {1024, 512, 64}}));
    EXPECT_TRUE(feedback.empty());
}

TEST_F(RecasterPage, ApplyAfterTheEditedPhrasesWentWritesNothingAndTurnsTheButtonOff)
{
    RecasterSong composition;
    PhraseInstance* a = composition.Add("A", 0, 1024, {{0, 256, 60}});
    composition.Add("Kept", 2048, 1024, {{0, 256, 50}});
    recaster->LoadFromInstances({a});
    ASSERT_TRUE(recaster->ApplyButton()->IsEnabled());
    composition.track->RemovePhrase(a, true, false);

    EXPECT_FALSE(recaster->ApplyChanges());
    EXPECT_EQ(feedback, (std::vector<std::string>{
                            "error: Not possible to apply changes. Edited phrases do not exist anymore."}));
    EXPECT_FALSE(recaster->ApplyButton()->IsEnabled());
    const auto phrases = composition.Phrases();
    ASSERT_EQ(phrases.size(), 1u);
    EXPECT_EQ(std::get<0>(phrases[0]).View(), "Kept");
}

TEST_F(RecasterPage, ADroppedMIDIFileBringsItsNotesAndSignatureAndABadOneChangesNothing)
{
    ScratchFolder scratch;
    midi_event_builder::TrackBytes melody;
    melody.Meta(0, 0x58, {6, 3, 24, 8}); // 6/8
    melody.Note(768, 128, 60);           // after a bar of silence
    melody.Note(896, 128, 64);
    melody.Note(1024, 256, 67);
    melody.Note(2816, 128, 72); // in the fourth bar of 6/8
    const std::string path = WriteRecasterMIDI(scratch / "Six.mid", {melody});

    ASSERT_TRUE(recaster->LoadDroppedMIDIFile(path.c_str()));
    EXPECT_EQ(recaster->SignatureControl()->Signature(), TimeSignature(6, 8));
    EXPECT_EQ(recaster->TicksPerBeat(), 128);
    // The leading silence goes (setting "remove_silence_from_dropped_midi").
    const PhraseNoteList& notes = recaster->EditedPhrase()->edit_notes;
    ASSERT_EQ(notes.CountEvents(), 4);
    EXPECT_EQ(notes.EventAt(0).start, 0);
    EXPECT_EQ(notes.EventAt(0).note_rendered, 60);
    EXPECT_EQ(notes.EventAt(3).note_rendered, 72);
    EXPECT_EQ(recaster->Engine().GetInitialPhrase().CountEvents(), 4) << "Restart goes back to the drop";
    EXPECT_TRUE(recaster->RestartButton()->IsEnabled());

    // Cut at two bars of 1024 ticks.
    recaster->import_maximum_length_for_dropped_midi = 2;
    ASSERT_TRUE(recaster->LoadDroppedMIDIFile(path.c_str()));
    EXPECT_LE(recaster->EditedPhrase()->length, 2048);
    for (const auto& [start, length, pitch] : RecasterNotesOf(recaster->EditedPhrase()->edit_notes))
        EXPECT_LE(start + length, 2048) << pitch;

    // Ten thousand notes on one tick load as they are (the phrase is one bar).
    midi_event_builder::TrackBytes crowd;
    for (int i = 0; i < 10000; ++i)
        crowd.Note(0, 64, 20 + i % 100);
    const std::string crowded = WriteRecasterMIDI(scratch / "Crowd.mid", {crowd});
    recaster->import_maximum_length_for_dropped_midi = 0;
    ASSERT_TRUE(recaster->LoadDroppedMIDIFile(crowded.c_str()));
    EXPECT_GT(recaster->EditedPhrase()->edit_notes.CountEvents(), 100);
    for (const auto& [start, length, pitch] : RecasterNotesOf(recaster->EditedPhrase()->edit_notes))
        ASSERT_EQ(start, 0) << pitch;
    ASSERT_TRUE(recaster->LoadDroppedMIDIFile(path.c_str()));

    const std::vector<RecastNote> before = RecasterNotesOf(recaster->EditedPhrase()->edit_notes);
    const int history = recaster->Engine().CountHistory();
    const std::string empty = scratch / "Empty.mid";
    std::ofstream(empty, std::ios::binary).flush();
    const std::string junk = scratch / "Junk.mid";
    std::ofstream(junk, std::ios::binary) << "MThd\0\0\0\6 not really";
    for (const std::string& bad : {empty, junk, scratch / "Missing.mid"})
    {
        feedback.clear();
        EXPECT_FALSE(recaster->LoadDroppedMIDIFile(bad.c_str())) << bad;
        EXPECT_EQ(feedback, (std::vector<std::string>{"error: Error loading MIDI file."})) << bad;
        EXPECT_EQ(RecasterNotesOf(recaster->EditedPhrase()->edit_notes), before) << bad;
        EXPECT_EQ(recaster->Engine().CountHistory(), history) << bad;
        EXPECT_EQ(recaster->SignatureControl()->Signature(), TimeSignature(6, 8)) << bad;
    }
}

// The page edits one phrase, so a dropped file asks nothing: its first track comes in whole (the file's notes
// of that track as python3-mido reads them), the others stay out; a file of drums loads with the hint that
// the page is made for melodies and harmonies.
TEST_F(RecasterPage, ADroppedFileOfSeveralTracksBringsItsFirstTrackWhole)
{
    ScratchFolder scratch;
    // A conductor track, a lead, a bass and drums; one chunk each, 480 ticks a quarter.
    const std::string script =
        std::string(midi_round_trip::kMidoFileWriter) +
        "def notes(channel, spec):\n"
        "  events = []\n"
        "  for start, length, pitch, velocity in spec:\n"
        "    events.append((start, Message('note_on', note=pitch, velocity=velocity, channel=channel)))\n"
        "    events.append((start + length, Message('note_off', note=pitch, velocity=0, channel=channel)))\n"
        "  return events\n"
        "lead = notes(0, [(i * 240, 120 if i % 3 else 240, 60 + i % 5, 50 + i * 3) for i in range(12)])\n"
        "bass = notes(1, [(i * 960, 960, 36 + i, 90) for i in range(4)])\n"
        "drums = notes(9, [(i * 480, 120, 36 if i % 2 else 42, 100) for i in range(8)])\n"
        "save('band', [[(0, MetaMessage('set_tempo', tempo=500000))], lead, bass, drums])\n"
        "save('drums', [drums])\n";
    const std::string folder = scratch.Path();
    std::ofstream(folder + "/write.py") << script;
    const std::string written = midi_round_trip::RunPython(folder + "/write.py", {folder});
    ASSERT_TRUE(std::filesystem::exists(folder + "/band.mid")) << written;
    const std::vector<midi_round_trip::FileNotes> read =
        midi_round_trip::ReadWithMido({folder + "/band.mid", folder + "/drums.mid"}, folder);
    ASSERT_TRUE(read[0].read && read[1].read);
    const auto ofTrack = [](midi_round_trip::FileNotes file, int track)
    {
        std::erase_if(file.notes, [track](const midi_round_trip::FileNote& n) { return n.track != track; });
        std::vector<RecastNote> notes;
        for (const midi_round_trip::Note& n : midi_round_trip::ExpectedNotes(file))
            notes.emplace_back(static_cast<int32_t>(n.start), static_cast<int32_t>(n.length), n.pitch);
        std::sort(notes.begin(), notes.end());
        return notes;
    };
    const auto loaded = [this]
    {
        std::vector<RecastNote> notes = RecasterNotesOf(recaster->EditedPhrase()->edit_notes);
        std::sort(notes.begin(), notes.end());
        return notes;
    };
    recaster->remove_silence_from_dropped_midi = 0;

    feedback.clear();
    ASSERT_TRUE(recaster->LoadDroppedMIDIFile((folder + "/band.mid").c_str()));
    const std::vector<RecastNote> lead = ofTrack(read[0], 1);
    ASSERT_EQ(lead.size(), 12u);
    EXPECT_EQ(loaded(), lead) << "the lead alone, every note of it";
    EXPECT_TRUE(feedback.empty()) << "nothing is asked or said for a melodic first track";

    feedback.clear();
    ASSERT_TRUE(recaster->LoadDroppedMIDIFile((folder + "/drums.mid").c_str()));
    EXPECT_EQ(loaded(), ofTrack(read[1], 0));
    EXPECT_EQ(feedback, (std::vector<std::string>{std::string("info: ") +
                                                  MIDIRecasterContext::kPercussionDroppedText}));
}

TEST_F(RecasterPage, LengthAndSignatureControlsReshapeThePhraseAndItsChords)
{
    recaster->Engine().LoadFromNoteList(
        RecasterTestNotes(2048, {{0, 256, 60}, {1024, 512, 64}, {1792, 512, 67}}));
    std::vector<BasicChord> chords = RecasterChords({{"C", 1024}, {"F", 1024}});
    recaster->Engine().SetChords(chords);
    recaster->Refresh(true);
    EXPECT_EQ(recaster->LengthSelector()->GetValue(), 8);
    ASSERT_EQ(recaster->ChordsHeader()->CountBoxes(), 2);

    // Four quarters: a 1024-tick phrase, the note past the end gone, the one across it cut, the chords
    // fitted.
    recaster->SetLengthInBeats(4);
    EXPECT_EQ(recaster->EditedPhrase()->length, 1024);
    EXPECT_EQ(RecasterNotesOf(recaster->EditedPhrase()->edit_notes), (std::vector<RecastNote>{{0, 256, 60}}));
    int32_t total = 0;
    for (const BasicChord& chord : recaster->Engine().GetChords())
        total += chord.length;
    EXPECT_EQ(total, 1024);
    EXPECT_TRUE(recaster->UndoButton()->IsEnabled());

    // 3/8 counts the same phrase in eighths.
    recaster->SetSignature(TimeSignature(3, 8));
    EXPECT_EQ(recaster->LengthSelector()->GetValue(), 8);
    EXPECT_EQ(std::string(recaster->LengthSelector()->Label().String()), "8/8");

    // Undo brings the longer phrase back.
    ASSERT_TRUE(recaster->Undo());
    EXPECT_EQ(recaster->EditedPhrase()->length, 2048);
    EXPECT_EQ(recaster->EditedPhrase()->edit_notes.CountEvents(), 3);
}

TEST_F(RecasterPage, ChordBoxesEditSplitAndJoinTheChords)
{
    recaster->Engine().LoadFromNoteList(RecasterTestNotes(2048, {{0, 512, 60}, {1024, 512, 64}}));
    std::vector<BasicChord> chords(1);
    chords[0].SetFromName("C");
    chords[0].start = 0;
    chords[0].length = 2048;
    recaster->Engine().SetChords(chords);
    recaster->me_snap = 256;
    recaster->Refresh(true);
    window->RecalculateLayout2(true);
    UIChordsHeaderMR* header = recaster->ChordsHeader();
    header->Layout();
    ASSERT_EQ(header->CountBoxes(), 1);
    UIChordBoxMR* box = header->BoxAt(0);
    const PRect frame = box->GetFrame();
    EXPECT_NEAR(frame.left, recaster->PianoRoll()->XForTick(0), 1.0f);
    EXPECT_NEAR(frame.right, recaster->PianoRoll()->XForTick(2048), 1.0f);

    // Without Alt a press on the box does nothing; Alt in the middle (on the chord controller, as the
    // window hands it the press) splits on the snap.
    const PPoint middle((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2);
    box->MouseDown(middle, 1, 1, 0);
    EXPECT_EQ(recaster->Engine().GetChords().size(), 1u);
    UIChordController2* controller = box->Controller();
    ASSERT_TRUE(controller->GetFrame().Contains(middle));
    ASSERT_NE(controller->Hooks(), nullptr);
    controller->Hooks()->mouseDown(controller, middle, 1, 1, 0x4);
    ASSERT_EQ(recaster->Engine().GetChords().size(), 2u);
    EXPECT_EQ(recaster->Engine().GetChords()[0].length, 1024);
    EXPECT_EQ(recaster->Engine().GetChords()[1].start, 1024);
    EXPECT_EQ(recaster->Engine().GetChords()[1].length, 1024);
    ASSERT_EQ(header->CountBoxes(), 2);

    // The second box's chord becomes F: its place stays, and C's third under it becomes F's.
    BasicChord f;
    f.SetFromName("F");
    header->BoxAt(1)->Controller()->SetChord(&f, true);
    ASSERT_EQ(recaster->Engine().GetChords().size(), 2u);
    EXPECT_EQ(recaster->Engine().GetChords()[1].root % 12, 5);
    EXPECT_EQ(recaster->Engine().GetChords()[1].start, 1024);
    EXPECT_EQ(recaster->Engine().GetChords()[1].length, 1024);
    EXPECT_EQ(RecasterNotesOf(recaster->Engine().GetNotes()),
              (std::vector<RecastNote>{{0, 512, 60}, {1024, 512, 69}}));

    // Alt on the first box's right strip joins the two again.
    header->Layout();
    const PRect left = header->BoxAt(0)->GetFrame();
    header->BoxAt(0)->MouseDown(PPoint(left.right - 2, (left.top + left.bottom) / 2), 1, 1, 0x4);
    ASSERT_EQ(recaster->Engine().GetChords().size(), 1u);
    EXPECT_EQ(recaster->Engine().GetChords()[0].length, 2048);
    EXPECT_EQ(recaster->EditedPhrase()->edit_notes.CountEvents(), 2) << "a join moves no note";
}

// Ctrl+Z after a changed chord and a dragged edge gives back the chords as well as the notes, one step at a
// time; Ctrl+Y replays both.
TEST_F(RecasterPage, UndoGivesBackTheChordsOfAChordChangeAndAnEdgeDrag)
{
    const std::vector<RecastNote> before{{0, 512, 64}, {512, 512, 67}, {1024, 512, 64}, {1536, 512, 67}};
    std::vector<BasicChord> chords = RecasterChords({{"C", 1024}, {"G", 1024}});
    recaster->Engine().SetChords(chords);
    recaster->Engine().LoadFromNoteList(RecasterTestNotes(2048, before));
    recaster->me_snap = 256;
    recaster->Refresh(true);
    window->RecalculateLayout2(true);
    UIChordsHeaderMR* header = recaster->ChordsHeader();
    header->Layout();
    ASSERT_EQ(header->CountBoxes(), 2);

    struct chord_shape
    {
        int root;
        int32_t start;
        int32_t length;
        bool operator==(const chord_shape&) const = default;
    };
    const auto shapes = [this]
    {
        std::vector<chord_shape> out;
        for (const BasicChord& chord : recaster->Engine().GetChords())
            out.push_back({chord.root % 12, chord.start, chord.length});
        return out;
    };
    const auto boxRoots = [header]
    {
        std::vector<int> out;
        for (int32_t i = 0; i < header->CountBoxes(); ++i)
            out.push_back(header->BoxAt(i)->Controller()->GetChordWithOctave()->root % 12);
        return out;
    };
    const std::vector<chord_shape> original{{0, 0, 1024}, {7, 1024, 1024}};
    ASSERT_EQ(shapes(), original);

    // G becomes F: its notes follow the new chord.
    BasicChord f;
    f.SetFromName("F");
    header->BoxAt(1)->Controller()->SetChord(&f, true);
    const std::vector<chord_shape> changed{{0, 0, 1024}, {5, 1024, 1024}};
    ASSERT_EQ(shapes(), changed);
    const std::vector<RecastNote> refitted = RecasterNotesOf(recaster->Engine().GetNotes());
    ASSERT_NE(refitted, before);

    // The edge moves left to 512: the chord change comes a half note earlier.
    ASSERT_TRUE(header->BeginEdgeDrag(0));
    header->DragEdgeTo(recaster->PianoRoll()->XForTick(512));
    header->EndEdgeDrag();
    const std::vector<chord_shape> dragged{{0, 0, 512}, {5, 512, 1536}};
    ASSERT_EQ(shapes(), dragged);
    const std::vector<RecastNote> retimed = RecasterNotesOf(recaster->Engine().GetNotes());

    PMessage undo(FourCC("HUnd"));
    ASSERT_TRUE(recaster->MessageReceived(&undo));
    EXPECT_EQ(shapes(), changed);
    EXPECT_EQ(RecasterNotesOf(recaster->EditedPhrase()->edit_notes), refitted);
    EXPECT_EQ(header->CountBoxes(), 2);
    ASSERT_TRUE(recaster->MessageReceived(&undo));
    EXPECT_EQ(shapes(), original);
    EXPECT_EQ(RecasterNotesOf(recaster->EditedPhrase()->edit_notes), before);
    EXPECT_EQ(boxRoots(), (std::vector<int>{0, 7})) << "the boxes show the chords given back";
    EXPECT_FALSE(recaster->UndoButton()->IsEnabled());

    PMessage redo(FourCC("HRed"));
    ASSERT_TRUE(recaster->MessageReceived(&redo));
    ASSERT_TRUE(recaster->MessageReceived(&redo));
    EXPECT_EQ(shapes(), dragged);
    EXPECT_EQ(RecasterNotesOf(recaster->EditedPhrase()->edit_notes), retimed);
}

// A chord change that moves no note, and a split, are steps of their own.
TEST_F(RecasterPage, AChordChangeThatMovesNoNoteAndASplitAreUndoneToo)
{
    std::vector<BasicChord> chords(1);
    chords[0].SetFromName("C");
    chords[0].length = 2048;
    recaster->Engine().SetChords(chords);
    recaster->Engine().LoadFromNoteList(RecasterTestNotes(2048, {{0, 512, 67}}));
    recaster->me_snap = 256;
    recaster->Refresh(true);
    window->RecalculateLayout2(true);
    UIChordsHeaderMR* header = recaster->ChordsHeader();
    header->Layout();

    // C to C7: the fifth stays the fifth, so the note stays.
    BasicChord seventh;
    seventh.SetFromName("C7");
    header->BoxAt(0)->Controller()->SetChord(&seventh, true);
    ASSERT_EQ(recaster->Engine().GetChords().size(), 1u);
    ASSERT_FALSE(BasicChord::IsSameChord(recaster->Engine().GetChords()[0], chords[0], nullptr));
    EXPECT_EQ(RecasterNotesOf(recaster->Engine().GetNotes()), (std::vector<RecastNote>{{0, 512, 67}}));
    EXPECT_TRUE(recaster->UndoButton()->IsEnabled());

    UIChordBoxMR* box = header->BoxAt(0);
    const PRect frame = box->GetFrame();
    const PPoint middle((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2);
    box->Controller()->Hooks()->mouseDown(box->Controller(), middle, 1, 1, 0x4);
    ASSERT_EQ(recaster->Engine().GetChords().size(), 2u);

    ASSERT_TRUE(recaster->Undo());
    ASSERT_EQ(recaster->Engine().GetChords().size(), 1u) << "the split is undone";
    EXPECT_FALSE(BasicChord::IsSameChord(recaster->Engine().GetChords()[0], chords[0], nullptr));
    ASSERT_TRUE(recaster->Undo());
    EXPECT_TRUE(BasicChord::IsSameChord(recaster->Engine().GetChords()[0], chords[0], nullptr)) << "C again";
}

// Dragging the edge between two chords moves the change on the snap; the notes follow the chords: the
// shrinking chord's notes in the span it lost go, the note across the edge reaches it, and the growing
// chord's notes keep their ends. Positions past either neighbour's far end are ignored.
TEST_F(RecasterPage, DraggingAChordEdgeMovesTheChangeAndReTimesTheNotes)
{
    struct edge_case
    {
        const char* what;
        std::vector<int32_t> path; // ticks the pointer passes, the last where it is released
        std::vector<int32_t> lengths;
        std::vector<RecastNote> notes;
    };
    const std::vector<RecastNote> before{{0, 512, 60}, {512, 512, 64}, {1024, 512, 65}, {1536, 512, 69}};
    const edge_case cases[] = {
        {"left to 512", {768, 512}, {512, 1536}, {{0, 512, 60}, {512, 1024, 65}, {1536, 512, 69}}},
        {"right to 1536", {1536}, {1536, 512}, {{0, 512, 60}, {512, 1024, 64}, {1536, 512, 69}}},
        {"on the snap", {1420}, {1536, 512}, {{0, 512, 60}, {512, 1024, 64}, {1536, 512, 69}}},
        {"there and back", {512, 1280, 1024}, {1024, 1024}, before},
        {"past the far end", {512, 2600}, {512, 1536}, {{0, 512, 60}, {512, 1024, 65}, {1536, 512, 69}}},
        // The right chord left 0 ticks long goes.
        {"to the end", {2048}, {2048}, {{0, 512, 60}, {512, 1536, 64}}},
    };
    for (const edge_case& c : cases)
    {
        SCOPED_TRACE(c.what);
        recaster->Engine().LoadFromNoteList(RecasterTestNotes(2048, before));
        std::vector<BasicChord> chords = RecasterChords({{"C", 1024}, {"F", 1024}});
        recaster->Engine().SetChords(chords);
        recaster->me_snap = 256;
        recaster->Refresh(true);
        window->RecalculateLayout2(true);
        UIChordsHeaderMR* header = recaster->ChordsHeader();
        const int history = recaster->Engine().CountHistory();
        ASSERT_TRUE(header->BeginEdgeDrag(0));
        PhraseEditorElement2* roll = recaster->PianoRoll();
        for (int32_t tick : c.path)
            header->DragEdgeTo(roll->XForTick(tick));
        header->EndEdgeDrag();
        std::vector<int32_t> lengths;
        for (const BasicChord& chord : recaster->Engine().GetChords())
            lengths.push_back(chord.length);
        EXPECT_EQ(lengths, c.lengths);
        EXPECT_EQ(RecasterNotesOf(recaster->Engine().GetNotes()), c.notes);
        EXPECT_EQ(header->CountBoxes(), static_cast<int32_t>(c.lengths.size()));
        EXPECT_EQ(RecasterNotesOf(recaster->EditedPhrase()->edit_notes), c.notes) << "the roll shows them";
        EXPECT_EQ(recaster->Engine().CountHistory(), history + 1) << "the drag is one step";
        ASSERT_TRUE(recaster->Undo());
        EXPECT_EQ(RecasterNotesOf(recaster->Engine().GetNotes()), before);
    }
    // One chord as long as the phrase: it has no edge to drag.
    std::vector<BasicChord> one(1);
    one[0].SetFromName("C");
    one[0].length = 2048;
    recaster->Engine().SetChords(one);
    recaster->Refresh(true);
    EXPECT_FALSE(recaster->ChordsHeader()->BeginEdgeDrag(0));
    EXPECT_FALSE(recaster->IsDraggingChordEdge());
}

// The gear above the keyboard opens the display and import options: each display choice goes to its key and
// to the piano roll at once; the import choices wait for the next drop.
TEST_F(RecasterPage, TheGearsOptionsReachThePianoRollAndTheNextDrop)
{
    recaster->Engine().LoadFromNoteList(RecasterTestNotes(2048, {{0, 512, 60}, {512, 512, 64}}));
    recaster->Refresh(true);
    UIButton* gear = recaster->DisplayOptionsButton();
    ASSERT_NE(gear, nullptr);
    EXPECT_EQ(std::string(gear->HelpText().String()), "Display options");
    const int32_t layers = window->CountLayers();
    gear->Invoke(1);
    window->RecalculateLayout2(true);
    ASSERT_EQ(window->CountLayers(), layers + 1);
    UIElement* options =
        window->LayerAt(window->CountLayers() - 1)->element->FindChild("recasterdisplayoptions");
    ASSERT_NE(options, nullptr);
    EXPECT_TRUE(MatchesGolden(Picture(options, 1280, 720), "recaster_display_options"));
    const auto choice = [options](const char* name)
    { return dynamic_cast<UIUniversalControllerT<int>*>(options->FindChild(name)); };

    // Background shading: one kind of row shading at a time.
    using namespace editing_flags;
    PhraseEditorElement2* roll = recaster->PianoRoll();
    struct shading_case
    {
        int value;
        EditingFlags2 flags;
        int32_t mode;
    };
    const shading_case shadings[] = {
        {2, EF_HARMONY_ROWS_B, 1},
        {4, EF_SHADE_WHITE_KEYS, 0},
        {1, EF_HARMONY_ROWS_A, 0},
        {3, EF_HARMONY_ROWS_B, 2},
        {0, 0, 0},
    };
    constexpr EditingFlags2 kShadings = EF_HARMONY_ROWS_A | EF_HARMONY_ROWS_B | EF_SHADE_WHITE_KEYS;
    ASSERT_NE(choice("backgroundshading"), nullptr);
    for (const shading_case& c : shadings)
    {
        choice("backgroundshading")->SetValueFromUser(c.value);
        EXPECT_EQ(recaster->me_shade_scale_notes, c.value);
        EXPECT_EQ(roll->flags & kShadings, c.flags) << c.value;
        EXPECT_EQ(roll->scaleShading, c.mode) << c.value;
    }
    choice("shownotenames")->SetValueFromUser(0);
    EXPECT_EQ(recaster->me_show_all_keyboard_notes, 0);
    EXPECT_EQ(roll->showNoteNames, 0);
    choice("showscaledegrees")->SetValueFromUser(0);
    EXPECT_EQ(recaster->me_show_all_keyboard_scale_degrees, 0);
    EXPECT_EQ(roll->showDegrees, 0);
    choice("shadechordnotes")->SetValueFromUser(0);
    EXPECT_EQ(roll->chordShading, 0);
    choice("shownoteinformation")->SetValueFromUser(3);
    EXPECT_EQ(recaster->me_show_parameters, 3);
    EXPECT_EQ(roll->noteLabelKind, 3);
    choice("shortchordnames")->SetValueFromUser(0);
    EXPECT_EQ(recaster->me_short_chord_names, 0);
    EXPECT_EQ(recaster->ChordsHeader()->CountBoxes(),
              static_cast<int32_t>(recaster->Engine().GetChords().size()))
        << "the chord row is built again";

    // The import limits: 65 lengths, a wheel step up takes one bar more, none past 64 bars.
    choice("cropdroppedmidi")->SetValueFromUser(0);
    EXPECT_EQ(recaster->remove_silence_from_dropped_midi, 0);
    auto* limit = dynamic_cast<UIUniversalController2T<int>*>(options->FindChild("limitdroppedmidi"));
    ASSERT_NE(limit, nullptr);
    ASSERT_EQ(limit->CountChoices(), 65);
    EXPECT_EQ(std::string(limit->ChoiceAt(0).label.String()), "Import all");
    EXPECT_EQ(std::string(limit->ChoiceAt(2).label.String()), "2 Bars");
    limit->SetValue(1);
    const PRect frame = limit->GetFrame();
    const PPoint over((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2);
    limit->MouseWheel(over, 1.0f, 0);
    EXPECT_EQ(recaster->import_maximum_length_for_dropped_midi, 2);
    limit->SetValue(64);
    recaster->import_maximum_length_for_dropped_midi = 64;
    limit->MouseWheel(over, 1.0f, 0);
    EXPECT_EQ(recaster->import_maximum_length_for_dropped_midi, 64);
    window->CloseTopLayer();
}

TEST_F(RecasterPage, ApplyRowTiesScaleAndTempoToTheChordsBox)
{
    UIButton* scale = recaster->ApplyWithScaleBox();
    UIButton* tempo = recaster->ApplyWithTempoBox();
    EXPECT_FALSE(scale->IsEnabled());
    EXPECT_FALSE(tempo->IsEnabled());
    EXPECT_EQ(std::string(recaster->ApplyButton()->HelpText().String()), "Not possible to apply changes");
}

TEST_F(RecasterPage, ThePageAndItsChordRowLookAsTheyShould)
{
    recaster->Engine().LoadFromNoteList(RecasterTestNotes(4096, {{0, 256, 60},
                                                                 {256, 256, 64},
                                                                 {512, 512, 67},
                                                                 {1024, 1024, 65},
                                                                 {2048, 512, 64},
                                                                 {2560, 512, 62},
                                                                 {3072, 1024, 60}}));
    const std::vector<BasicChord> chords = RecasterChords({{"C", 1024}, {"F", 1024}, {"G7", 2048}});
    recaster->Engine().SetChords(chords);
    recaster->Refresh(true);
    EXPECT_TRUE(MatchesGolden(Picture(recaster->Panel(), 1280, 720), "recaster_page"));
    EXPECT_TRUE(MatchesGolden(Picture(recaster->ChordsHeader(), 1280, 720), "recaster_chord_header"));
}

// The ruler over the roll: its bars line up with the chord boxes and the roll's beats, and it shows the
// region and the cursor where they are.
TEST_F(RecasterPage, TheRulerShowsTheRegionAndCursorOverTheRollsTicks)
{
    recaster->Engine().LoadFromNoteList(RecasterTestNotes(4096, {{0, 1024, 60}, {1024, 1024, 64}}));
    std::vector<BasicChord> chords = RecasterChords({{"C", 1024}, {"Am", 3072}});
    recaster->Engine().SetChords(chords);
    recaster->Refresh(true);
    recaster->fRegionOn = true;
    recaster->fRegionStart = 1024;
    recaster->fRegionEnd = 2048;
    recaster->TimelineView()->ruler->SetPosition(512, false, false);
    const PDrawSurface picture = Picture(recaster->Panel(), 1280, 720);
    UITimeline* ruler = recaster->TimelineView()->ruler.get();
    PhraseEditorElement2* roll = recaster->PianoRoll();
    for (int32_t tick : {0, 1024, 2048, 4096})
        EXPECT_NEAR(ruler->TickToX(tick), roll->XForTick(tick), 1.0f) << tick;
    EXPECT_NEAR(recaster->ChordsHeader()->BoxAt(1)->GetFrame().left, roll->XForTick(1024), 1.0f);
    EXPECT_EQ(roll->positionMarkerTick, 512) << "the roll's cursor follows the ruler's";
    EXPECT_TRUE(MatchesGolden(picture, "recaster_page_ruler_region"));
}

// Zoomed in, the roll scrolls under the bar at the view's foot: the ruler's ticks and the chord boxes move
// with the roll's, the keyboard and the chord row's caption stay at the view's left, and a length change
// shows the whole phrase again.
TEST_F(RecasterPage, AZoomedRollScrollsUnderTheBarWithItsRulerAndChordRow)
{
    recaster->Engine().LoadFromNoteList(
        RecasterTestNotes(4096, {{0, 1024, 60}, {1024, 1024, 64}, {3072, 1024, 67}}));
    std::vector<BasicChord> chords = RecasterChords({{"C", 1024}, {"Am", 1024}, {"F", 2048}});
    recaster->Engine().SetChords(chords);
    recaster->Refresh(true);
    recaster->ZoomTimelineOut();
    Picture(recaster->Panel(), 1280, 720);
    UITimelineView* view = recaster->TimelineView();
    UITimeline* ruler = view->ruler.get();
    PhraseEditorElement2* roll = recaster->PianoRoll();
    auto* scroll = dynamic_cast<UIScrollGroup*>(view->Parent());
    ASSERT_NE(scroll, nullptr);
    EXPECT_STREQ(scroll->GetName(), "scrollg");
    UIScrollbar* bar = scroll->GetScrollbar(false);
    EXPECT_EQ(bar->GetThickness(), 23);
    const float fitted = roll->pixelsPerQuarter;
    EXPECT_FLOAT_EQ(fitted, (view->GetFrame().Width() - ruler->leftOffset - 16) * 256.0f / 4096.0f);
    EXPECT_TRUE(bar->IsEverythingVisible());
    const PRect caption = recaster->ChordsHeader()->ChildAt(0)->GetFrame();

    // Three times the fitted scale, laid out, then scrolled as the bar scrolls the view.
    roll->SetHorizontalZoom(3 * fitted);
    Picture(recaster->Panel(), 1280, 720);
    view->UpdateMousePosition(PPoint(1500, 0), true);
    const PDrawSurface picture = Picture(recaster->Panel(), 1280, 720);
    EXPECT_FALSE(bar->IsEverythingVisible());
    EXPECT_FLOAT_EQ(view->GetDataPosition().x, 1500);
    EXPECT_FLOAT_EQ(roll->GetFrame().left, view->GetFrame().left - 1500);
    for (int32_t tick : {1024, 2048, 3072, 4096})
        EXPECT_NEAR(ruler->TickToX(tick), roll->XForTick(tick), 1.0f) << tick;
    EXPECT_NEAR(recaster->ChordsHeader()->BoxAt(2)->GetFrame().left, roll->XForTick(2048), 1.0f);
    EXPECT_EQ(recaster->ChordsHeader()->ChildAt(0)->GetFrame(), caption) << "the caption stays";
    EXPECT_GE(recaster->ChordsHeader()->BoxAt(0)->GetFrame().left, caption.right) << "cut at the caption";
    EXPECT_TRUE(MatchesGolden(picture, "recaster_page_scrolled"));

    recaster->SetLengthInBeats(8);
    Picture(recaster->Panel(), 1280, 720);
    EXPECT_FLOAT_EQ(roll->pixelsPerQuarter, (view->GetFrame().Width() - ruler->leftOffset - 16) * 256 / 2048);
    EXPECT_EQ(view->GetDataPosition().x, 0);
    EXPECT_TRUE(bar->IsEverythingVisible());
}

// A fitted roll stays fitted, its chord row with it, when the window grows or shrinks; one the ruler zoomed
// keeps its zoom through a resize, until a double click in the ruler's upper half fits it again.
TEST_F(RecasterPage, AResizeFitsAFittedRollAgainAndKeepsAZoomedOne)
{
    recaster->Engine().LoadFromNoteList(
        RecasterTestNotes(4096, {{0, 1024, 60}, {1024, 1024, 64}, {3072, 1024, 67}}));
    std::vector<BasicChord> chords = RecasterChords({{"C", 1024}, {"Am", 1024}, {"F", 2048}});
    recaster->Engine().SetChords(chords);
    recaster->Refresh(true);
    recaster->ZoomTimelineOut();
    UITimelineView* view = recaster->TimelineView();
    UITimeline* ruler = view->ruler.get();
    PhraseEditorElement2* roll = recaster->PianoRoll();
    const auto resize = [&](float width, float height)
    {
        window->ResizeTo(width, height, true);
        window->RequestLayout(recaster->Panel(), 0, 0);
        Picture(recaster->Panel(), static_cast<int>(width), static_cast<int>(height));
    };
    const auto fittedScale = [&]
    { return (view->GetFrame().Width() - ruler->leftOffset - 16) * 256.0f / 4096.0f; };
    const auto expectFitted = [&](const char* step)
    {
        EXPECT_FLOAT_EQ(roll->pixelsPerQuarter, fittedScale()) << step;
        EXPECT_EQ(view->GetDataPosition().x, 0) << step;
        EXPECT_NEAR(recaster->ChordsHeader()->BoxAt(2)->GetFrame().left, roll->XForTick(2048), 1.0f) << step;
    };
    resize(1280, 720);
    expectFitted("opened");
    const float width720 = view->GetFrame().Width();
    resize(1920, 1080);
    ASSERT_GT(view->GetFrame().Width(), width720);
    expectFitted("grown");
    resize(1280, 720);
    expectFitted("shrunk again");

    const PRect band = ruler->GetFrame();
    const PPoint press(std::floor((band.left + band.right) / 2), band.top + 3);
    DragPointer(platform, window, press, PPoint(press.x, press.y + 200));
    resize(1280, 720);
    const float zoomed = roll->pixelsPerQuarter;
    ASSERT_NEAR(zoomed, 2 * fittedScale(), 0.01f);
    const float scroll = view->GetDataPosition().x;
    resize(1920, 1080);
    EXPECT_FLOAT_EQ(roll->pixelsPerQuarter, zoomed) << "a zoomed roll keeps its zoom";
    // The scroll stays, as far as the wider view leaves room for it.
    EXPECT_GT(view->GetDataPosition().x, 0);
    EXPECT_LE(view->GetDataPosition().x, scroll);

    DoubleClickPointer(platform, window, press);
    WaitUntil([&] { return !ruler->ZoomAnimating(); });
    ASSERT_FALSE(ruler->ZoomAnimating());
    resize(1920, 1080);
    EXPECT_FLOAT_EQ(roll->pixelsPerQuarter, std::floor(fittedScale())) << "the double click's fit";
    resize(1280, 720);
    expectFitted("shrunk after the double click");
}

TEST_F(RecasterPage, ApplyWithTheChordsWritesThemIntoTheCompositionWithoutATempo)
{
    RecasterSong composition;
    auto* songEditor = new RecordingContext(root, "songeditor");
    RecordingContext listener(nullptr, "recasterlistener");
    listener.Subscribe("songeditor:SongStructureChanged");
    PhraseInstance* a = composition.Add("A", 0, 2048, {{0, 512, 60}, {1024, 512, 65}});
    recaster->LoadFromInstances({a});
    std::vector<BasicChord> chords = RecasterChords({{"C", 1024}, {"F", 1024}});
    recaster->Engine().SetChords(chords);
    recaster->Refresh(true);
    recaster->apply_with_chords = 1;
    recaster->apply_with_tempo = 0;

    ASSERT_TRUE(recaster->ApplyChanges());
    ChordProgression written;
    composition.song.GetChordsInRange(0, 2048, written);
    EXPECT_EQ(std::string(written.GetChordListText(&composition.song.rootFragment->scale).String()), "I - IV")
        << "C and F, written as the scale's degrees";
    EXPECT_FLOAT_EQ(composition.song.GetTempoAt(1024), 120.0f) << "no tempo change";
    const std::vector<std::string> names = listener.Names();
    EXPECT_NE(std::find(names.begin(), names.end(), "songeditor:SongStructureChanged"), names.end())
        << ::testing::PrintToString(names);
    songEditor->Release();
}

TEST_F(RecasterPage, RhythmButtonsRegenerateAndTheirOptionsReRunFromTheSameInput)
{
    const std::vector<RecastNote> input{{0, 256, 60},   {256, 256, 62},  {512, 256, 64},
                                        {768, 256, 65}, {1024, 512, 67}, {1536, 512, 64}};
    recaster->Engine().LoadFromNoteList(RecasterTestNotes(2048, input));
    recaster->Refresh(true);
    const auto button = [this](const char* name)
    { return dynamic_cast<UIButton*>(recaster->Panel()->FindChild(name)); };
    UIButton* euclidean = button("Algo #4");
    ASSERT_NE(euclidean, nullptr);

    // An option change before any rhythm ran regenerates nothing.
    auto* repetition =
        dynamic_cast<UIUniversalController2T<int>*>(recaster->Panel()->FindChild("rhythmrepetition"));
    ASSERT_NE(repetition, nullptr);
    const int before = recaster->Engine().CountHistory();
    repetition->SetValue(1);
    if (repetition->fOnChange) repetition->fOnChange(repetition);
    EXPECT_EQ(recaster->Engine().CountHistory(), before);
    EXPECT_EQ(RecasterNotesOf(recaster->EditedPhrase()->edit_notes), input);

    euclidean->Invoke(1);
    EXPECT_EQ(recaster->Engine().GetAlgorithm(), recast_algorithm::kRhythm);
    const std::vector<RecastNote> once = RecasterNotesOf(recaster->EditedPhrase()->edit_notes);
    EXPECT_NE(once, input);
    EXPECT_TRUE(recaster->UndoButton()->IsEnabled());
    // The option change re-runs the rhythm on the input it froze: the same notes as a first run with it.
    repetition->SetValue(2);
    repetition->fOnChange(repetition);
    const std::vector<RecastNote> rerun = RecasterNotesOf(recaster->EditedPhrase()->edit_notes);
    RecastEngine fresh;
    fresh.options = recaster->Engine().options;
    fresh.LoadFromNoteList(RecasterTestNotes(2048, input));
    fresh.SetChords(recaster->Engine().GetChords());
    fresh.RegenerateRhythm(4);
    EXPECT_EQ(rerun, RecasterNotesOf(fresh.GetNotes()));

    ASSERT_TRUE(recaster->Undo());
    ASSERT_TRUE(recaster->Undo());
    EXPECT_EQ(RecasterNotesOf(recaster->EditedPhrase()->edit_notes), input);
}

TEST_F(RecasterPage, MoreOffersTheScalesFoundForTheNotesAndChoosingOneSetsTheScale)
{
    // Before any notes: two lines that cannot be chosen.
    auto [lines, choosable] = recaster->ScaleCandidateLines();
    EXPECT_FALSE(choosable);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "No other scales found for the imported notes",
                         "The scale is set only once when you drop MIDI, but you can change it afterwards"}));

    // A G major line: G A B C D E F#.
    RecasterSong composition;
    PhraseInstance* a = composition.Add("A", 0, 2048,
                                        {{0, 256, 67},
                                         {256, 256, 69},
                                         {512, 256, 71},
                                         {768, 256, 72},
                                         {1024, 256, 74},
                                         {1280, 256, 76},
                                         {1536, 256, 78},
                                         {1792, 256, 79}});
    recaster->LoadFromInstances({a});
    std::tie(lines, choosable) = recaster->ScaleCandidateLines();
    ASSERT_TRUE(choosable);
    ASSERT_FALSE(lines.empty());
    const std::vector<Scale>& candidates = recaster->Engine().GetScaleCandidates();
    ASSERT_EQ(lines.size(), candidates.size());
    EXPECT_EQ(lines[0], candidates[0].GetName().String());
    const size_t last = candidates.size() - 1;
    recaster->ChooseScaleCandidate(100); // held to the last one
    EXPECT_EQ(std::string(recaster->ScaleControl()->GetScale().GetName().String()), lines[last]);
    EXPECT_EQ(std::string(recaster->Engine().GetScale().GetName().String()), lines[last]);
}

TEST_F(RecasterPage, NoteToolRowWorksOnTheRollsSelectionAndEachToolIsOneUndoStep)
{
    recaster->Engine().LoadFromNoteList(
        RecasterTestNotes(1024, {{100, 100, 60}, {300, 100, 64}, {600, 100, 67}}));
    recaster->Refresh(true);
    auto* division =
        dynamic_cast<UIUniversalController2T<int>*>(recaster->Panel()->FindChild("quantizedivision"));
    ASSERT_NE(division, nullptr);
    ASSERT_NE(recaster->QuantizeButton(), nullptr);
    EXPECT_FALSE(recaster->QuantizeButton()->IsEnabled());
    for (const char* name : {"Lock", "Unlock", "AliV", "AlVR", "AliH", "Mirror H", "Mirror V", "Transpose",
                             "Change velo", "Change length"})
        EXPECT_NE(recaster->Panel()->FindChild(name), nullptr) << name;

    // The user selects the middle note in the roll; the division quantises only it, at full amount.
    recaster->EditedPhrase()->edit_notes.EventAt(1).flags |= PhraseNoteEvent::kSelected;
    division->SetValue(1);
    division->fOnChange(division);
    EXPECT_TRUE(recaster->QuantizeButton()->IsEnabled());
    EXPECT_EQ(RecasterNotesOf(recaster->EditedPhrase()->edit_notes),
              (std::vector<RecastNote>{{100, 100, 60}, {256, 100, 64}, {600, 100, 67}}));

    // Shift-click on Lock locks the two unselected notes; the wheel then moves only the selected one.
    recaster->LockPressed(true, 1, 0x1);
    recaster->NoteToolWheel(RecastToolDrag::Tool::kTranspose, 1.0f, 0);
    recaster->NoteToolWheel(RecastToolDrag::Tool::kVelocity, -1.0f, 0);
    const PhraseNoteList& shown = recaster->EditedPhrase()->edit_notes;
    EXPECT_EQ(RecasterNotesOf(shown),
              (std::vector<RecastNote>{{100, 100, 60}, {256, 100, 65}, {600, 100, 67}}));
    EXPECT_EQ(shown.EventAt(1).level, 92);
    EXPECT_EQ(shown.EventAt(0).level, 100);
    EXPECT_TRUE((shown.EventAt(0).flags & PhraseNoteEvent::kFrozen) != 0);

    // A press on a drag tool outside a window moves nothing and adds no step.
    const int steps = recaster->Engine().GetHistoryIndex();
    auto* length = dynamic_cast<UIButton*>(recaster->Panel()->FindChild("Change length"));
    ASSERT_NE(length, nullptr);
    length->Invoke(1);
    EXPECT_EQ(recaster->Engine().GetHistoryIndex(), steps);
    EXPECT_EQ(length->GetState(), 0);

    // Undo walks back the velocity, the transposition, the lock and the quantisation.
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(recaster->Undo());
    EXPECT_EQ(RecasterNotesOf(recaster->EditedPhrase()->edit_notes),
              (std::vector<RecastNote>{{100, 100, 60}, {300, 100, 64}, {600, 100, 67}}));
}

TEST_F(RecasterPage, SectionTabsShowOnePageAndEachPageLooksAsItShould)
{
    recaster->Engine().LoadFromNoteList(RecasterTestNotes(
        2048, {{0, 256, 60}, {256, 256, 64}, {512, 512, 67}, {1024, 512, 65}, {1536, 512, 64}}));
    recaster->Refresh(true);
    const std::pair<const char*, const char*> pages[] = {
        {"melodytab", "melodyoptions"}, {"accentstab", "accentoptions"},   {"chordstab", "chordoptions"},
        {"shapetab", "shapeoptions"},   {"rhythmgentab", "rhythmoptions"}, {"rhythmtab", "newrhythmoptions"},
        {"timingtab", "timingoptions"}};
    for (const auto& [tabName, pageName] : pages)
    {
        auto* tab = dynamic_cast<UIButton*>(recaster->Panel()->FindChild(tabName));
        ASSERT_NE(tab, nullptr) << tabName;
        tab->Invoke(1);
        EXPECT_EQ(tab->GetState(), 1) << tabName;
        for (const auto& [otherTab, otherPage] : pages)
        {
            UIElement* page = recaster->Panel()->FindChild(otherPage);
            ASSERT_NE(page, nullptr) << otherPage;
            EXPECT_EQ(page->IsHidden(), otherPage != pageName) << tabName << " " << otherPage;
        }
        EXPECT_TRUE(MatchesGolden(Picture(recaster->Panel(), 1280, 720),
                                  std::string("recaster_page_") + (tabName + 0)));
    }
}

TEST_F(RecasterPage, OptionPageButtonsRunTheirOperationsAndOptionsReRunTheCurrentOne)
{
    const auto button = [this](const char* name)
    {
        auto* found = dynamic_cast<UIButton*>(recaster->Panel()->FindChild(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    };
    const auto levels = [this]
    {
        std::vector<int> out;
        for (const PhraseNoteEvent& e : recaster->EditedPhrase()->edit_notes.events)
            out.push_back(e.level);
        return out;
    };
    // Quarter notes over a bar and a half.
    recaster->Engine().LoadFromNoteList(RecasterTestNotes(
        2048,
        {{0, 256, 60}, {256, 256, 62}, {512, 256, 64}, {768, 256, 65}, {1024, 256, 67}, {1280, 16, 69}}));
    recaster->Refresh(true);

    // Accents: 90 % and 60 % of 127 on every 4th beat; the choice of every 2nd beat sets them again.
    button("Set accents:")->Invoke(1);
    EXPECT_EQ(levels(), (std::vector<int>{114, 76, 76, 76, 114, 76}));
    auto* every = dynamic_cast<UIUniversalController2T<short>*>(recaster->Panel()->FindChild("accentevery"));
    ASSERT_NE(every, nullptr);
    every->SetValue(2);
    every->fOnChange(every);
    EXPECT_EQ(levels(), (std::vector<int>{114, 76, 114, 76, 114, 76}));

    // Random pitches: a count change re-runs from the same input and draws, so going back repeats the notes.
    button("['flsh'] Randomize pitches")->Invoke(1);
    EXPECT_EQ(recaster->Engine().GetAlgorithm(), recast_algorithm::kRandomPitches);
    const std::vector<RecastNote> three = RecasterNotesOf(recaster->EditedPhrase()->edit_notes);
    auto* count =
        dynamic_cast<UIUniversalController2T<short>*>(recaster->Panel()->FindChild("pitchrandomcount"));
    ASSERT_NE(count, nullptr);
    count->SetValue(0);
    count->fOnChange(count);
    EXPECT_EQ(recaster->Engine().options.fPitchRandomCount, 0);
    count->SetValue(3);
    count->fOnChange(count);
    EXPECT_EQ(RecasterNotesOf(recaster->EditedPhrase()->edit_notes), three);

    // Shape: the 1/64 note goes.
    button("Remove short notes")->Invoke(1);
    EXPECT_EQ(recaster->EditedPhrase()->edit_notes.CountEvents(), 5);

    // Chords: a third above the highest notes, then the highest notes removed again.
    button("+3rd['up!!']")->Invoke(1);
    EXPECT_GT(recaster->EditedPhrase()->edit_notes.CountEvents(), 5);
    button("[c:FF0000]['clea'][/c] Highest")->Invoke(1);
    EXPECT_EQ(recaster->EditedPhrase()->edit_notes.CountEvents(), 5);
}

TEST_F(RecasterPage, SavedStatesComeBackWithTheirNotesAndOptionsAndADamagedOneChangesNothing)
{
    ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    recaster->SetSavedStatesFolder(folder.Path().c_str());
    const std::vector<RecastNote> saved{{0, 256, 60}, {256, 256, 64}, {512, 512, 67}};
    recaster->Engine().LoadFromNoteList(RecasterTestNotes(1024, saved));
    recaster->Engine().options.fStrongAccent = 77;
    recaster->Refresh(true);

    auto* presets = dynamic_cast<UIButton*>(recaster->Panel()->FindChild("Presets"));
    ASSERT_NE(presets, nullptr);
    presets->Invoke(1);
    ASSERT_EQ(recaster->SavedStates().CountPresets(), 1);
    TList<GenericPreset*> listed;
    recaster->SavedStates().GetPresets("", &listed);
    const std::string name = listed.ItemAt(0)->name.String();
    ASSERT_EQ(feedback.size(), 1u);
    EXPECT_EQ(feedback[0], "info: State saved as " + name);
    const std::string path = recaster->SavedStates().PresetPath("", name.c_str()).String();
    EXPECT_EQ(path.rfind(folder.Path(), 0), 0u);
    EXPECT_TRUE(std::filesystem::exists(path)) << path;

    // Other notes and options, then the state again: a store read afresh from the folder finds it too.
    recaster->Engine().LoadFromNoteList(RecasterTestNotes(2048, {{0, 128, 72}}));
    recaster->Engine().options.fStrongAccent = 20;
    recaster->Refresh(true);
    recaster->SetSavedStatesFolder(folder.Path().c_str());
    ASSERT_TRUE(recaster->LoadSavedState("", name.c_str()));
    EXPECT_EQ(RecasterNotesOf(recaster->EditedPhrase()->edit_notes), saved);
    EXPECT_EQ(recaster->Engine().options.fStrongAccent, 77);
    // The accent page shows the loaded value.
    auto* strong = dynamic_cast<UIValueSelector<short>*>(recaster->Panel()->FindChild("strongaccent"));
    ASSERT_NE(strong, nullptr);
    EXPECT_EQ(strong->GetValue(), 77);
    EXPECT_FALSE(recaster->LoadSavedState("", "no such state"));

    // A damaged state: the message, and the phrase stays.
    PBuffer damaged;
    damaged.AddInt32(0x4D526373);
    recaster->SavedStates().SetPreset("", "damaged", damaged);
    feedback.clear();
    EXPECT_FALSE(recaster->LoadSavedState("", "damaged"));
    EXPECT_EQ(feedback, (std::vector<std::string>{"error: Saved phrase and settings could not be loaded."}));
    EXPECT_EQ(RecasterNotesOf(recaster->EditedPhrase()->edit_notes), saved);
}

TEST_F(RecasterPage, TheDraggedMidiFileIsNumberedAndHoldsThePhrasesNotesAndTempo)
{
    const std::vector<RecastNote> notes{{0, 256, 60}, {256, 128, 64}, {512, 512, 67}};
    recaster->Engine().LoadFromNoteList(RecasterTestNotes(1024, notes));
    recaster->Engine().options.fTempo = 90.0f;
    recaster->Refresh(true);
    recaster->midi_recaster_counter = 7;
    const std::string first = recaster->WriteDragFile();
    const std::string second = recaster->WriteDragFile();
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(std::filesystem::path(first).filename(), "MIDIRecaster 07.mid");
    EXPECT_EQ(std::filesystem::path(second).filename(), "MIDIRecaster 08.mid");
    EXPECT_EQ(recaster->midi_recaster_counter, 9);
    EXPECT_NE(std::filesystem::path(first).parent_path(), std::filesystem::path(second).parent_path());

    // Read back by an outside reader: starts and lengths in its 96 ticks per quarter, pitches, the tempo.
    const std::string script = "import mido,sys\n"
                               "f=mido.MidiFile(sys.argv[1])\n"
                               "print(f.ticks_per_beat)\n"
                               "for t in f.tracks:\n"
                               "  now=0;on={}\n"
                               "  for m in t:\n"
                               "    now+=m.time\n"
                               "    if m.type=='set_tempo': print('tempo',round(mido.tempo2bpm(m.tempo)))\n"
                               "    if m.type=='note_on' and m.velocity>0: on[m.note]=now\n"
                               "    elif m.type in('note_off','note_on') and m.note in on:\n"
                               "      print('note',on.pop(m.note),now,m.note)\n";
    const std::string scriptPath = first + ".py";
    {
        std::ofstream out(scriptPath);
        out << script;
    }
    std::string output;
    if (FILE* pipe = popen(("/usr/bin/python3 '" + scriptPath + "' '" + first + "' 2>&1").c_str(), "r"))
    {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe) != nullptr)
            output += buffer;
        pclose(pipe);
    }
    std::filesystem::remove(scriptPath);
    EXPECT_EQ(output.rfind("96\n", 0), 0u) << output;
    EXPECT_NE(output.find("tempo 90\n"), std::string::npos) << output;
    for (const auto& [start, length, pitch] : notes)
    {
        const std::string line = "note " + std::to_string(start * 96 / 256) + " " +
                                 std::to_string((start + length) * 96 / 256) + " " + std::to_string(pitch) +
                                 "\n";
        EXPECT_NE(output.find(line), std::string::npos) << line << output;
    }
    EXPECT_TRUE(drag_files::Remove(first));
    EXPECT_TRUE(drag_files::Remove(second));
}

TEST_F(RecasterPage, TheContourSliderScalesTheLineAndGoesBackToOneAfterAnotherOperation)
{
    recaster->Engine().LoadFromNoteList(
        RecasterTestNotes(1024, {{0, 256, 60}, {256, 256, 64}, {512, 256, 62}}));
    recaster->Refresh(true);
    UIElement* row = recaster->Panel()->FindChild("contourrow");
    ASSERT_NE(row, nullptr);
    UISliderControl2* slider = nullptr;
    std::vector<UIElement*> open{row};
    while (!open.empty() && slider == nullptr)
    {
        UIElement* element = open.back();
        open.pop_back();
        slider = dynamic_cast<UISliderControl2*>(element);
        for (int i = 0; element != nullptr && i < element->CountChildren(); ++i)
            open.push_back(element->ChildAt(i));
    }
    ASSERT_NE(slider, nullptr);
    ASSERT_TRUE(slider->changeCallback);
    slider->SetValue(-1.0f);
    slider->changeCallback(slider, UI_ACTION_CHANGED);
    EXPECT_EQ(RecasterNotesOf(recaster->EditedPhrase()->edit_notes),
              (std::vector<RecastNote>{{0, 256, 60}, {256, 256, 56}, {512, 256, 58}}));
    dynamic_cast<UIButton*>(recaster->Panel()->FindChild("Mirror H"))->Invoke(1);
    EXPECT_FLOAT_EQ(slider->GetValue(), 1.0f);
}

TEST(RecasterAutoSelect, ClickedNotesBringTheirNeighboursInTimeOrPitch)
{
    // A chord C-E-G on beat 1 (G shorter), a C on beat 3, an E at beat 3 plus 8 ticks.
    const auto make = []
    {
        PhraseNoteList list(PhraseNoteList::kEmpty);
        list.length = 2048;
        for (const auto& [start, length, pitch] : std::vector<RecastNote>{
                 {0, 512, 60}, {0, 512, 64}, {0, 256, 67}, {1024, 256, 60}, {1032, 248, 64}})
            list.AddEvent(PhraseNoteEvent(start, length, pitch, 100));
        list.EventAt(0).flags |= PhraseNoteEvent::kSelected;
        return list;
    };
    const auto selected = [](const PhraseNoteList& list)
    {
        std::vector<bool> out;
        for (const PhraseNoteEvent& e : list.events)
            out.push_back((e.flags & PhraseNoteEvent::kSelected) != 0);
        return out;
    };
    const std::pair<int32_t, std::vector<bool>> cases[] = {
        {0, {true, false, false, false, false}}, {1, {true, true, true, false, false}},
        {2, {true, true, false, false, false}},  {4, {true, false, false, true, false}},
        {7, {true, true, true, true, false}},
    };
    for (const auto& [bits, expected] : cases)
    {
        PhraseNoteList list = make();
        MIDIRecasterContext::AutoSelectNotes(list, bits);
        EXPECT_EQ(selected(list), expected) << bits;
    }
    PhraseNoteList none = make();
    none.EventAt(0).flags &= ~PhraseNoteEvent::kSelected;
    MIDIRecasterContext::AutoSelectNotes(none, 7);
    EXPECT_EQ(selected(none), std::vector<bool>(5, false));
}

TEST_F(RecasterPage, PolyphonicPhrasesShowTheVoicingRowsAndMonophonicOnesTheLineRows)
{
    const auto shown = [this](const char* name)
    {
        UIElement* element = recaster->Panel()->FindChild(name);
        EXPECT_NE(element, nullptr) << name;
        return element != nullptr && !element->IsHidden();
    };
    dynamic_cast<UIButton*>(recaster->Panel()->FindChild("chordstab"))->Invoke(1);
    recaster->Engine().LoadFromNoteList(RecasterTestNotes(
        2048, {{0, 1024, 48}, {0, 1024, 52}, {0, 1024, 55}, {1024, 1024, 53}, {1024, 1024, 57}}));
    recaster->Refresh(true);
    for (const char* row : {"voicingrow", "newchordsrow", "monophonicrow", "addremoverow"})
        EXPECT_TRUE(shown(row)) << row;
    EXPECT_FALSE(shown("polyphoniconly"));
    EXPECT_TRUE(MatchesGolden(Picture(recaster->Panel(), 1280, 720), "recaster_page_chordstab_polyphonic"));

    // "Make monophonic" leaves a line: the page turns to what a line offers.
    dynamic_cast<UIButton*>(recaster->Panel()->FindChild("Make monophonic"))->Invoke(1);
    EXPECT_EQ(RecasterNotesOf(recaster->EditedPhrase()->edit_notes),
              (std::vector<RecastNote>{{0, 1024, 55}, {1024, 1024, 57}}));
    EXPECT_TRUE(shown("polyphoniconly"));
    EXPECT_FALSE(shown("voicingrow"));
    EXPECT_TRUE(shown("addremoverow"));
    // The shape page's line rows are there for it, though not on screen while the chords page is.
    UIElement* contour = recaster->Panel()->FindChild("contourrow");
    ASSERT_NE(contour, nullptr);
    EXPECT_EQ(contour->HideCount(), 1);
}

// "Randomize progression" takes a progression of the program's library that fits the scale and the chord
// count; without a library it says so and keeps the chords.
TEST_F(RecasterPage, RandomizeProgressionTakesALibraryProgressionOfTheChosenCount)
{
    dynamic_cast<UIButton*>(recaster->Panel()->FindChild("chordstab"))->Invoke(1);
    const auto load = [this]
    {
        recaster->Engine().LoadFromNoteList(RecasterTestNotes(
            4096, {{0, 1024, 48}, {0, 1024, 52}, {0, 1024, 55}, {2048, 1024, 48}, {2048, 1024, 52}}));
        std::vector<BasicChord> chords(1);
        chords[0].SetFromName("C");
        chords[0].length = 4096;
        recaster->Engine().SetChords(chords);
        recaster->Refresh(true);
    };
    auto* randomize = dynamic_cast<UIButton*>(recaster->Panel()->FindChild("['flsh'] Randomize progression"));
    ASSERT_NE(randomize, nullptr);
    auto* count =
        dynamic_cast<UIUniversalController2T<short>*>(recaster->Panel()->FindChild("progressionchordcount"));
    ASSERT_NE(count, nullptr);

    load();
    randomize->Invoke(1);
    EXPECT_EQ(feedback, (std::vector<std::string>{"error: No progression found."}));
    EXPECT_EQ(recaster->Engine().GetChords().size(), 1u);

    ChordProgressionDB progressions(DefaultDataFile("Progressions").c_str());
    progressions.LoadLibrary();
    for (short chords : {2, 3, 4})
    {
        SCOPED_TRACE(chords);
        load();
        count->SetValue(chords);
        if (count->fOnChange) count->fOnChange(count);
        EXPECT_EQ(recaster->Engine().options.fProgressionChordCount, chords);
        randomize->Invoke(1);
        EXPECT_EQ(recaster->Engine().GetChords().size(), static_cast<size_t>(chords));
        EXPECT_EQ(recaster->ChordsHeader()->CountBoxes(), chords);
        int32_t total = 0;
        for (const BasicChord& chord : recaster->Engine().GetChords())
            total += chord.length;
        EXPECT_EQ(total, 4096);
    }
}

TEST_F(RecasterPage, TheMorePopUpsOpenAtTheirButtonsWithTheStoredValues)
{
    recaster->Engine().options.fAfterLeap = 9; // out of range: shown as the last rule
    std::unique_ptr<UIElement> melody(recaster->PrepareOtherMelodyOptions());
    EXPECT_EQ(melody->CountChildren(), 3);
    EXPECT_EQ(recaster->Engine().options.fAfterLeap, 4);
    std::unique_ptr<UIElement> markov(recaster->PrepareMarkovMoreOptions());
    EXPECT_EQ(markov->CountChildren(), 7);
    recaster->Engine().options.fPitchOffsetsUp = 0;
    recaster->Engine().options.fPitchOffsetsDown = 0;
    recaster->Engine().options.fPitchChromatic = 1;
    std::unique_ptr<UIElement> offsets(recaster->PreparePitchOffsetMoreOptionMenu());
    EXPECT_EQ(recaster->Engine().options.fPitchOffsetsUp, 3);
    EXPECT_EQ(recaster->Engine().options.fPitchOffsetsDown, 3);
    ASSERT_NE(offsets->FindChild("scalestepoffsets"), nullptr);
    EXPECT_TRUE(offsets->FindChild("scalestepoffsets")->IsHidden());
    EXPECT_FALSE(offsets->FindChild("semitoneoffsets")->IsHidden());
    recaster->Engine().options.fChordNoteHigh = 100;
    std::unique_ptr<UIElement> chords(recaster->PrepareChordMoreOptionMenu());
    EXPECT_EQ(chords->CountChildren(), 4);
    EXPECT_EQ(recaster->Engine().options.fChordNoteHigh, 85);

    for (const char* name :
         {"moremelodysettings", "morepitchoffsetsettings", "moremarkovsettings", "morechordsettings"})
    {
        auto* button = dynamic_cast<UIButton*>(recaster->Panel()->FindChild(name));
        ASSERT_NE(button, nullptr) << name;
        const int32_t before = window->CountLayers();
        button->Invoke(1);
        EXPECT_EQ(window->CountLayers(), before + 1) << name;
        window->CloseTopLayer();
        EXPECT_EQ(window->CountLayers(), before) << name;
    }
}

// Each "More" button's pop-up as the window shows it, from its button on the page.
TEST_F(RecasterPage, TheMorePopUpsLookAsTheyShould)
{
    const std::pair<const char*, const char*> popUps[] = {{"moremelodysettings", "moremelodyoptions"},
                                                          {"morepitchoffsetsettings", "pitchoffsetoptions"},
                                                          {"moremarkovsettings", "moremarkovoptions"},
                                                          {"morechordsettings", "morechordoptions"}};
    for (const auto& [buttonName, contentName] : popUps)
    {
        SCOPED_TRACE(buttonName);
        auto* button = dynamic_cast<UIButton*>(recaster->Panel()->FindChild(buttonName));
        ASSERT_NE(button, nullptr);
        button->Invoke(1);
        window->RecalculateLayout2(true);
        UIElement* content = window->LayerAt(window->CountLayers() - 1)->element->FindChild(contentName);
        ASSERT_NE(content, nullptr);
        EXPECT_TRUE(MatchesGolden(Picture(content, 1280, 720), std::string("recaster_") + contentName));
        window->CloseTopLayer();
    }
}

// The chord note range's ends: the lowest note runs to 73, the highest to 85, and moving one end past the
// other's octave pushes the other along, shown in its selector.
TEST_F(RecasterPage, TheChordNoteRangeEndsKeepTheirOwnRangesAndAnOctaveApart)
{
    struct range_case
    {
        const char* what;
        int16_t low;
        int16_t high;
        const char* moved;
        int notches;
        int16_t lowAfter;
        int16_t highAfter;
    };
    const range_case cases[] = {
        {"the lowest note stops at 73", 71, 85, "chordnotelow", 3, 73, 85},
        {"the highest note stops at 85", 31, 83, "chordnotehigh", 3, 31, 85},
        {"the lowest note pushes the highest up", 69, 81, "chordnotelow", 1, 70, 82},
        {"the highest note pushes the lowest down", 31, 41, "chordnotehigh", -1, 28, 40},
        {"the lowest note stays at the bottom under a low highest note", 0, 6, "chordnotehigh", -1, 0, 5},
        {"a span of more than an octave pushes nothing", 31, 67, "chordnotelow", 2, 33, 67},
    };
    auto* more = dynamic_cast<UIButton*>(recaster->Panel()->FindChild("morechordsettings"));
    ASSERT_NE(more, nullptr);
    for (const range_case& c : cases)
    {
        SCOPED_TRACE(c.what);
        recaster->Engine().options.fChordNoteLow = c.low;
        recaster->Engine().options.fChordNoteHigh = c.high;
        more->Invoke(1);
        window->RecalculateLayout2(true);
        UIElement* layer = window->LayerAt(window->CountLayers() - 1)->element;
        auto* low = dynamic_cast<UIValueSelector<short>*>(layer->FindChild("chordnotelow"));
        auto* high = dynamic_cast<UIValueSelector<short>*>(layer->FindChild("chordnotehigh"));
        ASSERT_TRUE(low != nullptr && high != nullptr);
        EXPECT_EQ(low->MinValue(), 0);
        EXPECT_EQ(low->MaxValue(), 73);
        EXPECT_EQ(high->MinValue(), 0);
        EXPECT_EQ(high->MaxValue(), 85);
        auto* moved = c.moved == std::string("chordnotelow") ? low : high;
        const PRect frame = moved->GetFrame();
        const PPoint over((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2);
        for (int i = 0; i < std::abs(c.notches); ++i)
            moved->MouseWheel(over, c.notches > 0 ? 1.0f : -1.0f, 0);
        EXPECT_EQ(recaster->Engine().options.fChordNoteLow, c.lowAfter);
        EXPECT_EQ(recaster->Engine().options.fChordNoteHigh, c.highAfter);
        EXPECT_EQ(low->GetValue(), c.lowAfter) << "the selector shows it";
        EXPECT_EQ(high->GetValue(), c.highAfter) << "the selector shows it";
        window->CloseTopLayer();
    }
}

TEST_F(RecasterPage, AddToClipboardHandsOverThePhraseAsShown)
{
    const std::vector<RecastNote> notes{{0, 256, 60}, {256, 256, 64}};
    recaster->Engine().LoadFromNoteList(RecasterTestNotes(1024, notes));
    recaster->Refresh(true);
    std::vector<RecastNote> copied;
    recaster->copyToClipboard = [&copied](PhraseInstance* instance)
    { copied = RecasterNotesOf(instance->edit_notes); };
    dynamic_cast<UIButton*>(recaster->Panel()->FindChild("Add to clipboard"))->Invoke(1);
    EXPECT_EQ(copied, notes);
    EXPECT_EQ(feedback, (std::vector<std::string>{"info: Added to clipboard"}));
}

TEST_F(RecasterPage, APageChosenWhileThePanelIsHiddenIsTheOneShownAfterwards)
{
    // The editor hides the whole page while another tab is in front.
    recaster->Panel()->Hide();
    recaster->ShowSectionPage(3);
    recaster->Panel()->Show();
    const char* pages[] = {"newrhythmoptions", "rhythmoptions", "melodyoptions", "timingoptions",
                           "accentoptions",    "chordoptions",  "shapeoptions"};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(recaster->Panel()->FindChild(pages[i])->IsHidden(), i != 3) << pages[i];
}

namespace
{
template <typename T> T* RecasterFind(MIDIRecasterContext* recaster, const char* name)
{
    auto* found = dynamic_cast<T*>(recaster->Panel()->FindChild(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

template <typename T> std::vector<std::string> RecasterChoiceLabels(const T* field)
{
    std::vector<std::string> labels;
    for (int i = 0; i < field->CountChoices(); ++i)
        labels.emplace_back(field->ChoiceAt(i).label.String());
    return labels;
}

std::vector<std::string> RecasterToggleLabels(UIUniversalControllerT<short>* toggles)
{
    std::vector<std::string> labels;
    for (int i = 0; i < toggles->CountChoices(); ++i)
        labels.emplace_back(toggles->ChoiceAt(i)->label.String());
    return labels;
}

template <typename T> void RecasterChoose(T* field, decltype(field->GetValue()) value)
{
    field->SetValue(value);
    field->fOnChange(field);
}

const std::vector<RecastNote> kRecasterQuarters{{0, 256, 60},    {256, 256, 62},  {512, 256, 64},
                                                {768, 256, 65},  {1024, 256, 67}, {1280, 256, 65},
                                                {1536, 256, 64}, {1792, 256, 62}};
} // namespace

TEST_F(RecasterPage, RhythmGenRowsClampTheStoredOptionsAndRelabelTheModernLengthsWithTheDivision)
{
    RecastOptions& o = recaster->Engine().options;
    o.fOrderChangeCount = 7;
    o.fSliceSteps = 60;
    o.fDisplaceCount = 0;
    o.fModernDivision = 2;
    o.fModernLengths = 0x81;
    o.fModernEventLength = 5;
    o.fOrderChange = 0;
    recaster->RebuildSectionPages();
    EXPECT_EQ(o.fOrderChangeCount, 7);
    EXPECT_EQ(o.fSliceSteps, 50);
    EXPECT_EQ(o.fDisplaceCount, 1);

    auto* toggles = RecasterFind<UIUniversalControllerT<short>>(recaster, "modernlengths");
    ASSERT_NE(toggles, nullptr);
    const std::vector<std::string> eighths{"1/8", "2/8", "3/8", "4/8", "5/8", "6/8", "7/8", "8/8"};
    EXPECT_EQ(RecasterToggleLabels(toggles), eighths);
    auto* eventLength = RecasterFind<UIUniversalController2T<short>>(recaster, "moderneventlength");
    ASSERT_NE(eventLength, nullptr);
    std::vector<std::string> expected{"Random", "Maximum"};
    expected.insert(expected.end(), eighths.begin(), eighths.end());
    EXPECT_EQ(RecasterChoiceLabels(eventLength), expected);

    // 1/32: both controls renamed; the stored lengths and event length stay.
    RecasterChoose(RecasterFind<UIUniversalController2T<short>>(recaster, "moderndivision"), short{0});
    EXPECT_EQ(RecasterToggleLabels(toggles),
              (std::vector<std::string>{"1/32", "2/32", "3/32", "4/32", "5/32", "6/32", "7/32", "8/32"}));
    eventLength = RecasterFind<UIUniversalController2T<short>>(recaster, "moderneventlength");
    ASSERT_NE(eventLength, nullptr);
    EXPECT_EQ(RecasterChoiceLabels(eventLength)[2], "1/32");
    EXPECT_EQ(eventLength->GetValue(), 5);
    EXPECT_EQ(o.fModernLengths, 0x81);
    EXPECT_EQ(o.fModernEventLength, 5);
    EXPECT_EQ(recaster->Engine().GetAlgorithm(), recast_algorithm::kNone) << "no rhythm ran yet";

    // The order change count and pairing show only while the order changes.
    UIElement* count = recaster->Panel()->FindChild("orderchangecount");
    UIElement* pair = recaster->Panel()->FindChild("pairnoteandrest");
    ASSERT_TRUE(count != nullptr && pair != nullptr);
    // Hidden by themselves, not only with their page.
    EXPECT_TRUE(count->IsHiddenInParent() && pair->IsHiddenInParent());
    auto* order = RecasterFind<UIUniversalController2T<short>>(recaster, "orderchange");
    RecasterChoose(order, short{2});
    EXPECT_FALSE(count->IsHiddenInParent() || pair->IsHiddenInParent());
    RecasterChoose(order, short{1});
    EXPECT_FALSE(count->IsHiddenInParent() || pair->IsHiddenInParent());
    RecasterChoose(order, short{0});
    EXPECT_TRUE(count->IsHiddenInParent() && pair->IsHiddenInParent());
    // Shown with their page once the order changes.
    RecasterChoose(order, short{1});
    recaster->ShowSectionPage(1);
    EXPECT_FALSE(count->IsHidden() || pair->IsHidden());
}

TEST_F(RecasterPage, RhythmOptionsReRunTheLastKindOnlyWhereTheyShould)
{
    recaster->Engine().LoadFromNoteList(RecasterTestNotes(2048, kRecasterQuarters));
    recaster->Refresh(true);
    RecasterFind<UIButton>(recaster, "['flsh'] Modern")->Invoke(1);
    ASSERT_EQ(recaster->Engine().GetAlgorithm(), recast_algorithm::kRhythm);
    ASSERT_EQ(recaster->Engine().GetLastRhythmKind(), 6);
    RecasterFind<UIButton>(recaster, "['flsh'] Slice")->Invoke(1);
    ASSERT_EQ(recaster->Engine().GetAlgorithm(), recast_algorithm::kSlice);
    const std::vector<RecastNote> sliced = RecasterNotesOf(recaster->EditedPhrase()->edit_notes);

    // While the slicing is current: the event length, the repetition and the order only store their value.
    RecasterChoose(RecasterFind<UIUniversalController2T<int>>(recaster, "eventlength"), 3);
    RecasterChoose(RecasterFind<UIUniversalController2T<int>>(recaster, "rhythmrepetition"), 1);
    RecasterChoose(RecasterFind<UIUniversalController2T<short>>(recaster, "orderchange"), short{1});
    EXPECT_EQ(recaster->Engine().options.fEventLengthMode, 3);
    EXPECT_EQ(recaster->Engine().options.fRhythmRepetition, 1);
    EXPECT_EQ(recaster->Engine().options.fOrderChange, 1);
    EXPECT_EQ(recaster->Engine().GetAlgorithm(), recast_algorithm::kSlice);
    EXPECT_EQ(RecasterNotesOf(recaster->EditedPhrase()->edit_notes), sliced);

    // A Modern length toggle re-runs the last kind on the notes as they are: the sliced notes become its
    // input.
    auto* toggles = RecasterFind<UIUniversalControllerT<short>>(recaster, "modernlengths");
    ASSERT_NE(toggles, nullptr);
    toggles->SetValue(static_cast<short>(recaster->Engine().options.fModernLengths | 1));
    toggles->fOnAction(toggles, 0);
    EXPECT_EQ(recaster->Engine().options.fModernLengths, 31);
    EXPECT_EQ(recaster->Engine().GetAlgorithm(), recast_algorithm::kRhythm);
    EXPECT_EQ(RecasterNotesOf(recaster->Engine().GetAlgorithmInput()), sliced);
    const std::vector<RecastNote> modern = RecasterNotesOf(recaster->EditedPhrase()->edit_notes);
    // The count, pairing and event length re-run from the same input and draws: going back repeats the
    // notes.
    auto* count = RecasterFind<UIUniversalController2T<short>>(recaster, "orderchangecount");
    RecasterChoose(count, short{3});
    RecasterChoose(count, short{1});
    EXPECT_EQ(RecasterNotesOf(recaster->EditedPhrase()->edit_notes), modern);
    auto* eventLength = RecasterFind<UIUniversalController2T<short>>(recaster, "moderneventlength");
    RecasterChoose(eventLength, short{1});
    RecasterChoose(eventLength, short{2});
    EXPECT_EQ(RecasterNotesOf(recaster->EditedPhrase()->edit_notes), modern);
}

TEST_F(RecasterPage, DisplacementAndSliceOptionsReRunFromTheInputTheyFroze)
{
    recaster->Engine().LoadFromNoteList(RecasterTestNotes(2048, kRecasterQuarters));
    recaster->Refresh(true);
    // A displacement option before any displacement ran displaces the current notes once.
    auto* direction = RecasterFind<UIUniversalController2T<short>>(recaster, "displacedirection");
    RecasterChoose(direction, short{1});
    EXPECT_EQ(recaster->Engine().GetAlgorithm(), recast_algorithm::kDisplacement);
    EXPECT_EQ(RecasterNotesOf(recaster->Engine().GetAlgorithmInput()), kRecasterQuarters);
    const std::vector<RecastNote> right = RecasterNotesOf(recaster->EditedPhrase()->edit_notes);
    EXPECT_NE(right, kRecasterQuarters);
    RecasterChoose(RecasterFind<UIUniversalController2T<int>>(recaster, "displaceoffset"), 128);
    RecasterChoose(RecasterFind<UIUniversalController2T<int>>(recaster, "displaceoffset"), 0);
    EXPECT_EQ(RecasterNotesOf(recaster->EditedPhrase()->edit_notes), right);

    // Slicing: its options re-run only while it is current, from the same input and draws.
    auto* boundary = RecasterFind<UIUniversalController2T<int>>(recaster, "sliceboundary");
    RecasterChoose(boundary, 256);
    EXPECT_EQ(recaster->Engine().GetAlgorithm(), recast_algorithm::kDisplacement);
    EXPECT_EQ(RecasterNotesOf(recaster->EditedPhrase()->edit_notes), right);
    RecasterFind<UIButton>(recaster, "['flsh'] Slice")->Invoke(1);
    EXPECT_EQ(recaster->Engine().GetAlgorithm(), recast_algorithm::kSlice);
    EXPECT_EQ(RecasterNotesOf(recaster->Engine().GetAlgorithmInput()), right);
    const std::vector<RecastNote> sliced = RecasterNotesOf(recaster->EditedPhrase()->edit_notes);
    auto* steps = RecasterFind<UIUniversalController2T<short>>(recaster, "slicesteps");
    RecasterChoose(steps, short{9});
    EXPECT_EQ(recaster->Engine().options.fSliceSteps, 9);
    RecasterChoose(steps, short{4});
    EXPECT_EQ(RecasterNotesOf(recaster->EditedPhrase()->edit_notes), sliced);
    auto* slices = RecasterFind<UIValueSelector<short>>(recaster, "slicecount");
    ASSERT_NE(slices, nullptr);
    EXPECT_EQ(slices->GetValue(), 8);
}

TEST_F(RecasterPage, AlgoOneAndTwoOpenTheirSettingsOnAnotherButton)
{
    recaster->Engine().LoadFromNoteList(RecasterTestNotes(2048, kRecasterQuarters));
    recaster->Refresh(true);
    for (const char* name : {"['flsh'] Algo #1", "['flsh'] Algo #2"})
    {
        auto* button = RecasterFind<UIButton>(recaster, name);
        ASSERT_NE(button, nullptr);
        const int32_t layers = window->CountLayers();
        button->Invoke(2);
        EXPECT_EQ(window->CountLayers(), layers + 1) << name;
        EXPECT_EQ(recaster->Engine().GetAlgorithm(), recast_algorithm::kNone) << name << " ran instead";
        window->CloseTopLayer();
    }
    const int32_t layers = window->CountLayers();
    RecasterFind<UIButton>(recaster, "['flsh'] Algo #2")->Invoke(1);
    EXPECT_EQ(window->CountLayers(), layers);
    EXPECT_EQ(recaster->Engine().GetLastRhythmKind(), 2);

    // The layers' contents: randomness for kind 1, the subdivision mode for kind 2, nothing for the others.
    std::unique_ptr<UIElement> one(recaster->PrepareAlgoOptionMenu(1));
    EXPECT_NE(one->FindChild("rhythmrandomness"), nullptr);
    std::unique_ptr<UIElement> two(recaster->PrepareAlgoOptionMenu(2));
    EXPECT_NE(two->FindChild("subdivisionmode"), nullptr);
    std::unique_ptr<UIElement> three(recaster->PrepareAlgoOptionMenu(3));
    EXPECT_EQ(three->CountChildren(), 0);
}

TEST(RecasterDroppedFileLabel, ShowsTheNameAfterTheLastSeparator)
{
    const std::pair<const char*, const char*> cases[] = {
        {"/home/user/Beats/Groove.mid", "Groove.mid"},
        {"C:\\Users\\me\\Groove 2.mid", "Groove 2.mid"},
        {"Groove.mid", "Groove.mid"},
        {"C:", ""},
        {"C:x", "C:x"},
        {"/music/", ""},
    };
    for (const auto& [path, shown] : cases)
        EXPECT_EQ(MIDIRecasterContext::DroppedFileLabel(path), shown) << path;
}

TEST_F(RecasterPage, ADroppedRhythmFileEnablesUseRhythmAndABadDropChangesNothing)
{
    ScratchFolder scratch;
    UIButton* use = recaster->UseRhythmButton();
    UIDropTarget* target = recaster->RhythmDropTarget();
    ASSERT_TRUE(use != nullptr && target != nullptr);
    EXPECT_FALSE(use->IsEnabled());
    target->UpdateHelpText(PPoint(1, 1));
    EXPECT_EQ(std::string(target->HelpText().String()),
              "Drop a MIDI file here!\nRhythm is extracted from the first track that contains notes.");

    PMessage wrong(FourCC("DRph"));
    target->MessageDropped(PPoint(1, 1), &wrong);
    // A file without notes and a broken one: an error each, and no rhythm.
    midi_event_builder::TrackBytes empty;
    empty.Meta(0, 0x03, {'E', 'm', 'p', 't', 'y'});
    const std::string emptyPath = WriteRecasterMIDI(scratch / "Empty.mid", {empty, empty});
    const std::string brokenPath = scratch / "Broken.mid";
    std::ofstream(brokenPath) << "MThd";
    for (const std::string& path : {emptyPath, brokenPath})
    {
        PMessage bad(FourCC("_DRP"));
        bad.AddString("file", path.c_str());
        EXPECT_FALSE(recaster->RhythmFileDropped(&bad)) << path;
    }
    ASSERT_EQ(feedback.size(), 3u);
    EXPECT_EQ(feedback[0], "error: Only MIDI files can be dropped here");
    EXPECT_EQ(feedback[1].rfind("error: ", 0), 0u);
    EXPECT_FALSE(use->IsEnabled());
    EXPECT_EQ(recaster->Engine().GetDroppedRhythm().CountEvents(), 0);
    EXPECT_EQ(std::string(target->TextBlock()->Text().String()), "Drop MIDI");

    // Tracks without notes are passed over.
    midi_event_builder::TrackBytes late;
    late.Note(0, 256, 60);
    const std::string latePath = WriteRecasterMIDI(scratch / "Late.mid", {empty, empty, empty, late});
    PMessage lateDrop(FourCC("_DRP"));
    lateDrop.AddString("file", latePath.c_str());
    target->MessageDropped(PPoint(1, 1), &lateDrop);
    EXPECT_EQ(recaster->Engine().GetDroppedRhythm().CountEvents(), 1);
    EXPECT_TRUE(use->IsEnabled());
    EXPECT_EQ(std::string(target->TextBlock()->Text().String()), "Late.mid");

    // A chord counts as one event at pitch 60, as long as its longest note.
    midi_event_builder::TrackBytes beat;
    beat.Note(0, 128, 64);
    beat.Note(4, 256, 67);
    beat.Note(0, 128, 72);
    beat.Note(384, 128, 62);
    beat.Note(512, 384, 65);
    beat.Note(1024, 128, 69);
    const std::string path = WriteRecasterMIDI(scratch / "Beat.mid", {empty, beat});
    PMessage drop(FourCC("_DRP"));
    drop.AddString("file", path.c_str());
    target->MessageDropped(PPoint(1, 1), &drop);
    EXPECT_TRUE(use->IsEnabled());
    EXPECT_EQ(std::string(target->TextBlock()->Text().String()), "Beat.mid");
    std::vector<RecastNote> rhythm;
    for (const PhraseNoteEvent& e : recaster->Engine().GetDroppedRhythm().events)
        if (!e.IsDeleted()) rhythm.emplace_back(e.start, e.length, e.note_index);
    std::sort(rhythm.begin(), rhythm.end());
    EXPECT_EQ(rhythm,
              (std::vector<RecastNote>{{0, 256, 60}, {384, 128, 60}, {512, 384, 60}, {1024, 128, 60}}));
    // The hover help is now a picture of the rhythm.
    target->UpdateHelpText(PPoint(1, 1));
    EXPECT_TRUE(target->HelpText().IsEmpty());
    std::unique_ptr<UIElement> picture(target->HelpElement());
    target->SetHelpElement(nullptr);
    ASSERT_NE(picture, nullptr);
    EXPECT_NE(picture->FindChild("rhythm preview"), nullptr);

    // The phrase takes the dropped rhythm's onsets; Skip re-runs it from the same input.
    recaster->Engine().LoadFromNoteList(
        RecasterTestNotes(1024, {{0, 256, 60}, {256, 256, 62}, {512, 256, 64}, {768, 256, 65}}));
    recaster->Refresh(true);
    use->Invoke(1);
    EXPECT_EQ(recaster->Engine().GetAlgorithm(), recast_algorithm::kDroppedRhythm);
    std::vector<int32_t> starts;
    for (const auto& [start, length, pitch] : RecasterNotesOf(recaster->EditedPhrase()->edit_notes))
        starts.push_back(start);
    EXPECT_EQ(starts, (std::vector<int32_t>{0, 384, 512, 1024}));
    auto* skip = RecasterFind<UIValueSelector<short>>(recaster, "rhythmskip");
    ASSERT_NE(skip, nullptr);
    // One notch up over the selector.
    window->RecalculateLayout2(true);
    const PRect frame = skip->GetFrame();
    skip->MouseWheel(PPoint((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2), 1, 0);
    EXPECT_EQ(recaster->Engine().options.fRhythmSkip, 1);
    starts.clear();
    for (const auto& [start, length, pitch] : RecasterNotesOf(recaster->EditedPhrase()->edit_notes))
        starts.push_back(start);
    EXPECT_EQ(starts.front(), 0);
    EXPECT_EQ(RecasterNotesOf(recaster->Engine().GetAlgorithmInput()).size(), 4u);
}

// A dropped chord is one rhythm event, locked when any of its notes is: the first, or one after it.
TEST_F(RecasterPage, ADroppedChordIsLockedWhenAnyOfItsNotesIs)
{
    ScratchFolder scratch;
    midi_event_builder::TrackBytes beat;
    beat.Note(0, 128, 64);
    beat.Note(4, 256, 67);
    beat.Note(0, 128, 72);
    beat.Note(384, 128, 62);
    beat.Note(512, 384, 65);
    const std::string path = WriteRecasterMIDI(scratch / "Beat.mid", {beat});
    const auto drop = [&]
    {
        PMessage message(FourCC("_DRP"));
        message.AddString("file", path.c_str());
        EXPECT_TRUE(recaster->RhythmFileDropped(&message));
        std::vector<std::pair<int32_t, bool>> events;
        for (const PhraseNoteEvent& e : recaster->Engine().GetDroppedRhythm().events)
            if (!e.IsDeleted()) events.emplace_back(e.start, (e.flags & PhraseNoteEvent::kFrozen) != 0);
        return events;
    };
    ASSERT_EQ(drop(), (std::vector<std::pair<int32_t, bool>>{{0, false}, {384, false}, {512, false}}));
    // The drop cache keeps the file's song: its notes are locked there, as a locked phrase would be, and
    // the same file dropped again is taken from it.
    ASSERT_NE(recaster->DropCache(), nullptr);
    Song* song = recaster->DropCache()->LoadSong(path.c_str(), false);
    ASSERT_TRUE(song != nullptr && song->GetTrackCount() > 0 && song->GetTrack(0)->GetPhraseCount() > 0);
    PhraseNoteList& notes = song->GetTrack(0)->GetPhrase(0)->definition.notes;
    for (PhraseNoteEvent& e : notes.events)
        if (e.start == 4 || e.start == 512) e.flags |= PhraseNoteEvent::kFrozen;
    EXPECT_EQ(drop(), (std::vector<std::pair<int32_t, bool>>{{0, true}, {384, false}, {512, true}}));
    EXPECT_EQ(recaster->DropCache()->Loads(), 1) << "the song was read once";
}

namespace
{
template <typename T> T* RecasterDescendant(UIElement* element)
{
    if (element == nullptr) return nullptr;
    if (auto* found = dynamic_cast<T*>(element)) return found;
    for (int i = 0; i < element->CountChildren(); ++i)
        if (T* found = RecasterDescendant<T>(element->ChildAt(i))) return found;
    return nullptr;
}

void RecasterSlide(UISliderControl2* slider, float value)
{
    slider->SetValue(value);
    slider->changeCallback(slider, 0);
}

std::vector<int32_t> RecasterGaps(const PhraseNoteList& list)
{
    std::vector<RecastNote> notes = RecasterNotesOf(list);
    std::sort(notes.begin(), notes.end());
    std::vector<int32_t> gaps;
    for (size_t i = 0; i + 1 < notes.size(); ++i)
        gaps.push_back(std::get<0>(notes[i + 1]) - std::get<0>(notes[i]) - std::get<1>(notes[i]));
    return gaps;
}
} // namespace

TEST_F(RecasterPage, GrooveRowsReapplyFromTheFrozenNotesAndAnotherOperationZeroesTheirAmounts)
{
    recaster->Engine().LoadFromNoteList(RecasterTestNotes(2048, kRecasterQuarters));
    recaster->Refresh(true);
    const std::vector<UISliderControl2*>& amounts = recaster->GrooveAmountSliders();
    ASSERT_EQ(amounts.size(), 5u);
    for (UISliderControl2* slider : amounts)
        ASSERT_NE(slider, nullptr);
    const auto shown = [this] { return RecasterNotesOf(recaster->EditedPhrase()->edit_notes); };

    // Lengths set to 1/16 on every note; back at none gives the input; again gives the same notes.
    RecasterSlide(amounts[2], 1.0f);
    EXPECT_EQ(recaster->Engine().GetAlgorithm(), recast_algorithm::kGroove);
    const std::vector<RecastNote> short16 = shown();
    ASSERT_EQ(short16.size(), kRecasterQuarters.size());
    for (const auto& [start, length, pitch] : short16)
        EXPECT_EQ(length, 64) << start;
    // The offsets act together with the lengths on the same input.
    RecasterSlide(amounts[0], 1.0f);
    const std::vector<RecastNote> both = shown();
    EXPECT_NE(both, short16);
    RecasterSlide(amounts[0], 0.0f);
    EXPECT_EQ(shown(), short16);
    RecasterSlide(amounts[2], 0.0f);
    EXPECT_EQ(shown(), kRecasterQuarters);
    RecasterSlide(amounts[0], 1.0f);
    RecasterSlide(amounts[2], 1.0f);
    EXPECT_EQ(shown(), both);

    // Another operation zeroes the amounts and their sliders; the next groove change starts from its notes.
    RecasterFind<UIButton>(recaster, "Algo #4")->Invoke(1);
    const std::vector<RecastNote> regenerated = shown();
    for (UISliderControl2* slider : amounts)
        EXPECT_EQ(slider->GetValue(), 0.0f);
    EXPECT_EQ(recaster->Engine().Groove().offset_amount, 0.0f);
    EXPECT_EQ(recaster->Engine().Groove().length_amount, 0.0f);
    RecasterSlide(amounts[3], 0.5f);
    EXPECT_EQ(RecasterNotesOf(recaster->Engine().GetAlgorithmInput()), regenerated);
}

TEST_F(RecasterPage, GrooveModesSetTheValueSlidersRangeAndHoldTheValueInIt)
{
    GrooveSettings& g = recaster->Engine().Groove();
    g.length_mode = 0;
    g.length_value = 1024;
    g.rest_mode = 1;
    g.rest_value = -200;
    recaster->RebuildSectionPages();
    UISliderControl2* length = recaster->GrooveLengthSlider();
    UISliderControl2* rest = recaster->GrooveRestSlider();
    ASSERT_TRUE(length != nullptr && rest != nullptr);
    EXPECT_EQ(length->Minimum(), 32.0f);
    EXPECT_EQ(std::string(length->RightCaption().String()), "4/4");
    EXPECT_EQ(rest->Minimum(), -512.0f);

    auto* lengthMode = RecasterDescendant<UIUniversalController2T<unsigned char>>(
        recaster->Panel()->FindChild("groovelengthmode"));
    auto* restMode = RecasterDescendant<UIUniversalController2T<unsigned char>>(
        recaster->Panel()->FindChild("grooverestmode"));
    ASSERT_TRUE(lengthMode != nullptr && restMode != nullptr);
    const auto choose = [](UIUniversalController2T<unsigned char>* field, unsigned char value)
    {
        field->SetValue(value);
        field->fOnChange(field);
    };
    choose(lengthMode, 2); // Change
    EXPECT_EQ(g.length_value, 512);
    EXPECT_EQ(length->Minimum(), -512.0f);
    EXPECT_EQ(std::string(length->LeftCaption().String()), "-2/4");
    EXPECT_EQ(length->GetValue(), 512.0f);
    choose(lengthMode, 0); // Set
    EXPECT_EQ(g.length_value, 512);
    choose(restMode, 0); // Set
    EXPECT_EQ(g.rest_value, 0);
    EXPECT_EQ(std::string(rest->RightCaption().String()), "2/4");
}

TEST_F(RecasterPage, DroppedRestsGoBetweenTheNoteGroupsInARepeatableOrder)
{
    ScratchFolder scratch;
    UIButton* use = recaster->UseRestsButton();
    UIButton* randomize = recaster->RandomizeRestsButton();
    UIDropTarget* target = recaster->RestsDropTarget();
    ASSERT_TRUE(use != nullptr && randomize != nullptr && target != nullptr);
    EXPECT_FALSE(use->IsEnabled() || randomize->IsEnabled());
    PMessage wrong(FourCC("DRph"));
    EXPECT_FALSE(recaster->RestsFileDropped(&wrong));
    EXPECT_EQ(feedback, (std::vector<std::string>{"error: Only MIDI files can be dropped here"}));
    EXPECT_FALSE(use->IsEnabled());

    // Gaps of 0, 128, 256 and 64 ticks between five notes.
    midi_event_builder::TrackBytes source;
    source.Note(0, 128, 60);
    source.Note(128, 128, 62);
    source.Note(384, 128, 64);
    source.Note(768, 128, 65);
    source.Note(960, 128, 67);
    const std::string path = WriteRecasterMIDI(scratch / "Rests.mid", {source});
    PMessage drop(FourCC("_DRP"));
    drop.AddString("file", path.c_str());
    recaster->Engine().SetRandomState(RandomState{7, 9});
    target->MessageDropped(PPoint(1, 1), &drop);
    EXPECT_TRUE(use->IsEnabled() && randomize->IsEnabled());
    EXPECT_EQ(recaster->Engine().GetRandomState().s0, 0u);
    EXPECT_EQ(recaster->Engine().GetRandomState().s1, 0u);
    EXPECT_EQ(std::string(target->TextBlock()->Text().String()), "Rests.mid");

    const std::vector<RecastNote> legato{
        {0, 128, 60}, {128, 128, 62}, {256, 128, 64}, {384, 128, 65}, {512, 128, 67}};
    recaster->Engine().LoadFromNoteList(RecasterTestNotes(1024, legato));
    recaster->Refresh(true);
    use->Invoke(1);
    EXPECT_EQ(recaster->Engine().GetAlgorithm(), recast_algorithm::kDroppedRhythm);
    std::vector<int32_t> gaps = RecasterGaps(recaster->EditedPhrase()->edit_notes);
    const std::vector<RecastNote> first = RecasterNotesOf(recaster->EditedPhrase()->edit_notes);
    std::vector<int32_t> sorted = gaps;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<int32_t>{0, 64, 128, 256}));
    // The same state gives the same order, on the notes as they are now.
    recaster->Engine().LoadFromNoteList(RecasterTestNotes(1024, legato));
    recaster->Refresh(true);
    use->Invoke(1);
    EXPECT_EQ(RecasterNotesOf(recaster->EditedPhrase()->edit_notes), first);
    randomize->Invoke(1);
    gaps = RecasterGaps(recaster->EditedPhrase()->edit_notes);
    std::sort(gaps.begin(), gaps.end());
    EXPECT_EQ(gaps, (std::vector<int32_t>{0, 64, 128, 256}));
}

TEST(RecastApplyRests, TwoRestsSwapAndGroupsPastTheLastRestKeepTheirs)
{
    PhraseNoteList list(PhraseNoteList::kEmpty);
    list.length = 2048;
    // Four groups (the first a chord), each with a rest of 128 after it.
    for (const auto& [start, pitch] :
         std::vector<std::pair<int32_t, int16_t>>{{0, 60}, {2, 64}, {256, 62}, {512, 64}, {768, 65}})
        list.AddEvent(PhraseNoteEvent(start, 128, pitch, 100));
    PhraseNoteList source(PhraseNoteList::kEmpty);
    source.length = 1024;
    source.AddEvent(PhraseNoteEvent(0, 100, 60, 100));
    source.AddEvent(PhraseNoteEvent(100, 100, 60, 100)); // gap 0
    source.AddEvent(PhraseNoteEvent(264, 100, 60, 100)); // gap 64
    PhraseNoteList out(PhraseNoteList::kEmpty);
    RecastEngine::ApplyRests(list, out, source, RandomState{1, 2}, 8);
    // Swapped: 64 after the first group, then 0, then the list's own 128.
    std::vector<RecastNote> notes = RecasterNotesOf(out);
    std::sort(notes.begin(), notes.end());
    EXPECT_EQ(notes, (std::vector<RecastNote>{
                         {0, 128, 60}, {2, 128, 64}, {194, 128, 62}, {322, 128, 64}, {578, 128, 65}}));
}

namespace
{
TimingMap RecasterTiming(uint16_t packed, std::initializer_list<std::pair<int, int32_t>> moved)
{
    TimingMap timing;
    timing.SetSignature(packed);
    for (const auto& [beat, position] : moved)
        timing.positions[beat] = position;
    return timing;
}
} // namespace

TEST_F(RecasterPage, TheTimingEditorShowsHandlesLabelsAndHelpAndAResetReportsBeginChangeEnd)
{
    recaster->ShowSectionPage(3);
    window->RecalculateLayout2(true);
    UITimingEditor* editor = recaster->TimingEditor();
    ASSERT_NE(editor, nullptr);
    editor->tempo = 120.0f;
    // 4/4: beats 1 to 3 have handles, the last in the top row.
    EXPECT_EQ(editor->BeatAt(editor->HandleCentre(0)), -1);
    for (int beat = 1; beat <= 3; ++beat)
        EXPECT_EQ(editor->BeatAt(editor->HandleCentre(beat)), beat);
    EXPECT_LT(editor->HandleCentre(3).y, editor->HandleCentre(1).y);

    struct label_case
    {
        int32_t position;
        const char* label;
        const char* help;
    };
    const label_case cases[] = {
        {512, "", "Position 2/4: exactly on grid"},
        {520, "+8/1024 (+16 ms)", "Position 2/4: 8/1024th (+16 ms) later"},
        {504, "-8/1024 (-16 ms)", "Position 2/4: 8/1024th (+16 ms) earlier"},
    };
    for (const label_case& c : cases)
    {
        editor->timing.positions[2] = c.position;
        EXPECT_EQ(editor->DeviationLabel(2), c.label) << c.position;
        editor->UpdateHelpText(editor->HandleCentre(2));
        EXPECT_EQ(std::string(editor->HelpText().String()), c.help) << c.position;
    }
    editor->timing.positions[2] = 520;
    editor->timing.positions[3] = 700;
    EXPECT_TRUE(MatchesGolden(Picture(editor, 1280, 720), "recaster_timing_editor"));
    editor->timing.positions[2] = 504;
    editor->timing.positions[3] = 768;
    editor->tempo = 0;
    editor->UpdateHelpText(editor->HandleCentre(2));
    EXPECT_EQ(std::string(editor->HelpText().String()), "Position 2/4: 8/1024th earlier");

    // A right click on the moved handle: back on the grid, reported as begin, change and end.
    std::vector<std::pair<std::string, int32_t>> reports;
    const auto record = [&reports](const char* what)
    { return [&reports, what](const TimingMap& t) { reports.emplace_back(what, t.positions[2]); }; };
    const auto begin = editor->onBeginChange;
    const auto change = editor->onChange;
    const auto end = editor->onEndChange;
    editor->onBeginChange = [&](const TimingMap& t)
    {
        record("begin")(t);
        begin(t);
    };
    editor->onChange = [&](const TimingMap& t)
    {
        record("change")(t);
        change(t);
    };
    editor->onEndChange = [&](const TimingMap& t)
    {
        record("end")(t);
        end(t);
    };
    const int history = recaster->Engine().CountHistory();
    editor->MouseDown(editor->HandleCentre(2), 2, 1, 0);
    EXPECT_EQ(reports,
              (std::vector<std::pair<std::string, int32_t>>{{"begin", 504}, {"change", 512}, {"end", 512}}));
    EXPECT_EQ(recaster->Engine().CountHistory(), history + 1);

    // 1/4: no handle, and a click reports nothing.
    reports.clear();
    editor->timing = RecasterTiming(TimeSignature(1, 4).Packed(), {});
    EXPECT_EQ(editor->BeatAt(editor->HandleCentre(1)), -1);
    const PRect frame = editor->GetFrame();
    editor->MouseDown(PPoint((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2), 2, 1, 0);
    EXPECT_TRUE(reports.empty());
}

TEST_F(RecasterPage, MovingABeatReTimesTheNotesFromThoseFrozenWhenTheEditBegan)
{
    const std::vector<RecastNote> input{{256, 256, 60}, {512, 128, 62}, {640, 128, 64}};
    recaster->Engine().LoadFromNoteList(RecasterTestNotes(1024, input));
    recaster->Refresh(true);
    UITimingEditor* editor = recaster->TimingEditor();
    ASSERT_NE(editor, nullptr);
    const int history = recaster->Engine().CountHistory();
    const TimingMap grid = editor->timing;
    editor->onBeginChange(grid);
    EXPECT_EQ(recaster->Engine().GetAlgorithm(), recast_algorithm::kBeatTiming);
    const TimingMap moved = RecasterTiming(TimeSignature(4, 4).Packed(), {{2, 576}});
    editor->onChange(moved);
    // The beat's start moves; the middle of beat 2 (of 256 ticks, now 192) follows; beat 1 and the end of
    // beat 2 stay.
    EXPECT_EQ(RecasterNotesOf(recaster->EditedPhrase()->edit_notes),
              (std::vector<RecastNote>{{256, 320, 60}, {576, 96, 62}, {672, 96, 64}}));
    // Back where it began: the notes as they were, whatever came between.
    editor->onChange(RecasterTiming(TimeSignature(4, 4).Packed(), {{2, 700}}));
    editor->onChange(grid);
    EXPECT_EQ(RecasterNotesOf(recaster->EditedPhrase()->edit_notes), input);
    editor->onChange(moved);
    editor->onEndChange(moved);
    EXPECT_EQ(recaster->Engine().CountHistory(), history + 1);
    EXPECT_EQ(recaster->Engine().BeatTiming().positions[2], 576);
    EXPECT_EQ(RecasterNotesOf(recaster->EditedPhrase()->edit_notes)[1], (RecastNote{576, 96, 62}));
    ASSERT_TRUE(recaster->Undo());
    EXPECT_EQ(RecasterNotesOf(recaster->EditedPhrase()->edit_notes), input);
}

TEST_F(RecasterPage, TimingPresetsRoundTripAndADamagedOneKeepsTheTiming)
{
    ScratchFolder scratch;
    recaster->SetTimingPresetsFolder((scratch / "TimingPresets").c_str());
    UITimingEditor* editor = recaster->TimingEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->presets, &recaster->TimingPresets());

    // A 3/4 timing with its second beat late, saved as the editor saves it and loaded back.
    const TimingMap swung = RecasterTiming(TimeSignature(3, 4).Packed(), {{1, 300}});
    PBuffer data;
    swung.Flatten(data);
    ASSERT_EQ(recaster->TimingPresets().SavePreset("", "Late two", data), 0);
    GenericPresetDB reread((scratch / "TimingPresets").c_str(), MIDIRecasterContext::kTimingPresetExtension);
    const GenericPreset* stored = reread.FindPreset("", "Late two");
    ASSERT_NE(stored, nullptr);
    EXPECT_TRUE(std::filesystem::exists(scratch / "TimingPresets/Late two.vqTIME"));
    ASSERT_TRUE(editor->LoadPresetData(stored->data));
    EXPECT_EQ(editor->timing.Numerator(), 3);
    EXPECT_EQ(editor->timing.positions[1], 300);
    // The signature control shows the timing's 3/4; the phrase keeps its 4/4.
    EXPECT_EQ(recaster->SignatureControl()->Signature(), TimeSignature(3, 4));
    EXPECT_EQ(recaster->Engine().GetSignature().numerator, 4);

    // A damaged preset changes nothing: no timing change begins, so the current operation, the notes and
    // the history stay.
    recaster->Engine().LoadFromNoteList(RecasterTestNotes(1024, {{0, 256, 60}, {300, 256, 64}}));
    recaster->Refresh(true);
    const int history = recaster->Engine().CountHistory();
    const int32_t algorithm = recaster->Engine().GetAlgorithm();
    editor->timing = swung;
    PBuffer damaged;
    damaged.AddInt32(12345);
    EXPECT_FALSE(editor->LoadPresetData(damaged));
    EXPECT_EQ(editor->timing.positions[1], 300);
    // A whole chunk whose beats cross could never come from the editor: refused the same way.
    PBuffer crossed;
    RecasterTiming(TimeSignature(4, 4).Packed(), {{1, 900}}).Flatten(crossed);
    EXPECT_FALSE(editor->LoadPresetData(crossed));
    EXPECT_EQ(editor->timing.positions[1], 300);
    EXPECT_EQ(recaster->Engine().GetAlgorithm(), algorithm);
    EXPECT_EQ(recaster->Engine().CountHistory(), history);
    EXPECT_EQ(RecasterNotesOf(recaster->EditedPhrase()->edit_notes),
              (std::vector<RecastNote>{{0, 256, 60}, {300, 256, 64}}));
}

namespace
{
// One edit command on four notes C E G C' a quarter apart: the roll's selection and the locks before, the
// ruler's cursor, and what the roll shows afterwards with the history steps it took.
struct recaster_edit_case
{
    const char* what;
    std::vector<uint32_t> codes;
    int32_t modifiers = 0;
    // The modifiers come from the keyboard as the command is handled (a menu choice), not with the message.
    bool fromMenu = false;
    std::vector<int> selected;
    std::vector<int> locked;
    int32_t cursor = 0;
    std::vector<RecastNote> notes;
    std::vector<int> selectedAfter;
    std::vector<int> lockedAfter;
    int historySteps = 0;
};
} // namespace

TEST_F(RecasterPage, EditCommandsChangeNotesSelectionLocksAndHistoryAsTheirTableSays)
{
    const std::vector<RecastNote> four{{0, 256, 60}, {256, 256, 64}, {512, 256, 67}, {768, 256, 72}};
    constexpr int32_t kShift = 0x1;
    constexpr int32_t kCtrl = 0x2;
    const std::vector<recaster_edit_case> cases = {
        // First, while nothing was cut or copied yet.
        {"an empty clipboard pastes nothing", {FourCC("past")}, 0, false, {}, {}, 512, four, {}, {}, 0},
        {"select all", {FourCC("seal")}, 0, false, {1}, {}, 0, four, {0, 1, 2, 3}, {}, 0},
        {"the menu's select all", {FourCC("SAll")}, 0, true, {}, {}, 0, four, {0, 1, 2, 3}, {}, 0},
        {"deselect all", {FourCC("dese")}, 0, false, {0, 2}, {}, 0, four, {}, {}, 0},
        {"the menu's deselect all", {FourCC("Dese")}, 0, true, {3}, {}, 0, four, {}, {}, 0},
        {"copy changes nothing", {FourCC("copy")}, 0, false, {1}, {}, 0, four, {1}, {}, 0},
        {"cut is no step",
         {FourCC("cut ")},
         0,
         false,
         {1, 2},
         {},
         0,
         {{0, 256, 60}, {768, 256, 72}},
         {},
         {},
         0},
        {"delete is no step",
         {FourCC("remo")},
         0,
         false,
         {3},
         {},
         0,
         {{0, 256, 60}, {256, 256, 64}, {512, 256, 67}},
         {},
         {},
         0},
        {"delete keeps a locked note",
         {FourCC("Remo")},
         0,
         true,
         {0, 1},
         {1},
         0,
         {{256, 256, 64}, {512, 256, 67}, {768, 256, 72}},
         {0},
         {0},
         0},
        {"cut and paste at the cut notes' place restore them in one step",
         {FourCC("cut "), FourCC("past")},
         0,
         false,
         {1},
         {},
         256,
         four,
         {1},
         {},
         1},
        {"copy and paste at the cursor",
         {FourCC("copy"), FourCC("past")},
         0,
         false,
         {0, 1},
         {},
         1024,
         {{0, 256, 60}, {256, 256, 64}, {512, 256, 67}, {768, 256, 72}, {1024, 256, 60}, {1280, 256, 64}},
         {0, 1, 4, 5},
         {},
         1},
        {"paste past the end is kept",
         {FourCC("copy"), FourCC("past")},
         0,
         false,
         {3},
         {},
         4000,
         {{0, 256, 60}, {256, 256, 64}, {512, 256, 67}, {768, 256, 72}, {4000, 256, 72}},
         {3, 4},
         {},
         1},
        {"lock the selection", {FourCC("Lock")}, 0, false, {1}, {}, 0, four, {1}, {1}, 1},
        {"lock with Ctrl from the menu: every note",
         {FourCC("Lock")},
         kCtrl,
         true,
         {1},
         {},
         0,
         four,
         {1},
         {0, 1, 2, 3},
         1},
        {"lock with Shift: the unselected notes",
         {FourCC("Lock")},
         kShift,
         false,
         {1},
         {},
         0,
         four,
         {1},
         {0, 2, 3},
         1},
        {"unlock the selection", {FourCC("UnLk")}, 0, false, {0}, {0, 1}, 0, four, {0}, {1}, 1},
        {"unlock with Ctrl: every note", {FourCC("UnLk")}, kCtrl, false, {0}, {0, 1}, 0, four, {0}, {}, 1},
        {"unlock all notes", {FourCC("UnLA")}, 0, false, {}, {0, 2}, 0, four, {}, {}, 1},
        {"lock on nothing selected is still a step", {FourCC("Lock")}, 0, false, {}, {}, 0, four, {}, {}, 1},
        {"mirror in time: every note within the phrase",
         {FourCC("InvH")},
         0,
         false,
         {},
         {},
         0,
         {{3072, 256, 72}, {3328, 256, 67}, {3584, 256, 64}, {3840, 256, 60}},
         {},
         {},
         1},
        {"mirror in time: the selection within its span",
         {FourCC("InvH")},
         0,
         false,
         {0, 1},
         {},
         0,
         {{0, 256, 64}, {256, 256, 60}, {512, 256, 67}, {768, 256, 72}},
         {0, 1},
         {},
         1},
        {"mirror in pitch within the scale",
         {FourCC("InvV")},
         0,
         false,
         {0, 2},
         {},
         0,
         {{0, 256, 67}, {256, 256, 64}, {512, 256, 60}, {768, 256, 72}},
         {0, 2},
         {},
         1},
        {"move right by the snap",
         {FourCC("mvrt")},
         0,
         false,
         {1},
         {},
         0,
         {{0, 256, 60}, {320, 256, 64}, {512, 256, 67}, {768, 256, 72}},
         {1},
         {},
         1},
        {"move left by the snap",
         {FourCC("mvlt")},
         0,
         false,
         {2},
         {},
         0,
         {{0, 256, 60}, {256, 256, 64}, {448, 256, 67}, {768, 256, 72}},
         {2},
         {},
         1},
        {"a locked note does not move",
         {FourCC("mvlt")},
         0,
         false,
         {1, 2},
         {2},
         0,
         {{0, 256, 60}, {192, 256, 64}, {512, 256, 67}, {768, 256, 72}},
         {1, 2},
         {2},
         1},
        {"up a semitone",
         {FourCC("mvup")},
         0,
         false,
         {0},
         {},
         0,
         {{0, 256, 61}, {256, 256, 64}, {512, 256, 67}, {768, 256, 72}},
         {0},
         {},
         1},
        {"down a semitone",
         {FourCC("mvdn")},
         0,
         false,
         {3},
         {},
         0,
         {{0, 256, 60}, {256, 256, 64}, {512, 256, 67}, {768, 256, 71}},
         {3},
         {},
         1},
        {"a move without a selection is no step", {FourCC("mvdn")}, 0, false, {}, {}, 0, four, {}, {}, 0},
    };
    for (const recaster_edit_case& c : cases)
    {
        SCOPED_TRACE(c.what);
        PhraseNoteList notes = RecasterTestNotes(4096, four);
        for (int i : c.locked)
            notes.EventAt(i).flags |= PhraseNoteEvent::kFrozen;
        recaster->Engine().LoadFromNoteList(notes);
        recaster->Engine().PushHistory();
        recaster->Refresh(true);
        // The user's selection is the roll's.
        for (int i : c.selected)
            recaster->EditedPhrase()->edit_notes.EventAt(i).flags |= PhraseNoteEvent::kSelected;
        recaster->TimelineView()->ruler->SetPosition(c.cursor, false, false);
        const int historyBefore = recaster->Engine().GetHistoryIndex();
        platform.SetModifiers(c.fromMenu ? static_cast<uint32_t>(c.modifiers) : 0u);
        for (uint32_t code : c.codes)
        {
            PMessage message(code);
            if (!c.fromMenu) message.AddInt32("modi", c.modifiers);
            EXPECT_TRUE(recaster->MessageReceived(&message)) << code;
        }
        platform.SetModifiers(0);
        const PhraseNoteList& shown = recaster->EditedPhrase()->edit_notes;
        EXPECT_EQ(RecasterNotesOf(shown), c.notes);
        EXPECT_EQ(IndicesWith(shown, PhraseNoteEvent::kSelected), c.selectedAfter);
        EXPECT_EQ(IndicesWith(shown, PhraseNoteEvent::kFrozen), c.lockedAfter);
        EXPECT_EQ(recaster->Engine().GetHistoryIndex() - historyBefore, c.historySteps);
        EXPECT_EQ(RecasterNotesOf(recaster->Engine().GetNotes()), c.notes)
            << "the engine has what the roll shows";
    }

    // A code the recaster has no use for is left to others.
    PMessage other(FourCC("Evnt"));
    EXPECT_FALSE(recaster->MessageReceived(&other));
}

// A cut is no step of the history: after cut and paste, one undo goes back to the phrase before the cut.
TEST_F(RecasterPage, UndoAfterCutAndPasteGoesBackToThePhraseBeforeTheCut)
{
    const std::vector<RecastNote> notes{{0, 256, 60}, {256, 256, 64}, {512, 256, 67}};
    recaster->Engine().LoadFromNoteList(RecasterTestNotes(4096, notes));
    recaster->Engine().PushHistory();
    recaster->Refresh(true);
    recaster->EditedPhrase()->edit_notes.EventAt(0).flags |= PhraseNoteEvent::kSelected;
    recaster->TimelineView()->ruler->SetPosition(1024, false, false);
    const int beforeCut = recaster->Engine().GetHistoryIndex();
    for (uint32_t code : {FourCC("cut "), FourCC("past")})
    {
        PMessage message(code);
        ASSERT_TRUE(recaster->MessageReceived(&message));
    }
    EXPECT_EQ(RecasterNotesOf(recaster->EditedPhrase()->edit_notes),
              (std::vector<RecastNote>{{256, 256, 64}, {512, 256, 67}, {1024, 256, 60}}));
    ASSERT_TRUE(recaster->Undo());
    EXPECT_EQ(RecasterNotesOf(recaster->EditedPhrase()->edit_notes), notes);
    EXPECT_EQ(recaster->Engine().GetHistoryIndex(), beforeCut);
}

// The roll's edit menu, its entries chosen with the keys: "Cut" copies the selected locked note and leaves
// it in place, "Paste to current time" is the step, and "Delete" keeps the locked note and is no step.
TEST_F(RecasterPage, TheEditMenusCutPasteAndDeleteTreatALockedNoteAndTheHistoryAsTheKeysDo)
{
    PhraseNoteList notes = RecasterTestNotes(4096, {{0, 256, 60}, {256, 256, 64}, {512, 256, 67}});
    notes.EventAt(1).flags |= PhraseNoteEvent::kFrozen;
    recaster->Engine().LoadFromNoteList(notes);
    recaster->Engine().PushHistory();
    recaster->Refresh(true);
    PhraseEditorElement2* roll = recaster->PianoRoll();
    ASSERT_TRUE(roll->callbacks.rightClick);
    // Down moves over the entries that can be chosen: the separators are passed over.
    const auto choose = [this, roll](int downs)
    {
        kit_event event;
        event.window = window->GetNativeWindow();
        for (int i = 0; i <= downs; ++i)
        {
            event.key = i < downs ? key_code::kDown : key_code::kReturn;
            event.type = KitEventType::KeyDown;
            platform.Post(event);
            event.type = KitEventType::KeyUp;
            platform.Post(event);
        }
        const PRect frame = roll->GetFrame();
        roll->callbacks.rightClick(true,
                                   PPoint((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2));
    };
    constexpr int kCut = 3;
    constexpr int kPaste = 5;
    constexpr int kDelete = 6;
    PhraseNoteList& shown = recaster->EditedPhrase()->edit_notes;
    const int history = recaster->Engine().GetHistoryIndex();

    shown.EventAt(1).flags |= PhraseNoteEvent::kSelected;
    shown.EventAt(2).flags |= PhraseNoteEvent::kSelected;
    choose(kCut);
    EXPECT_EQ(RecasterNotesOf(shown), (std::vector<RecastNote>{{0, 256, 60}, {256, 256, 64}}));
    EXPECT_EQ(IndicesWith(shown, PhraseNoteEvent::kFrozen), (std::vector<int>{1}));
    EXPECT_EQ(recaster->Engine().GetHistoryIndex(), history);

    recaster->TimelineView()->ruler->SetPosition(1024, false, false);
    choose(kPaste);
    EXPECT_EQ(RecasterNotesOf(shown),
              (std::vector<RecastNote>{{0, 256, 60}, {256, 256, 64}, {1024, 256, 64}, {1280, 256, 67}}));
    EXPECT_EQ(IndicesWith(shown, PhraseNoteEvent::kFrozen), (std::vector<int>{1, 2}));
    EXPECT_EQ(recaster->Engine().GetHistoryIndex(), history + 1);

    // Every note selected: only the unlocked ones go.
    for (PhraseNoteEvent& e : shown.events)
        e.flags |= PhraseNoteEvent::kSelected;
    choose(kDelete);
    EXPECT_EQ(RecasterNotesOf(shown), (std::vector<RecastNote>{{256, 256, 64}, {1024, 256, 64}}));
    EXPECT_EQ(recaster->Engine().GetHistoryIndex(), history + 1);
}

TEST_F(RecasterPage, TheEditMenuSendsItsCodesAndLooksAsItShould)
{
    std::unique_ptr<UIPopUp> menu = recaster->BuildEditMenu();
    std::vector<std::pair<std::string, uint32_t>> items;
    for (UIMenuItem* item : menu->Items())
    {
        const PMessage* message = item->Message();
        items.emplace_back(item->Label().String(), message != nullptr ? message->what : 0u);
    }
    EXPECT_EQ(items, (std::vector<std::pair<std::string, uint32_t>>{{"Select all", FourCC("SAll")},
                                                                    {"Deselect all", FourCC("Dese")},
                                                                    {"-", 0u},
                                                                    {"Cut", FourCC("cut ")},
                                                                    {"Copy", FourCC("copy")},
                                                                    {"Paste to current time", FourCC("past")},
                                                                    {"Delete", FourCC("Remo")},
                                                                    {"-", 0u},
                                                                    {"Lock selection", FourCC("Lock")},
                                                                    {"Unlock selection", FourCC("UnLk")},
                                                                    {"-", 0u},
                                                                    {"Quantize to 1/4", FourCC("Quan")}}));
    // Every item's code is one the recaster takes.
    for (const auto& [label, code] : items)
    {
        if (code == 0u) continue;
        EXPECT_TRUE(recaster->EditCommand(code, 0)) << label;
    }
    EXPECT_TRUE(MatchesGolden(PopUpPicture(*menu), "recaster_edit_menu"));
}

// Shift-click on a note: the notes under its chord take its selection, the others keep theirs.
TEST_F(RecasterPage, AShiftClickSelectsOrDeselectsTheNotesUnderTheClickedNotesChord)
{
    // C E under C for a bar, F A under F, and a note across both chords.
    recaster->Engine().LoadFromNoteList(RecasterTestNotes(
        2048, {{0, 512, 60}, {512, 512, 64}, {768, 512, 62}, {1024, 512, 65}, {1536, 512, 69}}));
    std::vector<BasicChord> chords = RecasterChords({{"C", 1024}, {"F", 1024}});
    recaster->Engine().SetChords(chords);
    recaster->Engine().CommitRecast();
    recaster->Refresh(true);
    PhraseNoteList& shown = recaster->EditedPhrase()->edit_notes;
    // The roll has set the clicked note's selection (Ctrl+Shift toggles it) when it reports the click.
    const auto shiftClick = [&](int index)
    {
        shown.EventAt(index).flags ^= PhraseNoteEvent::kSelected;
        platform.SetModifiers(0x1);
        recaster->NoteClicked(index);
        platform.SetModifiers(0);
        return IndicesWith(shown, PhraseNoteEvent::kSelected);
    };
    EXPECT_EQ(shiftClick(3), (std::vector<int>{3, 4}));
    EXPECT_EQ(shiftClick(0), (std::vector<int>{0, 1, 3, 4}));
    EXPECT_EQ(shiftClick(4), (std::vector<int>{0, 1}));
    EXPECT_EQ(shiftClick(2), (std::vector<int>{0, 1, 2})) << "a note under two chords is a section of none";
    // Without Shift the click is the automatic selection's.
    recaster->fAutoSelect = 4;
    shown.EventAt(3).flags |= PhraseNoteEvent::kSelected;
    recaster->NoteClicked(3);
    EXPECT_EQ(IndicesWith(shown, PhraseNoteEvent::kSelected), (std::vector<int>{0, 1, 2, 3}));
}

// A right click on the roll opens the edit menu; the choice reaches the recaster and reads the keys held as
// it is handled: "Lock selection" with Ctrl held locks every note, selected or not.
TEST_F(RecasterPage, ARightClickOnTheRollOpensTheEditMenuWhoseChoiceReadsTheKeysHeld)
{
    TestWindow layer;
    auto* own = new MIDIRecasterContext(root, nullptr, nullptr);
    std::unique_ptr<UIElement> panel(own->CreatePanel());
    own->StartSession();
    layer.bounds = PRect(0, 0, 1280, 720);
    layer.platform = &platform;
    layer.Adopt(panel.get());
    panel->RecalculateLayout(1280, 720);
    own->Engine().LoadFromNoteList(RecasterTestNotes(4096, {{0, 256, 60}, {256, 256, 64}, {512, 256, 67}}));
    own->Refresh(true);
    own->EditedPhrase()->edit_notes.EventAt(1).flags |= PhraseNoteEvent::kSelected;
    std::vector<std::string> offered;
    layer.popUpAnswer = [&](PPoint, UIPopUp* popUp) -> UIMenuItem*
    {
        UIMenuItem* chosen = nullptr;
        for (UIMenuItem* item : popUp->Items())
        {
            offered.emplace_back(item->Label().String());
            if (offered.back() == "Lock selection") chosen = item;
        }
        return chosen;
    };
    const int historyBefore = own->Engine().GetHistoryIndex();
    // Beside the notes, towards the roll's end.
    const PRect frame = own->PianoRoll()->GetFrame();
    platform.SetModifiers(0x2);
    own->PianoRoll()->MouseDown(PPoint(frame.right - 20, frame.top + 20), 2, 1, 0x2);
    platform.SetModifiers(0);
    EXPECT_EQ(offered.size(), 12u) << "the edit menu opened once";
    EXPECT_EQ(IndicesWith(own->EditedPhrase()->edit_notes, PhraseNoteEvent::kFrozen),
              (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(own->Engine().GetHistoryIndex() - historyBefore, 1);
    panel.reset();
    own->Release();
}

TEST_F(RecasterPage, ALibraryPhraseDroppedOnTheRollIsAppliedBackToItsRecordUnderItsOwnName)
{
    ScratchFolder folder;
    PhraseDB phrases(folder.Path().c_str());
    const auto libraryPhrase = [](const char* name, const std::vector<RecastNote>& notes)
    {
        auto def = std::make_unique<PhraseDef>();
        def->name = name;
        def->length = 1024;
        def->notes = RecasterTestNotes(1024, notes);
        return def;
    };
    DatabaseRecord* mine =
        phrases.AddPhraseDef(false, libraryPhrase("Groove", {{0, 256, 60}, {256, 256, 64}}), "Mine", false);
    ASSERT_NE(mine, nullptr);

    // The phrase browser's drag, dropped on the piano roll.
    PMessage drag;
    PhraseDragMessage(mine, &drag, false, {mine});
    recaster->PianoRoll()->MessageDropped(PPoint(), &drag);
    ASSERT_TRUE(recaster->FromLibrary());
    EXPECT_EQ(recaster->LibraryPhraseName().View(), "Groove");
    EXPECT_EQ(recaster->LibraryPhraseGroup().View(), "Mine");
    EXPECT_EQ(RecasterNotesOf(recaster->EditedPhrase()->edit_notes),
              (std::vector<RecastNote>{{0, 256, 60}, {256, 256, 64}}));
    EXPECT_TRUE(recaster->ApplyButton()->IsEnabled());
    EXPECT_STREQ(recaster->ApplyButton()->HelpText().String(), "Apply changes to phrase in library");

    // A hand edit, selected as it was left in the roll, then Apply: the record keeps its name and group.
    PhraseNoteEvent& edited = *recaster->EditedPhrase()->edit_notes.events.ItemAt(1);
    edited.note_rendered = 67;
    edited.note_index = 67;
    edited.flags |= PhraseNoteEvent::kSelected;
    recaster->NotesEditedByHand();
    ASSERT_TRUE(recaster->ApplyChanges());
    DatabaseRecord* written = phrases.FindRecord("Groove", "Mine");
    ASSERT_NE(written, nullptr);
    const PhraseDef* stored = phrases.GetPhraseDef(written);
    EXPECT_EQ(stored->name.View(), "Groove");
    EXPECT_EQ(RecasterNotesOf(stored->notes), (std::vector<RecastNote>{{0, 256, 60}, {256, 256, 67}}));
    for (int i = 0; i < stored->notes.CountEvents(); ++i)
        EXPECT_EQ(stored->notes.EventAt(i).flags & PhraseNoteEvent::kSelected, 0u) << "note " << i;
    EXPECT_EQ(phrases.FindRecord("Edited", "Mine"), nullptr);
    EXPECT_TRUE(feedback.empty());

    // A factory record is never written (it would be lost at the next start): Apply is off and refuses.
    DatabaseRecord* preset =
        phrases.AddPhraseDef(true, libraryPhrase("Factory", {{0, 512, 62}}), "Presets", false);
    PMessage open(FourCC("EdLi"));
    open.AddPointer("record", preset);
    recaster->MessageReceived(&open);
    ASSERT_TRUE(recaster->FromLibrary());
    EXPECT_FALSE(recaster->ApplyButton()->IsEnabled());
    EXPECT_STREQ(recaster->ApplyButton()->HelpText().String(), "Not possible to apply changes");
    EXPECT_FALSE(recaster->ApplyChanges());
    EXPECT_EQ(feedback,
              (std::vector<std::string>{"error: A preset phrase or generator cannot be overwritten."}));
    EXPECT_EQ(RecasterNotesOf(phrases.GetPhraseDef(phrases.FindRecord("Factory", "Presets"))->notes),
              (std::vector<RecastNote>{{0, 512, 62}}));

    // A record removed from the library meanwhile: nothing is written and the button turns off.
    feedback.clear();
    ASSERT_TRUE(recaster->LoadLibraryRecord(phrases.FindRecord("Groove", "Mine")));
    EXPECT_TRUE(recaster->ApplyButton()->IsEnabled());
    phrases.RemoveRecordAndFile(phrases.FindRecord("Groove", "Mine"));
    EXPECT_FALSE(recaster->ApplyChanges());
    EXPECT_EQ(feedback,
              (std::vector<std::string>{"error: Cannot apply edited phrase: original phrase was deleted!"}));
    EXPECT_FALSE(recaster->ApplyButton()->IsEnabled());
    EXPECT_EQ(phrases.FindRecord("Groove", "Mine"), nullptr);

    // A generator record comes in as the notes it makes, once.
    DatabaseRecord* generator = phrases.FindRecord("Generic Generator", PhraseDB::kGeneratorGroup);
    ASSERT_NE(generator, nullptr);
    ASSERT_TRUE(recaster->LoadLibraryRecord(generator));
    EXPECT_GT(recaster->EditedPhrase()->edit_notes.CountEvents(), 0);

    // Composition phrases opened afterwards: Apply goes to the composition again.
    RecasterSong composition;
    PhraseInstance* a = composition.Add("A", 0, 1024, {{0, 256, 60}});
    recaster->LoadFromInstances({a});
    EXPECT_FALSE(recaster->FromLibrary());
    EXPECT_STREQ(recaster->ApplyButton()->HelpText().String(), "Apply changes to phrase(s) in composition");
}

// The quantise amount's drag shows the amount in the button's own tip each time it changes (not in a text of
// its own), and re-quantises from the notes as they were at the press.
TEST_F(RecasterPage, DraggingTheQuantizeAmountShowsItInTheButtonsTip)
{
    struct tip_window : TestWindow
    {
        std::vector<std::string> tips;
        int hidden = 0;
        void ShowHelpText(const char* text, PPoint, UIElement*) override
        {
            tips.emplace_back(text != nullptr ? text : "");
        }
        void HideHelpText() override { ++hidden; }
    } layer;
    auto* own = new MIDIRecasterContext(root, nullptr, nullptr);
    std::unique_ptr<UIElement> panel(own->CreatePanel());
    own->StartSession();
    layer.bounds = PRect(0, 0, 1280, 720);
    layer.platform = &platform;
    layer.Adopt(panel.get());
    panel->RecalculateLayout(1280, 720);
    own->Engine().LoadFromNoteList(RecasterTestNotes(1024, {{100, 100, 60}, {300, 100, 64}}));
    own->Refresh(true);
    own->QuantizeDivisionChosen(1); // eighths, at full amount
    ASSERT_EQ(RecasterNotesOf(own->EditedPhrase()->edit_notes),
              (std::vector<RecastNote>{{128, 100, 60}, {256, 100, 64}}));
    const int historyBefore = own->Engine().GetHistoryIndex();

    const PRect frame = own->QuantizeButton()->GetFrame();
    const PPoint press((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2);
    layer.mouse = press;
    // 40 pixels down (80 %), 100 down (50 %), and still there.
    layer.trackPoints = {PPoint(press.x, press.y + 40), PPoint(press.x, press.y + 100),
                         PPoint(press.x, press.y + 100)};
    own->NoteToolPressed(own->QuantizeButton(), RecastToolDrag::Tool::kQuantizeAmount);
    EXPECT_EQ(layer.tips, (std::vector<std::string>{"Quantize amount: 80 %", "Quantize amount: 50 %"}));
    EXPECT_EQ(layer.hidden, 2) << "the tip is shown again for its new text and goes at the release";
    EXPECT_EQ(RecasterNotesOf(own->EditedPhrase()->edit_notes),
              (std::vector<RecastNote>{{114, 100, 60}, {278, 100, 64}}));
    EXPECT_EQ(own->Engine().GetHistoryIndex(), historyBefore + 1) << "the drag is one step";
    EXPECT_EQ(std::string(own->QuantizeButton()->HelpText().String()).rfind("Quantize\n\n", 0), 0u)
        << "the button's help stays its own";
    panel.reset();
    own->Release();
}

// The user's way to 'Quan': a right click on the roll, through the window as the desktop delivers it, opens
// the edit menu, whose last entry is chosen with the keys. The unlocked notes move to the quarters, one step
// of the history.
TEST_F(RecasterPage, TheEditMenuOfARightClickQuantizesToQuarters)
{
    PhraseNoteList notes = RecasterTestNotes(4096, {{100, 100, 60}, {300, 100, 64}, {600, 100, 67}});
    notes.EventAt(2).flags |= PhraseNoteEvent::kFrozen;
    recaster->Engine().LoadFromNoteList(notes);
    recaster->Engine().PushHistory();
    recaster->Refresh(true);
    window->RecalculateLayout2(true);
    const int history = recaster->Engine().GetHistoryIndex();
    kit_event key;
    key.window = window->GetNativeWindow();
    // Down from the top, over the separators, to "Quantize to 1/4", the ninth entry that can be chosen.
    for (int i = 0; i <= 9; ++i)
    {
        key.key = i < 9 ? key_code::kDown : key_code::kReturn;
        key.type = KitEventType::KeyDown;
        platform.Post(key);
        key.type = KitEventType::KeyUp;
        platform.Post(key);
    }
    const PRect frame = recaster->PianoRoll()->GetFrame();
    kit_event click;
    click.window = window->GetNativeWindow();
    click.where = PPoint(frame.right - 20, frame.top + 20); // beside the notes
    click.button = 4;
    click.clicks = 1;
    click.type = KitEventType::MouseDown;
    platform.Inject(click);
    click.type = KitEventType::MouseUp;
    platform.Inject(click);
    platform.DeliverPostedEvents();

    const std::vector<RecastNote> quantized{{0, 100, 60}, {256, 100, 64}, {600, 100, 67}};
    EXPECT_EQ(RecasterNotesOf(recaster->EditedPhrase()->edit_notes), quantized);
    EXPECT_EQ(RecasterNotesOf(recaster->Engine().GetNotes()), quantized);
    EXPECT_EQ(recaster->Engine().GetHistoryIndex() - history, 1);
}

// 'Quan' starts the notes on the nearest quarter note: the selected ones when any is selected, else all; a
// locked note stays where it is. One step of the history each time.
TEST_F(RecasterPage, QuanQuantizesTheSelectedUnlockedNotesToQuarters)
{
    const std::vector<RecastNote> offGrid{{100, 100, 60}, {300, 100, 64}, {600, 100, 67}, {900, 100, 72}};
    struct quan_case
    {
        const char* what;
        std::vector<int> selected;
        std::vector<int> locked;
        std::vector<RecastNote> notes;
    };
    const std::vector<quan_case> cases = {
        {"every note", {}, {}, {{0, 100, 60}, {256, 100, 64}, {512, 100, 67}, {1024, 100, 72}}},
        {"a locked note stays", {}, {2}, {{0, 100, 60}, {256, 100, 64}, {600, 100, 67}, {1024, 100, 72}}},
        {"the selection only", {1}, {}, {{100, 100, 60}, {256, 100, 64}, {600, 100, 67}, {900, 100, 72}}},
        {"a selected locked note stays",
         {1, 2},
         {2},
         {{100, 100, 60}, {256, 100, 64}, {600, 100, 67}, {900, 100, 72}}},
    };
    for (const quan_case& c : cases)
    {
        SCOPED_TRACE(c.what);
        PhraseNoteList notes = RecasterTestNotes(2048, offGrid);
        for (int i : c.locked)
            notes.EventAt(i).flags |= PhraseNoteEvent::kFrozen;
        recaster->Engine().LoadFromNoteList(notes);
        recaster->Engine().PushHistory();
        recaster->Refresh(true);
        for (int i : c.selected)
            recaster->EditedPhrase()->edit_notes.EventAt(i).flags |= PhraseNoteEvent::kSelected;
        const int historyBefore = recaster->Engine().GetHistoryIndex();
        PMessage quan(FourCC("Quan"));
        EXPECT_TRUE(recaster->MessageReceived(&quan));
        const PhraseNoteList& shown = recaster->EditedPhrase()->edit_notes;
        EXPECT_EQ(RecasterNotesOf(shown), c.notes);
        EXPECT_EQ(IndicesWith(shown, PhraseNoteEvent::kSelected), c.selected) << "the selection stays";
        EXPECT_EQ(recaster->Engine().GetHistoryIndex() - historyBefore, 1);
        EXPECT_EQ(RecasterNotesOf(recaster->Engine().GetNotes()), c.notes);
    }
}
