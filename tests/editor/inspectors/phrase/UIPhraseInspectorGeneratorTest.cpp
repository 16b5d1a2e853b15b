#include "editor/inspectors/phrase/UIPhraseInspector.h"

#include "tests/editor/EditorFilesFixture.h"

#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "framework/Context.h"
#include "framework/FourCC.h"
#include "generate/generators/MarkovGenerators.h"
#include "generate/generators/MarkovState.h"
#include "generate/generators/MelodyEditorSettings.h"
#include "generate/generators/PhraseDB.h"
#include "generate/generators/RhythmLab.h"
#include "generate/generators/RhythmLabModel.h"
#include "library/Instrument.h"
#include "model/controller/PhraseController.h"
#include "model/controller/PhraseParameter.h"
#include "model/controller/RhythmFitterHook.h"
#include "model/phrase/PhraseDefCompanion.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PitchResolution.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Four bars of 4/4 and one track.
Song* MakeGeneratorEditSong()
{
    auto* song = new Song;
    SongFragment* root = song->rootFragment;
    root->tempo = 120.0f;
    root->signature = TimeSignature::FourFour();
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
    song->AddInstrumentTrack(nullptr, 0);
    return song;
}

std::unique_ptr<PhraseController> GeneratorEditController(const char* name)
{
    auto controller = std::make_unique<PhraseController>();
    controller->name = name;
    controller->AddParameter();
    controller->AddParameter();
    return controller;
}

class UIPhraseInspectorGeneratorTest : public EditorFilesTest
{
protected:
    void SetUp() override
    {
        EditorFilesTest::SetUp();
        OnWindow(
            [&]
            {
                editor->ReplaceSong(MakeGeneratorEditSong(), false, nullptr);
                inspector = new UIPhraseInspector(editor->GetBusContext(), editor.get(), false);
                auto placed = std::make_unique<PhraseInstance>();
                placed->definition.name = "Placed";
                placed->definition.length = 1024;
                placed->length = 1024;
                placed->selected = 1;
                target = Current()->GetTrack(0)->AddNewPhrase(std::move(placed), 1024);

                edited.definition.name = "Edited";
                edited.definition.flags |= PhraseDef::kGenerated | PhraseDef::kRhythmGenerated;
                edited.definition.note_generator = GeneratorEditController("Dummy");
                edited.definition.rhythm_generator = GeneratorEditController("Pulse");
                edited.definition.notes.Clear(1000);
                for (int i = 0; i < 3; ++i)
                    edited.definition.notes.AddEvent(PhraseNoteEvent(i * 256, 128, 60, 100));
                edited.definition.length = 1000;
                edited.length = 1000;
                element = std::make_unique<PhraseEditorElement2>(nullptr, 0, EM_EDIT_NOTES);
                element->AddPhraseInstance(&edited);
                inspector->SetGeneratorEditElement(element.get());
            });
    }
    void TearDown() override
    {
        OnWindow([&] { inspector->SetGeneratorEditElement(nullptr); });
        EditorFilesTest::TearDown();
    }
    bool Send(PMessage message)
    {
        bool handled = false;
        OnWindow([&] { handled = inspector->MessageReceived(&message); });
        return handled;
    }
    PMessage Slider(uint32_t code, int32_t parameter, float value, int32_t event)
    {
        PMessage message(code);
        message.AddInt32("cont", parameter);
        message.AddFloat("value", value);
        message.AddInt32("event", event);
        return message;
    }
    std::string LastLabel()
    {
        Drain();
        CompositionHistory& history = CompositionHistory::Get();
        auto lock = history.LockTable();
        const int32_t index = history.FindIndex(history.GetCurrentId());
        return index < 1 ? std::string() : std::string(history.Entries()[static_cast<size_t>(index)].label);
    }
    int32_t States()
    {
        Drain();
        CompositionHistory& history = CompositionHistory::Get();
        auto lock = history.LockTable();
        return static_cast<int32_t>(history.Entries().size());
    }

    UIPhraseInspector* inspector = nullptr;
    PhraseInstance* target = nullptr;
    PhraseInstance edited;
    std::unique_ptr<PhraseEditorElement2> element;
};
} // namespace

// The edited copy goes to the selected phrase: notes, length, generators; a "Dummy" generator's phrase is
// named after its rhythm generator, and the history keeps the state before.
TEST_F(UIPhraseInspectorGeneratorTest, ApplyingTheEditedGeneratorReplacesTheSelectedPhrase)
{
    OnWindow([&] { target->definition.note_generator = GeneratorEditController("Arpeggiator"); });
    EXPECT_TRUE(Send(PMessage(FourCC("AplP"))));
    EXPECT_EQ(target->definition.notes.CountEvents(), 3);
    EXPECT_EQ(target->GetLength(), 1000);
    EXPECT_EQ(target->definition.length, 1000);
    EXPECT_EQ(std::string(target->definition.note_generator->name.String()), "Dummy");
    EXPECT_EQ(std::string(target->definition.name.String()), "Pulse");
    EXPECT_EQ(target->CountHistory(), 2);
    EXPECT_EQ(LastLabel(), "Generator copied to phrase @4.00");

    // A phrase that is no longer in the song takes nothing.
    OnWindow(
        [&]
        {
            Current()->GetTrack(0)->DeselectAllPhrases();
            inspector->ApplyGeneratorToPhrase(nullptr, false);
        });
    EXPECT_EQ(LastLabel(), "Generator copied to phrase @4.00");
}

