// The edited copy of a generated phrase that the Generator and Rhythm pages show: its parameters, its
// regeneration in the musical context of the inspected phrase, and applying it to phrases of the composition.
#include "editor/inspectors/phrase/RhythmTakeover.h"
#include "editor/inspectors/phrase/UIPhraseInspector.h"

#include "editor/TESKEditor.h"
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "framework/Context.h"
#include "framework/FourCC.h"
#include "framework/PMessage.h"
#include "generate/generators/GeneratorRegistry.h"
#include "generate/generators/MarkovGenerators.h"
#include "generate/generators/MarkovState.h"
#include "generate/generators/MelodyEditorSettings.h"
#include "generate/generators/MelodyTakeOver.h"
#include "generate/generators/PhraseDB.h"
#include "generate/generators/UtilityControllers.h"
#include "model/controller/MelodyRegeneratorHook.h"
#include "model/controller/PhraseController.h"
#include "model/controller/PhraseParameter.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteListCleanup.h"
#include "model/phrase/PitchResolution.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "theory/Scale.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIList.h"
#include "ui/toolkit/UIListItem.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

namespace
{
// The generators that follow every chord under a phrase; the others see only the chord at its start.
bool FollowsEveryChord(const PhraseInstance& phrase)
{
    const PhraseController* generator = phrase.definition.note_generator.get();
    if (generator == nullptr || !phrase.definition.IsGenerated()) return false;
    // The generators are recognised by name, so a renamed one would drop to the single-chord
    // treatment in RegenerateEditedPhrase until this list is changed too.
    const char* name = generator->name.String();
    return std::strcmp(name, "Melody Generator") == 0 || std::strcmp(name, "Melody Generator v2") == 0 ||
           std::strcmp(name, "Random Melody Generator") == 0;
}

PhraseParameter* ParameterOf(PhraseController* controller, PMessage& message)
{
    if (controller == nullptr) return nullptr;
    // The control sends its parameter's index as "cont". A missing, negative or too large index
    // gives null, which the callers take as no value to change; they regenerate all the same. The
    // pointer goes into the parameters vector and is good until that vector changes.
    const int32_t index = message.GetInt32("cont", -1);
    if (index < 0 || index >= static_cast<int32_t>(controller->parameters.size())) return nullptr;
    return &controller->parameters[static_cast<size_t>(index)];
}

// The element's window, locked for the edit when it has one.
class EditedPhraseWindowLock
{
public:
    explicit EditedPhraseWindowLock(PhraseEditorElement2* element)
        : fWindow(element != nullptr ? dynamic_cast<UIWindowBase*>(element->Window()) : nullptr)
    {
        // A refused lock is remembered, so that the destructor does not release a lock this object
        // never got. The edit goes on without it.
        fLocked = fWindow != nullptr && fWindow->LockWindow();
    }
    ~EditedPhraseWindowLock()
    {
        if (fLocked) fWindow->UnlockWindow();
    }
    // A copy would unlock the same window a second time.
    EditedPhraseWindowLock(const EditedPhraseWindowLock&) = delete;
    EditedPhraseWindowLock& operator=(const EditedPhraseWindowLock&) = delete;

private:
    UIWindowBase* fWindow = nullptr;
    bool fLocked = false;
};
} // namespace

PhraseInstance* UIPhraseInspector::EditedPhrase() const
{
    // The copy is the first phrase of the generator's editor element. Callers must expect null,
    // both before the element is set and while it is empty.
    if (fGeneratorEdit == nullptr || fGeneratorEdit->instances.CountItems() == 0) return nullptr;
    return fGeneratorEdit->instances.ItemAt(0);
}

PhraseInstance* UIPhraseInspector::RegenerationTarget() const
{
    // An idea is regenerated for itself, whatever the editor has selected. Otherwise a single
    // selected phrase wins over the inspected one; with three selected the inspected phrase is
    // taken, and the first of the three only if none is inspected.
    if (fIdeaVariant) return fCurrentPhrase;
    const std::vector<PhraseInstance*> selection = EditorSelection();
    if (selection.size() == 1) return selection.front();
    if (fCurrentPhrase != nullptr) return fCurrentPhrase;
    return selection.empty() ? nullptr : selection.front();
}

// Runs the copy's generators as if it stood at the target phrase's place, then moves it back to
// tick 0 for display. The two flags say which generators are prepared for a new run first; with
// both false they go on from their present state. Depending on fAutoApply the result is then
// written to the composition.
void UIPhraseInspector::RegenerateEditedPhrase(PhraseEditorElement2* element, bool rhythmChanged,
                                               bool shapeChanged)
{
    if (element == nullptr || element->instances.CountItems() == 0) return;
    EditedPhraseWindowLock lock(element);
    PhraseInstance* edited = element->instances.ItemAt(0);
    PhraseDef& def = edited->definition;
    if (rhythmChanged || shapeChanged)
    {
        def.flags |= PhraseDef::kRegenerate;
        if (shapeChanged && def.note_generator != nullptr) def.note_generator->PrepareForRun();
        // The rhythm generator is prepared only if the phrase uses it, which the kRhythmGenerated
        // flag tells; having one is not enough.
        if (rhythmChanged && (def.flags & PhraseDef::kRhythmGenerated) != 0 &&
            def.rhythm_generator != nullptr)
            def.rhythm_generator->PrepareForRun();
        if (shapeChanged) RegenerateMotiveGeneratorMelody(def.note_generator.get(), def.length);
    }
    PhraseInstance* target = RegenerationTarget();
    // Without a target there is no musical context, so the copy keeps its present notes.
    if (target == nullptr) return;
    Track* track = target->track;
    Song* song = track != nullptr ? track->GetSong() : nullptr;
    if (track != nullptr && song != nullptr)
    {
        // The last tick of the song, at least 0 for an empty one, since std::clamp needs an upper
        // bound that is not below the lower.
        const int32_t songEnd = std::max(0, song->GetRootFragment()->length - 1);
        // The target's last tick, held inside the song: a phrase at 1024 with length 1024 ends on
        // 2047, but in a song of 1536 ticks the fragment is looked up at 1535.
        const int32_t last = std::clamp(target->start + target->GetLength() - 1, 0, songEnd);
        track->PrepareRenderContext(SongFragment::FindFragmentAt(last, song->GetRootFragment(), -1), target);
    }
    edited->SetPosition(target->start);
    if (track != nullptr && !FollowsEveryChord(*edited))
    {
        // A copy of the chord in force at the start is all the generator sees.
        TObjectList<BasicChord*>& chords = track->renderContext.chords;
        BasicChord* kept = nullptr;
        for (int32_t i = 0; i < chords.CountItems() && kept == nullptr; ++i)
        {
            const BasicChord* chord = chords.ItemAt(i);
            // A chord covers its start but not its end: of two chords of 1024 ticks each, a phrase
            // at 1024 gets the second.
            if (chord != nullptr && chord->start <= target->start &&
                target->start < chord->start + chord->length)
                kept = new BasicChord(*chord);
        }
        // A phrase that starts in a gap gets the first chord of the context. If the context holds
        // no chord, the list is left alone.
        if (kept == nullptr && chords.CountItems() > 0 && chords.ItemAt(0) != nullptr)
            kept = new BasicChord(*chords.ItemAt(0));
        if (kept != nullptr)
        {
            // The chord was copied before this point because emptying the list may take the
            // originals with it. The render context now holds this single chord until it is
            // prepared again.
            chords.MakeEmpty();
            chords.AddItem(kept);
        }
    }
    def.flags |= PhraseDef::kRegenerate;
    edited->SetPosition(fCurrentPhrase != nullptr ? fCurrentPhrase->start : target->start);
    // Without a track the generator runs with no context at all.
    edited->Regenerate(track != nullptr ? &track->renderContext : nullptr);
    // The generator's page shows the copy from tick 0; its place in the song mattered only for the
    // run.
    edited->SetPosition(0);
    if (track != nullptr)
    {
        BasicChord chord;
        Scale scale;
        // Chord and scale are looked up at the target's start and not at the copy's, which now
        // lies at 0 and would give the harmony of the song's beginning.
        SongFragment* line = song != nullptr
                                 ? SongFragment::FindFragmentAt(target->start, song->GetRootFragment(), 2)
                                 : nullptr;
        track->GetChordAndScale(chord, scale, line, target);
        edited->CalculateNotePitches(0, edited->GetLength(), &chord, &scale, true, true, false);
    }
    if (fVariationPreviewTarget != nullptr)
    {
        // While a variation is previewed, its phrase in the song takes over the new notes, and the
        // song is invalidated so that the change is played and drawn.
        fVariationPreviewTarget->definition.notes = def.notes;
        fVariationPreviewTarget->edit_notes = edited->edit_notes;
        if (song != nullptr) song->InvalidateTracks(0, 0x7fffff, true);
    }
    else if (edited->track != nullptr)
    {
        edited->track->MarkDirty(0, 0x7fffff, true);
        edited->track->Update();
    }
    element->ComputeNoteRange();
    const int32_t length = edited->GetLength();
    // The visible range is rounded up to whole steps of 256 ticks: a length of 1000 shows 1024,
    // and a length of 1024 stays at 1024.
    element->SetTickRange(edited->start, edited->start + (length + 255) / 256 * 256);
    element->Invalidate();
    fPendingEditTarget = target;
    RefreshRhythmPreviews();
    // Applying waits while a slider is dragged. Otherwise each step of the drag would write to the
    // phrase and push its history.
    if (fAutoApply && !fSliderDragging) ApplyGeneratorToPhrase(nullptr, true);
    // The flag holds for one regeneration, so the sender of each drag step has to set it again
    // beforehand.
    fSliderDragging = false;
}