// A hit edited by hand in the preview waits for Apply; with auto-apply it goes to the selected phrase at
// once, one undo step named after the edit.
TEST_F(UIPhraseInspectorGeneratorTest, AHandEditInThePreviewIsAppliedUnderItsOwnLabel)
{
    const int32_t before = States();
    OnWindow(
        [&]
        {
            edited.definition.notes.events.RemoveAt(1);
            inspector->PreviewNotesEdited(3);
        });
    EXPECT_EQ(inspector->PendingEditTarget(), target);
    EXPECT_EQ(target->definition.notes.CountEvents(), 0) << "nothing applied without auto-apply";
    EXPECT_EQ(States(), before);

    OnWindow(
        [&]
        {
            inspector->SetAutoApply(true);
            edited.definition.notes.events.RemoveAt(0);
            inspector->PreviewNotesEdited(3);
        });
    ASSERT_EQ(target->definition.notes.CountEvents(), 1);
    EXPECT_EQ(target->definition.notes.EventAt(0).start, 512);
    EXPECT_EQ(LastLabel(), "Notes deleted");
    // A code the song editor has no label of its own for is a plain note edit.
    OnWindow(
        [&]
        {
            edited.definition.notes.EventAt(0).level = 50;
            inspector->PreviewNotesEdited(7);
        });
    EXPECT_EQ(LastLabel(), "Note editing");
    // Generator changes keep their label.
    EXPECT_TRUE(Send(PMessage(FourCC("AplP"))));
    EXPECT_EQ(LastLabel(), "Generator copied to phrase @4.00");
}

// A press writes the starred text, drag steps none, and the release of a plain slider nothing at all; the
// values land in the edited copy's generator.
TEST_F(UIPhraseInspectorGeneratorTest, SliderGesturesLeaveOneUndoEntry)
{
    OnWindow([&] { editor->Do("Start"); });
    const int32_t start = States();
    EXPECT_TRUE(Send(Slider(FourCC("ge!!"), 1, 0.25f, 1)));
    EXPECT_FLOAT_EQ(edited.definition.note_generator->parameters[1].value, 0.25f);
    EXPECT_EQ(LastLabel(), "*Phrase generator parameter changed");
    EXPECT_EQ(States(), start + 1);
    EXPECT_TRUE(Send(Slider(FourCC("ge!!"), 1, 0.5f, 0)));
    EXPECT_FLOAT_EQ(edited.definition.note_generator->parameters[1].value, 0.5f);
    EXPECT_TRUE(Send(Slider(FourCC("ge!!"), 1, 0.75f, 2)));
    EXPECT_FLOAT_EQ(edited.definition.note_generator->parameters[1].value, 0.5f);
    EXPECT_EQ(States(), start + 1);

    EXPECT_TRUE(Send(Slider(FourCC("Ge2!"), 0, 3.0f, 2)));
    EXPECT_FLOAT_EQ(edited.definition.rhythm_generator->parameters[0].value, 3.0f);
    EXPECT_EQ(LastLabel(), "*Rhythm generator parameter changed");

    PMessage toggle(FourCC("geC!"));
    toggle.AddInt32("cont", 0);
    EXPECT_TRUE(Send(toggle));
    EXPECT_FLOAT_EQ(edited.definition.note_generator->parameters[0].value, 1.0f);
    EXPECT_EQ(LastLabel(), "Phrase generator parameter changed");
    PMessage follow(FourCC("GeT!"));
    follow.AddInt32("trackid", 7);
    EXPECT_TRUE(Send(follow));
    EXPECT_EQ(edited.definition.rhythm_generator->parameters[0].int_value, 7);
}

// The regeneration places the copy at the inspected phrase for its context, shows it from its start over
// whole quarters, and marks the phrase it was made for; with auto-apply the result goes to the selection at
// once, except while a slider is dragged.
TEST_F(UIPhraseInspectorGeneratorTest, RegenerationShowsWholeQuartersAndAutoApplies)
{
    OnWindow([&] { inspector->RegenerateEditedPhrase(element.get(), false, true); });
    EXPECT_EQ(element->viewStartTick, 0);
    EXPECT_EQ(element->viewEndTick, 1024);
    EXPECT_EQ(edited.start, 0);
    EXPECT_EQ(inspector->PendingEditTarget(), target);
    EXPECT_EQ(target->definition.notes.CountEvents(), 0);

    OnWindow([&] { inspector->SetAutoApply(true); });
    EXPECT_TRUE(Send(Slider(FourCC("ge2!"), 1, 0.5f, 0)));
    EXPECT_EQ(target->definition.notes.CountEvents(), 0);
    EXPECT_TRUE(Send(Slider(FourCC("ge2!"), 1, 0.6f, 2)));
    EXPECT_EQ(target->GetLength(), 1000);
    // Without a phrase in the edited element nothing happens.
    OnWindow([&] { inspector->RegenerateEditedPhrase(nullptr, true, true); });
}

// 'C2pg': the DUVO walk learns the phrase note for note; another generator plays the phrase's onsets as a
// hand-edited rhythm over the phrase's length; a name the library lacks leaves the phrase as it was.
TEST_F(UIPhraseInspectorGeneratorTest, ConvertingToAGeneratorKeepsWhatThePhrasePlayed)
{
    PhraseDB library(nullptr);
    OnWindow(
        [&]
        {
            target->definition.notes.Clear(1024);
            for (int i = 0; i < 4; ++i)
            {
                PhraseNoteEvent note(i * 256, 128, static_cast<int16_t>(60 + 2 * i), 100);
                note.flags = PhraseNoteEvent::kAbsolute;
                note.note_fixed = static_cast<int16_t>(60 + 2 * i);
                target->definition.notes.AddEvent(note);
            }
            target->rendered_notes = target->definition.notes;
            inspector->last_convertto_generator_str = "No Such Generator";
        });
    EXPECT_FALSE(Send(PMessage(FourCC("C2pg"))));
    EXPECT_TRUE(Shows("Generator 'No Such Generator' was not found!"));
    EXPECT_EQ(std::string(target->definition.name.String()), "Placed");

    OnWindow([&] { inspector->last_convertto_generator_str = "DUVO Duvazozuriz"; });
    Send(PMessage(FourCC("C2pg")));
    EXPECT_EQ(LastLabel(), "Phrases converted to 'DUVO Duvazozuriz'");
    ASSERT_NE(target->definition.note_generator, nullptr);
    EXPECT_EQ(std::string(target->definition.note_generator->name.String()), "DUVO Duvazozuriz");
    MarkovState* state = MarkovStateOf(target->definition.note_generator->markov.get());
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->notes.size(), 4u);
    EXPECT_EQ(std::string(state->sourceName.String()), "Placed");
}

TEST_F(UIPhraseInspectorGeneratorTest, ConvertingToARhythmicGeneratorKeepsTheOnsets)
{
    PhraseDB library(nullptr);
    OnWindow(
        [&]
        {
            target->definition.notes.Clear(1024);
            // A chord of two notes 10 ticks apart and a single note: two onsets.
            for (const auto& [start, pitch] : {std::pair{0, 60}, std::pair{10, 64}, std::pair{512, 67}})
            {
                PhraseNoteEvent note(start, 128, static_cast<int16_t>(pitch), 100);
                note.flags = PhraseNoteEvent::kAbsolute;
                note.note_fixed = static_cast<int16_t>(pitch);
                target->definition.notes.AddEvent(note);
            }
            target->rendered_notes = target->definition.notes;
        });
    Send(PMessage(FourCC("C2pg")));
    EXPECT_EQ(LastLabel(), "Phrases converted to phrase generators");
    ASSERT_NE(target->definition.rhythm_generator, nullptr);
    EXPECT_EQ(std::string(target->definition.rhythm_generator->name.String()), "Manual Editing");
    ASSERT_NE(target->definition.rhythm_generator->note_list, nullptr);
    EXPECT_EQ(target->definition.rhythm_generator->note_list->CountEvents(), 2);
    EXPECT_EQ(target->definition.length, 1024);
    EXPECT_NE(target->definition.flags & PhraseDef::kRegenerate, 0u);
}

// The motive takes the phrase's notes as scale degrees of the chord's scale, one motive for the whole phrase
// in 4/4; its rendered melody plays the phrase's pitches again.
TEST_F(UIPhraseInspectorGeneratorTest, ConvertingToTheMotiveGeneratorTeachesItThePhrase)
{
    PhraseDB library(nullptr);
    const std::vector<int> pitches = {60, 62, 64, 65};
    OnWindow(
        [&]
        {
            target->definition.notes.Clear(1024);
            for (size_t i = 0; i < pitches.size(); ++i)
            {
                PhraseNoteEvent note(static_cast<int32_t>(i) * 256, 128, static_cast<int16_t>(pitches[i]),
                                     100);
                note.note_fixed = static_cast<int16_t>(pitches[i]);
                target->definition.notes.AddEvent(note);
            }
            target->rendered_notes = target->definition.notes;
            inspector->last_convertto_generator_str = "Motive Generator";
        });
    Send(PMessage(FourCC("C2pg")));
    EXPECT_EQ(LastLabel(), "Phrases converted to 'Motive Generator'");
    ASSERT_NE(target->definition.note_generator, nullptr);
    EXPECT_EQ(std::string(target->definition.note_generator->name.String()), "Motive Generator");
    EXPECT_EQ(target->definition.length, 1024);
    EXPECT_EQ(target->setting_a, 0);
    MelodyEditorSettings* settings = MelodySettingsOf(*target->definition.note_generator);
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->signature_numerator, 4);
    EXPECT_EQ(settings->signature_denominator, 4);
    ASSERT_EQ(settings->segments.size(), 1u);
    EXPECT_EQ(settings->segments[0].length, 1024);
    ASSERT_EQ(settings->motives.size(), 1u);
    const auto& taught = settings->motives[0]->notes->notes;
    ASSERT_EQ(taught.CountItems(), static_cast<int>(pitches.size()));
    for (int i = 0; i < taught.CountItems(); ++i)
    {
        EXPECT_EQ(taught.ItemAt(i)->start, i * 256);
        EXPECT_EQ(taught.ItemAt(i)->note, i) << "degree of " << pitches[static_cast<size_t>(i)];
    }
    // The phrase now plays what the motive renders.
    OnWindow([&] { Current()->RenderPhrases(); });
    std::vector<int> heard;
    for (const PhraseNoteEvent& note : target->rendered_notes.events)
        if (!note.IsDeleted()) heard.push_back(note.note_rendered);
    EXPECT_EQ(heard, pitches);
}