// Writes the edited copy into a phrase of the composition: the first selected one with
// toSelection, otherwise the inspected one, and for an idea the inspected one in either case. It
// returns without a change when there is no target, no copy, or the song refuses its lock.
void UIPhraseInspector::ApplyGeneratorToPhrase(PMessage*, bool toSelection)
{
    PhraseInstance* target = nullptr;
    if (toSelection && !fIdeaVariant)
    {
        const std::vector<PhraseInstance*> selection = EditorSelection();
        target = selection.empty() ? nullptr : selection.front();
    }
    else
        target = fCurrentPhrase;
    // The song is needed to check that the target is still part of it before anything is written;
    // an idea phrase may be written without a song.
    Song* song = CurrentSong();
    if (target == nullptr) return;
    if (fIdeaVariant)
    {
        // The idea phrases belong to no track's list of phrases: only the idea lists know them.
        if (!IsIdeaPhrase(target)) return;
    }
    else if (song == nullptr || !song->ContainsPhrase(target))
        return;
    PhraseInstance* edited = EditedPhrase();
    if (edited == nullptr) return;
    // The composition's phrase is written under the song's lock: the render worker reads it under the same.
    // A song that refuses the lock is on its way out and takes nothing.
    if (song != nullptr && !song->trackLock.Lock()) return;
    // Unlocks on leaving the method, which covers the early return for ideas. The normal path
    // unlocks by hand and clears the pointer, so that the destructor does not unlock twice.
    struct song_lock_release
    {
        Song* song;
        ~song_lock_release()
        {
            if (song != nullptr) song->trackLock.Unlock();
        }
    } release{song};
    // The first time, the state before the change is pushed as well, so the phrase's history
    // starts with what it held before the generator. Later applications push just their result.
    if (!fIdeaVariant && target->CountHistory() == 0) target->PushHistory();
    PhraseDef& to = target->definition;
    const PhraseDef& from = edited->definition;
    to.notes = from.notes;
    target->rendered_notes.length = from.length;
    // A ghost's length is that of the phrase it is linked to. Phrase, definition and edit notes
    // all take this one value and must stay equal.
    const int32_t length = edited->IsGhost() ? edited->GetLinkedLength() : edited->GetLength();
    target->length = length;
    to.length = length;
    target->edit_notes.length = length;
    target->display_length = 0;
    to.groove = from.groove;
    // Phrase and copy each own their controllers, so they are duplicated; sharing one would let
    // later edits of the copy reach the composition. A phrase without a note generator takes the
    // notes but stays without one.
    if (to.note_generator != nullptr && from.note_generator != nullptr)
        to.note_generator = std::make_unique<PhraseController>(*from.note_generator);
    // Unlike the note generator, the rhythm is also given to a phrase that had none, provided the
    // copy's flag says its rhythm is generated.
    if ((from.flags & PhraseDef::kRhythmGenerated) != 0 && from.rhythm_generator != nullptr)
        to.rhythm_generator = std::make_unique<PhraseController>(*from.rhythm_generator);
    // A phrase whose note generator is called "Dummy" is named after its rhythm, or "Rhythm" if it
    // has none.
    if (to.note_generator != nullptr && std::strcmp(to.note_generator->name.String(), "Dummy") == 0)
        to.name = to.rhythm_generator != nullptr ? to.rhythm_generator->name : PString("Rhythm");
    // An idea gets no history, rendering or undo step here; the guard releases the lock.
    if (fIdeaVariant) return;
    target->PushHistory();
    Mark(target);
    if (song != nullptr) song->RenderPhrases();
    // The lock is given back once the phrases are rendered, so recording the undo step and posting
    // the track contents happen without holding it.
    if (release.song != nullptr) release.song->trackLock.Unlock();
    release.song = nullptr;
    // PreviewNotesEdited sets the kind just for the duration of its call. Other applications are
    // recorded as a copied generator, with the start divided by 256: tick 640 reads "@2.50".
    if (fNoteEditKind >= 0)
        RecordNoteEditStep(fNoteEditKind);
    else
        Do("Generator copied to phrase @%.2f", static_cast<double>(target->start) / 256.0);
    if (toSelection) PostTrackContents(false);
}