// The Markov melody learns chord-relative notes, and its learn step runs: the moves of a rising line weigh
// on the rising categories only.
TEST_F(UIPhraseInspectorGeneratorTest, ConvertingToTheMarkovMelodyLearnsChordRelativeMoves)
{
    PhraseDB library(nullptr);
    OnWindow(
        [&]
        {
            target->definition.notes.Clear(1024);
            for (int i = 0; i < 4; ++i)
            {
                const int16_t pitch = static_cast<int16_t>(60 + 4 * i - (i == 3 ? 1 : 0)); // C E G B
                PhraseNoteEvent note(i * 256, 128, pitch, 100);
                note.note_fixed = pitch;
                target->definition.notes.AddEvent(note);
            }
            target->rendered_notes = target->definition.notes;
            inspector->last_convertto_generator_str = "Markov Melody Generator";
        });
    Send(PMessage(FourCC("C2pg")));
    EXPECT_EQ(LastLabel(), "Phrases converted to phrase generators");
    ASSERT_NE(target->definition.note_generator, nullptr);
    PhraseController& generator = *target->definition.note_generator;
    PhraseDef* learned = MarkovMelodyLearnedPhrase(generator);
    ASSERT_NE(learned, nullptr);
    EXPECT_EQ(std::string(learned->name.String()), "Placed");
    ASSERT_EQ(learned->notes.CountEvents(), 4);
    for (const PhraseNoteEvent& note : learned->notes.events)
    {
        EXPECT_EQ(note.flags & PhraseNoteEvent::kAbsolute, 0u);
        EXPECT_NE(note.flags & PhraseNoteEvent::kChordTone, 0u);
    }
    const int32_t learn = generator.FindParameter("learn");
    ASSERT_GE(learn, 0);
    EXPECT_EQ(std::string(generator.ParameterAt(learn)->text_min.String()), "Placed");
    const auto weight = [&](const char* key)
    {
        const int32_t index = generator.FindParameter(key);
        return index < 0 ? -1.0f : generator.GetParamValue(index);
    };
    EXPECT_FLOAT_EQ(weight("135"), 100.0f);
    EXPECT_FLOAT_EQ(weight("536"), 0.0f);
    EXPECT_FLOAT_EQ(weight("111"), 0.0f);
}

// The phrase preview plays the edited copy on the hub under the inspector's key; the same command stops it
// and starts nothing.
TEST_F(UIPhraseInspectorGeneratorTest, ASecondPhrasePreviewStops)
{
    EXPECT_TRUE(Send(PMessage(FourCC("PrVP"))));
    EXPECT_TRUE(inspector->PhrasePreviewPlaying());
    RTSongRenderer* renderer = hub.FindRenderer(inspector);
    ASSERT_NE(renderer, nullptr);
    EXPECT_TRUE(renderer->IsPlaying());
    ASSERT_NE(renderer->GetSong(), nullptr);
    ASSERT_EQ(renderer->GetSong()->GetTrackCount(), 1);
    EXPECT_EQ(renderer->GetSong()->GetTrack(0)->GetPhraseCount(), 1);
    EXPECT_NE(renderer->GetSong(), Current());

    const int32_t renderers = hub.CountRenderers();
    EXPECT_TRUE(Send(PMessage(FourCC("PrVP"))));
    Drain();
    EXPECT_FALSE(inspector->PhrasePreviewPlaying());
    // No new preview: the renderer that was asked to finish is the only one of the inspector.
    EXPECT_LE(hub.CountRenderers(), renderers);
    RTSongRenderer* after = hub.FindRenderer(inspector);
    EXPECT_TRUE(after == nullptr || after == renderer);
}

// A track that voices chords for the acoustic guitar itself is heard so in the phrase preview; a track that
// follows the master track's voicing gives a preview that follows it too.
TEST_F(UIPhraseInspectorGeneratorTest, ThePhrasePreviewKeepsTheTracksGuitarVoicing)
{
    for (const bool guitar : {false, true})
    {
        SCOPED_TRACE(guitar);
        OnWindow(
            [&]
            {
                target->track->useMasterVoicing = guitar ? 0 : 1;
                target->track->voicingKind = guitar ? 1 : 0;
            });
        ASSERT_TRUE(Send(PMessage(FourCC("PrVP"))));
        RTSongRenderer* renderer = hub.FindRenderer(inspector);
        ASSERT_NE(renderer, nullptr);
        ASSERT_NE(renderer->GetSong(), nullptr);
        const Track* previewed = renderer->GetSong()->GetTrack(0);
        ASSERT_NE(previewed, nullptr);
        EXPECT_EQ(pitch_resolution::TrackUsesOwnGuitarVoicing(previewed), guitar);
        EXPECT_EQ(previewed->GetType(), Track::kTypeMIDI);
        Send(PMessage(FourCC("PrVP")));
        Drain();
    }
}

// The variation preview plays the composition with the edited notes in the phrase's place, from the cursor's
// offset inside the phrase (or its start when the cursor lies beyond it); at its end the phrase has its own
// notes and history again.
TEST_F(UIPhraseInspectorGeneratorTest, TheVariationPreviewPlaysInPlaceAndRestoresThePhrase)
{
    OnWindow(
        [&]
        {
            target->definition.notes.Clear(1024);
            target->definition.notes.AddEvent(PhraseNoteEvent(0, 128, 50, 100));
        });
    const int32_t history = target->CountHistory();
    for (const auto& [cursor, from] : {std::pair{256, 1024 + 256}, std::pair{4096, 1024}})
    {
        SCOPED_TRACE(cursor);
        OnWindow([&, cursor = cursor] { inspector->SetPreviewCursor(cursor); });
        EXPECT_TRUE(Send(PMessage(FourCC("PrVA"))));
        EXPECT_TRUE(inspector->VariationPreviewPlaying());
        EXPECT_EQ(inspector->VariationPreviewTarget(), target);
        EXPECT_EQ(inspector->VariationPreviewStart(), from);
        EXPECT_EQ(target->definition.notes.CountEvents(), 3);
        RTSongRenderer* renderer = hub.FindRenderer(inspector);
        ASSERT_NE(renderer, nullptr);
        EXPECT_EQ(renderer->GetSong(), Current());

        EXPECT_TRUE(Send(PMessage(FourCC("PrVA"))));
        Drain();
        EXPECT_FALSE(inspector->VariationPreviewPlaying());
        EXPECT_EQ(inspector->VariationPreviewTarget(), nullptr);
        ASSERT_EQ(target->definition.notes.CountEvents(), 1);
        EXPECT_EQ(target->definition.notes.events.ItemAt(0)->note_index,
                  PhraseNoteEvent(0, 128, 50, 100).note_index);
        EXPECT_EQ(target->CountHistory(), history);
    }
}

// Stopped, the variation preview of a composition whose instruments are all MIDI ones plays at once; one with
// an instrument that loads samples is prepared first. A playing transport plays at once either way.
TEST_F(UIPhraseInspectorGeneratorTest, TheVariationPreviewIsPreparedWhenAnInstrumentNeedsIt)
{
    for (const bool sampled : {false, true})
    {
        SCOPED_TRACE(sampled ? "a sound font track" : "MIDI tracks only");
        OnWindow(
            [&]
            {
                target->track->GetInstrument().kind =
                    sampled ? InstrumentKind::kSoundFont : InstrumentKind::kMIDI;
                inspector->SetPreviewCursor(0);
            });
        EXPECT_TRUE(Send(PMessage(FourCC("PrVA"))));
        RTSongRenderer* renderer = hub.FindRenderer(inspector);
        ASSERT_NE(renderer, nullptr);
        EXPECT_EQ(renderer->IsOnSequencerClock(), !sampled);
        EXPECT_TRUE(Send(PMessage(FourCC("PrVA"))));
        Drain();
        EXPECT_FALSE(inspector->VariationPreviewPlaying());
    }
}

// The rhythm preview plays a rhythm editor's phrase under that editor's key, whatever the transport does; the
// same command stops it.
TEST_F(UIPhraseInspectorGeneratorTest, TheRhythmPreviewTogglesUnderItsEditorsKey)
{
    PMessage preview(FourCC("prRh"));
    preview.AddPointer("reditor", element.get());
    EXPECT_TRUE(Send(preview));
    EXPECT_TRUE(inspector->RhythmPreviewPlaying());
    RTSongRenderer* renderer = hub.FindRenderer(element.get());
    ASSERT_NE(renderer, nullptr);
    ASSERT_EQ(renderer->GetSong()->GetTrackCount(), 1);
    EXPECT_TRUE(renderer->IsPlaying());
    EXPECT_TRUE(Send(preview));
    Drain();
    EXPECT_FALSE(inspector->RhythmPreviewPlaying());
    // Without its editor the message is not the inspector's.
    EXPECT_FALSE(Send(PMessage(FourCC("prRh"))));
}