// Takes over notes edited by hand in the preview. Nothing is regenerated, since that would
// overwrite them. Without auto-apply the target is merely remembered as pending.
void UIPhraseInspector::PreviewNotesEdited(int kind)
{
    if (EditedPhrase() == nullptr) return;
    PhraseInstance* target = RegenerationTarget();
    if (target == nullptr) return;
    fPendingEditTarget = target;
    if (!fAutoApply) return;
    // A negative kind is raised to 0 so that the step is still recorded as a note edit; -1 is the
    // mark for no note edit and has to be restored after the call.
    fNoteEditKind = std::max(kind, 0);
    ApplyGeneratorToPhrase(nullptr, true);
    fNoteEditKind = -1;
}

// Carries out the commands of the Generator and Rhythm pages, mostly in the same order: change a
// parameter of the copy, regenerate the copy, record an undo step. False passes the message on, as
// for an unknown code or when a parameter command arrives without an edited copy.
bool UIPhraseInspector::GeneratorCommand(uint32_t code, PMessage* message)
{
    PhraseInstance* edited = EditedPhrase();
    PhraseController* generator = edited != nullptr ? edited->definition.note_generator.get() : nullptr;
    PhraseController* rhythm = edited != nullptr ? edited->definition.rhythm_generator.get() : nullptr;
    // 0 is a step within a drag and 2 the release. A message without the field counts as a step,
    // so it leaves no undo entry in the slider commands.
    const int32_t event = message->GetInt32("event", 0);
    // A drag's press and release leave one undo entry that the later steps merge into; the steps write none.
    const auto undo = [&](const char* text, bool starred)
    {
        if (fIdeaVariant) return;
        if (starred && event == 0) return;
        Do(starred ? "*%s" : "%s", text);
    };
    switch (code)
    {
    case FourCC("ge!!"):
    case FourCC("ge2!"):
    case FourCC("ge3!"):
    case FourCC("geR!"):
    case FourCC("Ge!!"):
    case FourCC("Ge2!"):
    case FourCC("Ge3!"):
    {
        if (edited == nullptr) return false;
        // Codes with a capital G address the rhythm generator, those with a small g the note
        // generator.
        const bool ofRhythm = code == FourCC("Ge!!") || code == FourCC("Ge2!") || code == FourCC("Ge3!");
        // The plain sliders take nothing on release.
        if ((code == FourCC("ge!!") || code == FourCC("Ge!!")) && event == 2) return true;
        PhraseParameter* parameter = ParameterOf(ofRhythm ? rhythm : generator, *message);
        bool rhythmFlag = false;
        if (parameter != nullptr)
        {
            if (code == FourCC("ge3!") || code == FourCC("Ge3!"))
            {
                // The present value is the default, so a field missing from the message leaves its
                // part of the parameter as it was.
                parameter->value = message->GetFloat("value1", parameter->value);
                parameter->value2 = message->GetFloat("value2", parameter->value2);
                parameter->value3 = message->GetFloat("value3", parameter->value3);
            }
            else
            {
                parameter->value = message->GetFloat("value", parameter->value);
                if (code == FourCC("geR!"))
                    parameter->value2 = message->GetFloat("valuemax", parameter->value2);
            }
            // Of the sliders just this one can have the rhythm generator prepared for a new run,
            // and only where the parameter carries the flag.
            rhythmFlag = code == FourCC("Ge!!") && (parameter->flags & 0x4000000) != 0;
        }
        // Must be set before regenerating, because RegenerateEditedPhrase reads it to hold back
        // auto-apply and then clears it.
        fSliderDragging = event == 0;
        RegenerateEditedPhrase(fGeneratorEdit, rhythmFlag, false);
        undo(ofRhythm ? "Rhythm generator parameter changed" : "Phrase generator parameter changed", true);
        return true;
    }
    case FourCC("geC!"):
    case FourCC("geM!"):
    case FourCC("geMM"):
    case FourCC("gUM!"):
    case FourCC("gUMM"):
    case FourCC("GeC!"):
    case FourCC("GeM!"):
    case FourCC("GeMM"):
    case FourCC("GUM!"):
    case FourCC("GUMM"):
    case FourCC("GeT!"):
    {
        if (edited == nullptr) return false;
        // FourCC puts the first character into the top byte, so one comparison separates the
        // rhythm's codes from the note generator's.
        const bool ofRhythm = (code >> 24) == 'G';
        PhraseController* controller = ofRhythm ? rhythm : generator;
        // The track choice sends no index: it belongs to the rhythm generator's first parameter,
        // the same one ChooseRhythmGenerator fills for "Follow Track".
        PhraseParameter* parameter =
            code == FourCC("GeT!")
                ? (controller != nullptr && !controller->parameters.empty() ? &controller->parameters.front()
                                                                            : nullptr)
                : ParameterOf(controller, *message);
        if (parameter != nullptr)
        {
            // C switches between 0 and 1, and M stores "val". MM flips the bits given in "val": a
            // value of 5 with "val" 4 becomes 1, and 5 again the next time. The codes with U store
            // the whole number "value".
            if (code == FourCC("geC!") || code == FourCC("GeC!"))
                parameter->value = parameter->value != 0.0f ? 0.0f : 1.0f;
            else if (code == FourCC("geM!") || code == FourCC("GeM!"))
                parameter->value = message->GetFloat("val", parameter->value);
            else if (code == FourCC("geMM") || code == FourCC("GeMM"))
                parameter->value = static_cast<float>(static_cast<int32_t>(parameter->value) ^
                                                      static_cast<int32_t>(message->GetFloat("val", 0.0f)));
            else if (code == FourCC("GeT!"))
                parameter->int_value = message->GetInt32("trackid", parameter->int_value);
            else
                parameter->value = static_cast<float>(message->GetInt32("value", 0));
        }
        // Another source track has the rhythm generator prepared again; the other commands here
        // leave it in its present state.
        RegenerateEditedPhrase(fGeneratorEdit, code == FourCC("GeT!"), false);
        undo(ofRhythm ? "Rhythm generator parameter changed" : "Phrase generator parameter changed", false);
        return true;
    }
    case FourCC("Rnd!"):
    {
        // The shortcut presses the page's own randomize button, where the generator has one.
        UIElement* page = GeneratorPage();
        if (fCurrentPhrase == nullptr || page == nullptr) return true;
        if (auto* button = dynamic_cast<UIButton*>(page->FindChild(kRandomizeParametersName)))
            button->Invoke(1);
        return true;
    }
    case FourCC("RndV"):
    {
        // The shortcut presses the dice of the variation row selected on the Variations page.
        UIListItem* row = fVariationList != nullptr ? fVariationList->SelectedItem(0) : nullptr;
        if (fCurrentPhrase == nullptr || row == nullptr) return true;
        if (auto* button = dynamic_cast<UIButton*>(row->FindChild("RANDOMIZEVARIATION"))) button->Invoke(1);
        return true;
    }
    case FourCC("EdiM"):
    {
        if (edited == nullptr) return true;
        // The page is reached by its context's name: the inspectors are built without it.
        ContextRef page = Context::FindByName("phraseeditor");
        if (page.Get() == nullptr) return true;
        PMessage open(FourCC("EdRe"));
        open.AddPointer("phrase", edited);
        open.AddPointer("source", TargetPhrase());
        // The page receives the message within this call, so the message may live on the stack. It
        // gets the copy itself as "phrase", not a duplicate.
        page.Get()->MessageReceived(&open);
        return true;
    }
    case FourCC("ReGP"):
    case FourCC("ReRh"):
    case FourCC("ReSh"):
    case FourCC("rego"):
    case FourCC("regM"):
    case FourCC("regn"):
    {
        if (fGeneratorEdit == nullptr) return false;
        if (code == FourCC("regn") && message->GetInt32("panel", 0) != 0)
        {
            // A panel's edit: the copy as the panel left it, the same seeds, and the pages shown anew.
            RegenerateEditedPhrase(fGeneratorEdit, false, false);
            if (message->GetInt32("panel", 0) == 2) RebuildGeneratorPages();
            return true;
        }
        fPanelUpdate = code != FourCC("regM") && code != FourCC("regn");
        // An edited rhythm's drag: its runs are not applied by auto-apply until the value is set.
        if (code == FourCC("regM")) fSliderDragging = message->GetBool("dragging");
        if (code == FourCC("regn")) fPanelKeep = false;
        // ReGP prepares both generators, ReRh the rhythm and ReSh the shape; the remaining codes
        // regenerate without preparing either.
        const bool rhythmToo = code == FourCC("ReGP") || code == FourCC("ReRh");
        const bool shape = code == FourCC("ReGP") || code == FourCC("ReSh");
        RegenerateEditedPhrase(fGeneratorEdit, rhythmToo, shape);
        // An edited rhythm of another kind: the percussion rows are built anew for it.
        if (code == FourCC("rego")) RebuildGeneratorPages();
        // From here on only regn continues. It runs through the two cases below, which prepare the
        // rhythm, regenerate again and show the pages anew.
        if (code != FourCC("regn")) return true;
        [[fallthrough]];
    }
    case FourCC("RhL!"):
        // The rhythm's length changed in its editor: the copy is regenerated and the pages show the new
        // length.
        if (fGeneratorEdit == nullptr) return false;
        RegenerateEditedPhrase(fGeneratorEdit, true, false);
        [[fallthrough]];
    case FourCC("rebu"):
        if (displayer.IsOpen())
        {
            // Selecting the same phrase again rebuilds the inspector's contents from its present
            // state, and Go shows them in the window already open. A closed inspector needs
            // neither.
            SetSelection(fCurrentPhrase, fPosition, fSourceElement);
            displayer.Go(displayer.window, PPoint(0, 0), 25);
        }
        return true;
    case FourCC("g&ap"):
        if (fGeneratorEdit == nullptr) return false;
        RegenerateEditedPhrase(fGeneratorEdit, true, true);
        // Applied here whatever fAutoApply says, since the command asks for it.
        ApplyGeneratorToPhrase(message, true);
        return true;
    case FourCC("AplP"):
        ApplyGeneratorToPhrase(message, true);
        return true;
    case FourCC("C2pg"):
        ConvertSelectionToGenerator();
        return false;
    case FourCC("rhyt"):
    case FourCC("RGen"):
    {
        const char* name = nullptr;
        if (edited == nullptr) return false;
        const char* field = code == FourCC("RGen") ? "name" : "selected_name";
        // An absent or empty name counts as handled and changes nothing.
        if (message->FindString(field, &name) != 0 || name == nullptr || name[0] == 0) return true;
        ChooseRhythmGenerator(*edited, name);
        if (displayer.IsOpen())
        {
            SetSelection(fCurrentPhrase, fPosition, fSourceElement);
            displayer.Go(displayer.window, PPoint(0, 0), 25);
        }
        return true;
    }
    default:
        return false;
    }
}