// 'add!' puts the browser's phrase at the cursor into the selected track and reports its end; 'AdX!' at its
// drop point, reporting its start, and puts it on the clipboard; 'Morp' fills a gap between two phrases and
// only a gap.
TEST_F(UIPhraseInspectorGeneratorTest, AddingFromTheBrowserAndBridgingAGap)
{
    PhraseDB library(nullptr);
    OnWindow(
        [&]
        {
            inspector->SetBrowserPhraseSource(
                []
                {
                    auto def = std::make_unique<PhraseDef>();
                    def->name = "Riff";
                    return def;
                });
            Current()->GetTrack(0)->DeselectAllPhrases();
        });
    EXPECT_FALSE(Send(PMessage(FourCC("add!"))));
    EXPECT_TRUE(Shows("Please select a track first."));
    OnWindow(
        [&]
        {
            Current()->GetTrack(0)->selected = 1;
            editor->GetTransportModel().SetCursor(2048);
        });
    Send(PMessage(FourCC("add!")));
    Track* track = Current()->GetTrack(0);
    ASSERT_EQ(track->GetPhraseCount(), 2);
    EXPECT_EQ(track->GetPhrase(1)->start, 2048);
    // One bar of the composition's 4/4 for a phrase without length.
    EXPECT_EQ(track->GetPhrase(1)->GetLength(), 1024);
    EXPECT_EQ(LastLabel(), "Phrase 'Riff' added at 12.00");
    EXPECT_EQ(editor->GetTransportModel().Cursor(), 3072);

    PMessage drop(FourCC("AdX!"));
    drop.AddInt32("insert_pos", 3584);
    drop.AddPointer("insert_track", track);
    EXPECT_TRUE(Send(drop));
    EXPECT_EQ(LastLabel(), "Phrase 'Riff' added at 14.00");
    ASSERT_EQ(track->GetPhraseCount(), 3);
    EXPECT_EQ(inspector->Clipboard().Count(), 2);

    // The phrases at 1024 and 2048 touch: no gap, nothing bridged.
    OnWindow(
        [&]
        {
            track->DeselectAllPhrases();
            track->GetPhrase(0)->selected = 1;
            track->GetPhrase(1)->selected = 1;
        });
    Send(PMessage(FourCC("Morp")));
    EXPECT_EQ(track->GetPhraseCount(), 3);
    // Between 2048 + 1024 and 3584 lies a gap of 512.
    OnWindow(
        [&]
        {
            track->DeselectAllPhrases();
            track->GetPhrase(1)->selected = 1;
            track->GetPhrase(2)->selected = 1;
        });
    Send(PMessage(FourCC("Morp")));
    ASSERT_EQ(track->GetPhraseCount(), 4);
    EXPECT_EQ(track->GetPhrase(2)->start, 3072);
    EXPECT_EQ(track->GetPhrase(2)->GetLength(), 512);
    EXPECT_EQ(std::string(track->GetPhrase(2)->definition.name.String()), "Vidude Zazavev");
    EXPECT_EQ(LastLabel(), "Vidude Zazavev inserted");
}

// A double click on a track locked in the composite track, or on a composite lane while such a track is the
// selected one, adds nothing and says why; the lock holds only while the composite track is shown.
TEST_F(UIPhraseInspectorGeneratorTest, ATrackLockedAgainstEditingTakesNoPhraseByDoubleClick)
{
    Track* track = Current()->GetTrack(0);
    OnWindow(
        [&]
        {
            inspector->SetBrowserPhraseSource(
                []
                {
                    auto def = std::make_unique<PhraseDef>();
                    def->name = "Riff";
                    def->length = 1024;
                    return def;
                });
            track->compositeMode = 1;
            Current()->showCompositeTrack = 1;
            track->selected = 1;
        });
    const int32_t before = track->GetPhraseCount();
    const std::string label = LastLabel();
    PMessage onTrack(FourCC("AdX!"));
    onTrack.AddInt32("insert_pos", 4096);
    onTrack.AddPointer("insert_track", track);
    PMessage onComposite(FourCC("AdX!"));
    onComposite.AddInt32("insert_pos", 4096);
    for (PMessage* click : {&onTrack, &onComposite})
    {
        EXPECT_TRUE(Send(*click));
        EXPECT_TRUE(Shows("Editing is disabled for selected track.\nPlease select another track to edit."));
        EXPECT_EQ(track->GetPhraseCount(), before);
        EXPECT_EQ(LastLabel(), label);
    }

    OnWindow([&] { Current()->showCompositeTrack = 0; });
    EXPECT_TRUE(Send(onTrack));
    ASSERT_EQ(track->GetPhraseCount(), before + 1);
    EXPECT_EQ(LastLabel(), "Phrase 'Riff' added at 16.00");
}