void UIPhraseInspector::SetGeneratorEditElement(PhraseEditorElement2* element)
{
    fGeneratorEdit = element;
}

// Turns each selected phrase into one driven by the generator used last for converting. The two
// learning generators are taught the phrase's notes; the others keep its rhythm as a hand-edited
// one. In each case what is needed from the phrase must be saved before CopyFrom replaces its
// definition.
void UIPhraseInspector::ConvertSelectionToGenerator()
{
    const PString generatorName =
        last_convertto_generator_str.IsEmpty() ? PString("Arpeggiator") : last_convertto_generator_str;
    // Points into generatorName, which must therefore live as long as the loop uses the name.
    const char* name = generatorName.String();
    PhraseDB* library = GetPhraseDB();
    const bool markovWalk = std::strcmp(name, "DUVO Duvazozuriz") == 0;
    const bool motive = std::strcmp(name, "Motive Generator") == 0;
    const char* text = markovWalk ? "Phrases converted to 'DUVO Duvazozuriz'"
                       : motive   ? "Phrases converted to 'Motive Generator'"
                                  : "Phrases converted to phrase generators";
    char message[256];
    for (PhraseInstance* phrase : EditorSelection())
    {
        PhraseDef found;
        // Without a second argument this just asks whether the generator exists, 0 meaning yes. It
        // comes before the phrase is touched, because the later calls that fetch the definition do
        // not check their result.
        if (library == nullptr || library->FindGenerator(name, nullptr) != 0)
        {
            std::snprintf(message, sizeof message, "Generator '%s' was not found!", name);
            ErrorFeedback(message);
            continue;
        }
        if (markovWalk)
        {
            // The walk learns the phrase as it sounds, note for note.
            if (phrase->definition.IsGenerated()) phrase->ConvertToRendered(false);
            phrase->ConvertToAbsoluteNotes();
            if (convert_articulations_when_abs_to_rel != 0) phrase->ConvertKeyswitchesToArticulations();
            // Notes and name are copied out here, as CopyFrom below overwrites both and the
            // generator learns from them afterwards.
            const PhraseNoteList notes = phrase->definition.notes;
            const PString savedName = phrase->definition.name;
            library->FindGenerator(name, &found);
            phrase->definition.CopyFrom(found, true);
            if (PhraseController* generator = phrase->definition.note_generator.get())
            {
                // A new companion per phrase keeps the converted phrases from learning into one
                // another's state.
                generator->markov = NewMarkovCompanion();
                if (MarkovState* state = MarkovStateOf(generator->markov.get()))
                    state->LearnFromNoteList(notes, savedName.String());
            }
            Mark(phrase);
            continue;
        }
        if (motive)
        {
            // The motive takes the notes as scale degrees, so the phrase is described in them first.
            if (phrase->definition.IsGenerated()) phrase->ConvertToRendered(false);
            phrase->ConvertToAbsoluteNotes();
            if (convert_articulations_when_abs_to_rel != 0) phrase->ConvertKeyswitchesToArticulations();
            if (phrase->track != nullptr)
                phrase->track->FitPhraseToChords(pitch_encoding::kScaleRelative, phrase);
            phrase->setting_a = pitch_encoding::kScaleRelative;
            // A full copy of the phrase in scale degrees, taken before the definition is replaced;
            // the takeover and the length below draw on it.
            const PhraseDef taught(phrase->definition);
            library->FindGenerator(name, &found);
            phrase->definition.CopyFrom(found, true);
            if (PhraseController* generator = phrase->definition.note_generator.get())
            {
                MelodyEditorSettings& settings = AttachMelodySettings(*generator);
                // The melody settings are put in 4/4 and a major scale before the takeover, which
                // reads the scale degrees against them.
                settings.signature_numerator = 4;
                settings.signature_denominator = 4;
                Scale major;
                major.SetMajor();
                settings.SetScale(&major);
                TakeOverPhrase(settings, &taught);
            }
            // CopyFrom brought in the library record's length, so the phrase gets its own back.
            phrase->definition.length = taught.length;
            Mark(phrase);
            continue;
        }
        // Any other generator plays the phrase's rhythm: its onsets become a hand-edited rhythm.
        PhraseInstance rendered(*phrase, false);
        // The work is done on a rendered duplicate, so the phrase stays untouched if the generator
        // turns out to be unusable below.
        rendered.track = phrase->track;
        rendered.ConvertToRendered(false);
        PhraseNoteList merged;
        // Notes struck together count as one onset, so a three-note chord becomes a single hit of
        // the rhythm.
        CopyMergingChords(rendered.definition.notes, merged, 16, -1);
        const int32_t savedLength = phrase->GetLength();
        const PString savedName = phrase->definition.name;
        library->FindGenerator(name, &found);
        // Checked before CopyFrom: a generator without a rhythm cannot hold the onsets, and the
        // phrase is left as it was.
        if (found.rhythm_generator == nullptr)
        {
            std::snprintf(message, sizeof message,
                          "Generator '%s' cannot be used (without rhythm generator)!", name);
            ErrorFeedback(message);
            continue;
        }
        phrase->definition.CopyFrom(found, true);
        phrase->definition.length = savedLength;
        InitManualEditing(*phrase->definition.rhythm_generator, &merged);
        // This generator also needs the sounding notes and not just their onsets, so it gets them
        // unmerged.
        if (std::strcmp(name, "Rhythm Mapper") == 0) phrase->rhythm_map = rendered.definition.notes;
        if (std::strcmp(name, "Markov Melody Generator") == 0 && phrase->definition.note_generator != nullptr)
        {
            // The melody learns its moves from chord-relative notes, so it follows the chords it meets.
            PhraseController& generator = *phrase->definition.note_generator;
            if (convert_articulations_when_abs_to_rel != 0) rendered.ConvertKeyswitchesToArticulations();
            if (rendered.track != nullptr)
                rendered.track->FitPhraseToChords(pitch_encoding::kChordRelative, &rendered);
            if (PhraseDef* learned = MarkovMelodyLearnedPhrase(generator))
            {
                // The rendered duplicate, now chord-relative, becomes the learned phrase. It has
                // to be in place before LearnMarkovMelody runs, which is given nothing but the
                // generator and a parameter index.
                learned->CopyFrom(rendered.definition, false);
                learned->name = savedName;
                const int32_t learn = generator.FindParameter("learn");
                if (learn >= 0)
                {
                    LearnMarkovMelody(generator, learn);
                    if (PhraseParameter* parameter = generator.ParameterAt(learn))
                        parameter->text_min = savedName;
                }
            }
        }
        // Asks for new notes from the new generator, as the definition still holds those of the
        // library record.
        phrase->definition.flags |= PhraseDef::kRegenerate;
        Mark(phrase);
    }
    // One undo step covers the whole selection. The text goes in as an argument, so it is not read
    // as a format.
    Do("%s", text);
    PostTrackContents(true);
}