// A phrase added by a double click sounds at the row clicked (its highest note brought there) unless the
// preference keeps added phrases as they are, or it is a drum part; with no row it is left alone.
TEST_F(UIPhraseInspectorGeneratorTest, APhraseAddedByDoubleClickTakesThePitchOfTheRowClicked)
{
    struct row
    {
        const char* what;
        int32_t keepPitch;
        int32_t note;
        const char* generator; // null: a plain phrase
        bool transposed;
    };
    const row rows[] = {
        {"the preference keeps it", 1, 79, nullptr, false},
        {"brought to the row", 0, 79, nullptr, true},
        {"no row", 0, 0, nullptr, false},
        {"a drum part keeps its pitches", 0, 79, "Percussion Generator", false},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.what);
        OnWindow(
            [&]
            {
                editor->Options().resetTranspose = r.keepPitch;
                inspector->SetBrowserPhraseSource(
                    [&r]
                    {
                        auto def = std::make_unique<PhraseDef>();
                        def->name = "Riff";
                        def->length = 1024;
                        def->notes.Clear(1024);
                        for (const int pitch : {60, 64, 67})
                        {
                            PhraseNoteEvent note(0, 256, pitch, 100);
                            note.flags = PhraseNoteEvent::kAbsolute;
                            note.note_fixed = static_cast<int16_t>(pitch);
                            def->notes.AddEvent(note);
                        }
                        if (r.generator != nullptr)
                        {
                            def->note_generator = std::make_unique<PhraseController>();
                            def->note_generator->name = r.generator;
                        }
                        return def;
                    });
            });
        // Each row's phrase in the free bar after the placed one, taken out again before the next row.
        const int32_t at = 2048;
        Track* track = Current()->GetTrack(0);
        OnWindow([&] { track->DeletePhrasesInRange(at, at + 1024, true); });
        PMessage click(FourCC("AdX!"));
        click.AddInt32("insert_pos", at);
        click.AddInt32("insert_note", r.note);
        click.AddPointer("insert_track", track);
        EXPECT_TRUE(Send(click));
        PhraseInstance* added = nullptr;
        for (PhraseInstance* phrase : track->phrases)
            if (phrase->start == at) added = phrase;
        ASSERT_NE(added, nullptr);
        if (!r.transposed)
        {
            EXPECT_EQ(added->transpose_amount, 0);
            continue;
        }
        EXPECT_NE(added->transpose_amount, 0);
        int highest = 0;
        for (int i = 0; i < added->rendered_notes.CountEvents(); ++i)
            highest = std::max<int>(highest, added->rendered_notes.EventAt(i).note_rendered);
        EXPECT_NEAR(highest, r.note, 2) << "the highest note sounds at the row";
    }
}

// A container put on a drum track by a double click starts with the basic beat a dropped one gets, and a
// Chord Generator's Rhythm Lab accents the beats of the signature where it lands.
TEST_F(UIPhraseInspectorGeneratorTest, APhraseAddedByDoubleClickIsSetUpForItsTrackAndSignature)
{
    Track* drums = nullptr;
    OnWindow(
        [&]
        {
            drums = new Track(Track::kTypePercussion, 0, nullptr, Current(), false);
            Current()->AddTrack(drums);
            Current()->rootFragment->signature = TimeSignature{3, 4};
            Current()->SetStructureChanged(true);
            Current()->UpdateStructure();
            inspector->SetBrowserPhraseSource(
                []
                {
                    auto def = std::make_unique<PhraseDef>();
                    def->name = "Phrase Container";
                    def->length = 1024;
                    def->note_generator = std::make_unique<PhraseController>();
                    for (int i = 0; i < 2; ++i)
                    {
                        PhraseDef member;
                        member.name = "Sample";
                        member.notes.Clear(1024);
                        member.notes.AddEvent(PhraseNoteEvent(0, 256, 60, 100));
                        def->note_generator->phrase_defs.push_back(
                            std::make_unique<PhraseDefCompanion>(member));
                    }
                    return def;
                });
        });
    PMessage onDrums(FourCC("AdX!"));
    onDrums.AddInt32("insert_pos", 0);
    onDrums.AddPointer("insert_track", drums);
    EXPECT_TRUE(Send(onDrums));
    ASSERT_EQ(drums->GetPhraseCount(), 1);
    const PhraseController* container = drums->GetPhrase(0)->definition.note_generator.get();
    ASSERT_NE(container, nullptr);
    ASSERT_EQ(container->phrase_defs.size(), 2u);
    const auto* first = dynamic_cast<const PhraseDefCompanion*>(container->phrase_defs[0].get());
    const auto* second = dynamic_cast<const PhraseDefCompanion*>(container->phrase_defs[1].get());
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(std::string(first->def.name.String()), "BeatGM_Basic1");
    EXPECT_EQ(first->def.notes.CountEvents(), 13);
    EXPECT_EQ(std::string(second->def.name.String()), "BeatGM_Basic3");
    EXPECT_EQ(second->def.notes.CountEvents(), 12);

    OnWindow(
        [&]
        {
            inspector->SetBrowserPhraseSource(
                []
                {
                    auto def = std::make_unique<PhraseDef>();
                    def->name = "Chord Generator";
                    def->length = 768;
                    def->rhythm_generator = std::make_unique<PhraseController>();
                    SetupRhythmLab(def->rhythm_generator.get());
                    return def;
                });
        });
    Track* track = Current()->GetTrack(0);
    PMessage onTrack(FourCC("AdX!"));
    onTrack.AddInt32("insert_pos", 3072);
    onTrack.AddPointer("insert_track", track);
    EXPECT_TRUE(Send(onTrack));
    PhraseInstance* chords = nullptr;
    for (PhraseInstance* phrase : track->phrases)
        if (phrase->start == 3072) chords = phrase;
    ASSERT_NE(chords, nullptr);
    ASSERT_NE(chords->definition.rhythm_generator, nullptr);
    const auto* model =
        dynamic_cast<const SuperRhythm*>(chords->definition.rhythm_generator->accent_model.get());
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->presets[0], nullptr);
    EXPECT_EQ(model->custom_patterns[0].length, 768);
    // Three beats and their off-beats, one hit drawn per beat.
    EXPECT_EQ(model->custom_patterns[0].CountEvents(), 6);
    EXPECT_EQ(model->note_count, 3);
}

namespace
{
int32_t gFittedLength = -1;
int32_t gFittedCount = -1;
void RecordRhythmFit(PhraseController*, int32_t length, int32_t count)
{
    gFittedLength = length;
    gFittedCount = count;
}
} // namespace