// Gives the copy a rhythm generator of another kind and regenerates it. Choosing the present kind
// again does nothing, so its settings survive. An unknown name returns before anything has
// changed.
void UIPhraseInspector::ChooseRhythmGenerator(PhraseInstance& edited, const char* name)
{
    PhraseDef& def = edited.definition;
    PhraseController* current = def.rhythm_generator.get();
    if (current != nullptr && std::strcmp(current->name.String(), name) == 0) return;
    // What the user set about the rhythm's length and repetition stays across the switch.
    struct kept_rhythm_settings
    {
        int32_t length = 0;
        int32_t fixedLength = 0;
        std::array<int32_t, 4> block{};
        uint8_t stretch = 0;
        int32_t repeat = 0;
        uint32_t repeatAmount = 0;
    } kept;
    // Without a previous rhythm there is nothing to carry over, and the new controller keeps its
    // own values instead of the zeros in kept.
    const bool haveKept = current != nullptr;
    if (haveKept)
        kept = {current->rhythm_length,     current->rhythm_length_fixed, current->block_values,
                current->stretch_to_length, current->repeat_variations,   current->repeat_variation_amount};
    const auto writeBack = [&](PhraseController& controller)
    {
        // The present controller is still read here, so this must run before def.rhythm_generator
        // is replaced, which destroys it.
        KeepRhythmBrowserArrow(current, controller);
        if (!haveKept) return;
        controller.rhythm_length = kept.length;
        controller.rhythm_length_fixed = kept.fixedLength;
        controller.block_values = kept.block;
        controller.stretch_to_length = kept.stretch;
        controller.repeat_variations = kept.repeat;
        controller.repeat_variation_amount = kept.repeatAmount;
    };
    if (std::strcmp(name, kManualEditingName) == 0)
    {
        auto controller = std::make_unique<PhraseController>();
        if (def.rhythm.CountEvents() == 0)
        {
            // The notes are the rhythm, cut to the length that was set.
            PhraseNoteList rhythm = def.notes;
            // With a set length of 1024, a note at 1000 stays and one at 1024 goes. Notes that are
            // long enough to reach past the cut are not shortened.
            if (haveKept && kept.length > 0 && rhythm.length > kept.length)
            {
                // Runs backwards so that a removal does not shift the events still to be looked
                // at.
                for (int32_t i = rhythm.CountEvents() - 1; i >= 0; --i)
                    if (rhythm.events.ItemAt(i)->start >= kept.length) rhythm.events.RemoveAt(i);
                rhythm.length = kept.length;
            }
            InitManualEditing(*controller, &rhythm);
        }
        else
            InitManualEditing(*controller, &def.rhythm);
        writeBack(*controller);
        def.rhythm_generator = std::move(controller);
    }
    else
    {
        // The library keeps a rhythm generator as the note generator of its record, hence the test
        // for that field and the copy from it.
        const PhraseDef* found = FindGeneratorDef(name);
        if (found == nullptr || found->note_generator == nullptr) return;
        auto controller = std::make_unique<PhraseController>(*found->note_generator);
        writeBack(*controller);
        // "Follow Track" starts with the track of the phrase whose rhythm is being edited, so its
        // first parameter names an existing track.
        if (std::strcmp(name, "Follow Track") == 0 && fRhythmEditTarget != nullptr &&
            fRhythmEditTarget->track != nullptr && !controller->parameters.empty())
            controller->parameters.front().int_value = fRhythmEditTarget->track->GetID();
        // The new rhythm starts out with as many hits as the phrase had onsets.
        PhraseNoteList merged;
        // Chords are merged so that they count as one onset each: four chords of three notes ask
        // for 4 hits, not 12. The preference can switch this fitting off; without an editor it is
        // on.
        CopyMergingChords(edited.rendered_notes, merged, 16, -1);
        if (fEditor == nullptr || fEditor->Preferences().rhythm_menu_setup_generator_for_note_count != 0)
            controller->FitRhythm(edited.GetLength(), merged.CountEvents(), 0);
        def.rhythm_generator = std::move(controller);
    }
    // ApplyGeneratorToPhrase copies the rhythm generator only when this flag is set.
    def.flags |= PhraseDef::kRhythmGenerated;
    // Both flags are false because the new controller starts from the state just set up and is not
    // prepared for another run.
    RegenerateEditedPhrase(fGeneratorEdit, false, false);
}