// Choosing a rhythm generator keeps the rhythm's length settings and fits the new generator to as many hits
// as the phrase has onsets; "Manual Editing" takes the notes as the rhythm, cut to the length that was set.
TEST_F(UIPhraseInspectorGeneratorTest, ChoosingARhythmGeneratorFitsItToTheOnsets)
{
    PhraseDB library(nullptr);
    const rhythm_fitter::Fitter installed = rhythm_fitter::Installed();
    rhythm_fitter::Install(&RecordRhythmFit);
    OnWindow(
        [&]
        {
            edited.rendered_notes = edited.definition.notes;
            edited.definition.rhythm_generator->rhythm_length = 512;
        });
    PMessage choose(FourCC("rhyt"));
    choose.AddString("selected_name", "Follow Track");
    EXPECT_TRUE(Send(choose));
    rhythm_fitter::Install(installed);
    ASSERT_NE(edited.definition.rhythm_generator, nullptr);
    EXPECT_EQ(std::string(edited.definition.rhythm_generator->name.String()), "Follow Track");
    EXPECT_EQ(edited.definition.rhythm_generator->rhythm_length, 512);
    EXPECT_EQ(gFittedLength, 1000);
    EXPECT_EQ(gFittedCount, 3);

    PMessage manual(FourCC("rhyt"));
    manual.AddString("selected_name", "Manual Editing");
    EXPECT_TRUE(Send(manual));
    EXPECT_EQ(std::string(edited.definition.rhythm_generator->name.String()), "Manual Editing");
    ASSERT_NE(edited.definition.rhythm_generator->note_list, nullptr);
    EXPECT_EQ(edited.definition.rhythm_generator->note_list->CountEvents(), 2);
    EXPECT_EQ(edited.definition.rhythm_generator->rhythm_length, 512);

    // An empty name changes nothing.
    PMessage empty(FourCC("rhyt"));
    empty.AddString("selected_name", "");
    EXPECT_TRUE(Send(empty));
    EXPECT_EQ(std::string(edited.definition.rhythm_generator->name.String()), "Manual Editing");
}

// With the panel open and an edit not applied, a new selection asks first; Yes applies the edit to the phrase
// the inspector showed.
TEST_F(UIPhraseInspectorGeneratorTest, ANewSelectionAsksToApplyAPendingEdit)
{
    editor->Preferences().ask_to_apply_changes_to_phrase = 1;
    OnWindow(
        [&]
        {
            PMessage open(FourCC("open"));
            open.AddPointer("phrase", target);
            open.AddPointer("window", window);
            open.AddPoint("pos", PPoint(10, 10));
            inspector->MessageReceived(&open);
            inspector->RegenerateEditedPhrase(element.get(), false, false);
        });
    ASSERT_TRUE(inspector->displayer.IsOpen());
    ASSERT_EQ(inspector->CurrentPhrase(), target);
    ASSERT_EQ(inspector->PendingEditTarget(), target);
    const auto asked =
        OnWindowAnswering({0},
                          [&]
                          {
                              static_cast<Context*>(inspector)->Broadcast("PhraseSelectionChanged", nullptr,
                                                                          nullptr, 0, nullptr, true);
                          });
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, "Apply Changes?");
    EXPECT_EQ(asked[0].text, "The edited phrase will be discarded. Apply changes?");
    EXPECT_EQ(target->GetLength(), 1000);
    EXPECT_EQ(target->definition.notes.CountEvents(), edited.definition.notes.CountEvents());
    EXPECT_EQ(inspector->PendingEditTarget(), nullptr);
}

namespace
{
// Stands in for the Phrase Editor page, which the inspectors reach by its context's name.
class GeneratorEditPageStandIn : public Context
{
public:
    explicit GeneratorEditPageStandIn(Context* parent) : Context(parent, "phraseeditor") {}
    bool MessageReceived(PMessage* message) override
    {
        if (message->what != FourCC("EdRe")) return Context::MessageReceived(message);
        ++opened;
        message->FindPointer("phrase", &phrase);
        message->FindPointer("source", &source);
        return true;
    }
    int opened = 0;
    void* phrase = nullptr;
    void* source = nullptr;
};
} // namespace

// "Edit" opens the copy the Generator tab edits in the page, with the inspected phrase (here the song's
// selection) as the phrase Apply writes back to; without a copy nothing opens.
TEST_F(UIPhraseInspectorGeneratorTest, EditOpensTheEditedCopyInThePhraseEditorPage)
{
    GeneratorEditPageStandIn* page = nullptr;
    OnWindow([&] { page = new GeneratorEditPageStandIn(editor->GetBusContext()); });
    EXPECT_TRUE(Send(PMessage(FourCC("EdiM"))));
    EXPECT_EQ(page->opened, 1);
    EXPECT_EQ(page->phrase, &edited);
    EXPECT_EQ(page->source, target);

    OnWindow([&] { inspector->SetGeneratorEditElement(nullptr); });
    EXPECT_TRUE(Send(PMessage(FourCC("EdiM"))));
    EXPECT_EQ(page->opened, 1);
    OnWindow([&] { page->Release(); });
}
