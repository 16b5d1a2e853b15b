/*
 * Keeps one generated melody phrase open for editing and turns its settings into the notes the
 * page shows. Starting a new phrase, or opening one from the composition or the library, fills
 * fDefinition, and Settings() finds the melody settings inside its generator. UpdateMelody renders
 * those settings into fWorkInstance, works out pitches and note range, then refreshes the piano
 * roll, the headers and, on request, the history. Undo and Redo assign a stored copy back to the
 * settings and render again. Code that changes the settings has to call UpdateMelody afterwards,
 * or the roll keeps showing the previous notes.
 */
#include "editor/melody/MelodyEditorContext.h"

#include "editor/TESKEditor.h"
#include "editor/melody/UIChordsHeader.h"
#include "editor/melody/UIMelodyEditorHeader.h"
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "framework/PRandom.h"
#include "generate/generators/GeneratorRegistry.h"
#include "generate/generators/MelodyEditorSettings.h"
#include "generate/generators/MelodyRendering.h"
#include "model/controller/PhraseController.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteList.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "theory/BasicChord.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UITextControl.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <utility>

namespace
{
constexpr const char* kGeneratorName = "Motive Generator";
constexpr const char* kWrongPhraseText = "Only 'Motive Generator' phrases can be edited here!";

struct melody_theme_entry
{
    // RegisterColours shifts this number left by 16 bits to form the colour token, so 0x60 is
    // registered as 0x600000.
    uint32_t entry;
    uint32_t value;
    const char* name;
};

// The motive entries 0x68 to 0x6F have to stay consecutive, because MotiveColourToken computes
// them: letter 1 gives 0x670000 + 0x10000 = 0x680000, which is entry 0x68. Letter 0, a rest, lands
// on entry 0x67 and so shares the hold arrow's colour.
constexpr std::array<melody_theme_entry, 14> kMelodyTheme = {{
    {0x60, 0xFFFFFFFF, "Selected letter color"},
    {0x61, 0xFFFFFFFF, "Deselected letter color"},
    {0x64, 0xFFFFFFFF, "Icon color"},
    {0x65, 0xFF00AAFF, "Hover color"},
    {0x66, 0xFF0094FF, "Rest arrow color"},
    {0x67, 0xFF00DD94, "Hold arrow color"},
    {0x68, 0xFFFF7E7E, "Motive 'A' color"},
    {0x69, 0xFF7EBBFF, "Motive 'B' color"},
    {0x6A, 0xFF6DC663, "Motive 'C' color"},
    {0x6B, 0xFFEACF00, "Motive 'D' color"},
    {0x6C, 0xFFB87EFF, "Motive 'E' color"},
    {0x6D, 0xFFFF7EE5, "Motive 'F' color"},
    {0x6E, 0xFF2A8DA8, "Motive 'G' color"},
    {0x6F, 0xFF67D3AC, "Motive 'H' color"},
}};

// Accepts 1 to 16 beats over a note value of 1, 2, 4, 8 or 16. An unset 0/0 fails, which is how
// the callers notice that a signature still has to be filled in.
bool ValidSignature(int8_t numerator, int8_t denominator)
{
    const bool denominatorOk =
        denominator == 1 || denominator == 2 || denominator == 4 || denominator == 8 || denominator == 16;
    return numerator >= 1 && numerator <= 16 && denominatorOk;
}

// The last condition matters to the Edit methods: once this returns true they copy the definition
// and use Settings() without another null check.
bool IsMotivePhrase(const PhraseDef& definition)
{
    return definition.IsGenerated() && definition.note_generator != nullptr &&
           definition.note_generator->name.View() == std::string_view(kGeneratorName) &&
           MelodySettingsOf(*definition.note_generator) != nullptr;
}

// Takes the window lock where it can and holds drawing back until the change is whole; the window may
// already hold its own lock (the lock is recursive for its thread).
class MelodyWindowGuard
{
public:
    explicit MelodyWindowGuard(UIWindowBase* window) : fWindow(window)
    {
        // Without a window the guard does nothing, so the same code runs before the page has one.
        if (fWindow == nullptr) return;
        // The result is remembered because drawing is suspended either way, while the destructor
        // may only give back a lock that was really taken.
        fLocked = fWindow->LockWindow();
        fWindow->SuspendDrawing();
    }
    ~MelodyWindowGuard()
    {
        if (fWindow == nullptr) return;
        // What was invalidated meanwhile is queued when drawing resumes.
        fWindow->ResumeDrawing();
        if (fLocked) fWindow->UnlockWindow();
    }
    // Not copyable: a second guard over the same window would resume drawing and unlock twice for
    // one lock.
    MelodyWindowGuard(const MelodyWindowGuard&) = delete;
    MelodyWindowGuard& operator=(const MelodyWindowGuard&) = delete;

private:
    UIWindowBase* fWindow = nullptr;
    bool fLocked = false;
};
} // namespace

void MelodyEditorContext::RegisterColours()
{
    UIColorManager* manager = UIColorManager::Current();
    if (manager == nullptr) return;
    // An entry a theme or the settings brought keeps its value and gets its name: the colour page lists it
    // under that name, and drops only what no panel names.
    for (const melody_theme_entry& entry : kMelodyTheme)
        manager->RegisterColor(entry.entry << 16, entry.value, entry.name);
}

MelodyEditorContext::MelodyEditorContext(Context* parent, RTSongRendererHandler* hub, TESKEditor* editor)
    : Context(parent, kContextName, kContextLevel), fEditor(editor), fHub(hub)
{
    // The scale has to be set before CreateDefaultPhrase, which hands its address to the settings
    // and generates the first melody from it.
    scale.SetMajor();
    RegisterColours();
    LoadBindings(EffectiveState());
    CreateDefaultPhrase();
    // The melody editor's shortcut group comes here at once, on the window thread.
    if (fEditor != nullptr)
    {
        fEditor->GetShortcutReceivers().melodyEditor = [this](PMessage& message)
        { MessageReceived(&message); };
        // An undo step replaces the song, and with it the phrase the page applies to.
        Subscribe("SongChanged");
    }
}

MelodyEditorContext::~MelodyEditorContext()
{
    // The receiver installed by the constructor captures this, so it is cleared before the object
    // goes; a later shortcut would otherwise call into a destroyed context.
    if (fEditor != nullptr) fEditor->GetShortcutReceivers().melodyEditor = nullptr;
    SaveBindings(EffectiveState());
}

// Looked up on each call instead of being cached, since CreateDefaultPhrase builds a new
// definition and the Edit methods assign over the present one. Fetch it again after either.
MelodyEditorSettings* MelodyEditorContext::Settings() const
{
    if (fDefinition == nullptr || fDefinition->note_generator == nullptr) return nullptr;
    return MelodySettingsOf(*fDefinition->note_generator);
}

// The panel's own window comes first and the editor's window serves until the panel is attached to
// one. If the panel sits in a window of another class the cast gives null, without falling back to
// the editor.
UIWindowBase* MelodyEditorContext::Window() const
{
    if (fPanel != nullptr && fPanel->Window() != nullptr)
        return dynamic_cast<UIWindowBase*>(fPanel->Window());
    return fEditor != nullptr ? fEditor->GetWindow() : nullptr;
}

// An installed showFeedback replaces the window's display entirely. With neither a callback nor a
// window the text is dropped silently.
void MelodyEditorContext::Feedback(const char* text, bool error)
{
    if (showFeedback)
        showFeedback(text, error);
    else if (UIWindowBase* window = Window())
    {
        if (error)
            UIWindowBase::ShowErrorFeedback(window, text);
        else
            UIWindowBase::ShowInfoFeedback(window, text, nullptr, true);
    }
}

void MelodyEditorContext::CopyCountsFromSettings()
{
    if (MelodyEditorSettings* settings = Settings())
    {
        motiveCount = settings->melody_variety;
        rhythmCount = settings->rhythm_variety;
        rhythmFeel = settings->rhythm_feel;
    }
}

void MelodyEditorContext::TakeLengthFromMelody()
{
    // Whole quarters, rounded down: 4096 ticks / 256 = 16, and 300 ticks give 1. An empty melody
    // still counts as 1 quarter, and the upper end is 32 * 16 + 64 = 576.
    melodyLength = std::clamp(fDefinition->length / kTicksPerQuarter, 1, kMaxMelodyQuarters);
}

void MelodyEditorContext::RefreshWorkInstance()
{
    if (fWorkInstance == nullptr)
    {
        fWorkInstance = std::make_unique<PhraseInstance>(fDefinition.get());
        return;
    }
    // Later calls copy into the existing instance instead of making a new one, because the piano
    // roll holds its address in currentInstance.
    fWorkInstance->definition = *fDefinition;
    // Only an instance without a usable length takes the definition's; UpdateMelody later sets the
    // length that was really rendered.
    if (fWorkInstance->length <= 0) fWorkInstance->SetLengthOnly(fDefinition->length);
}

// Builds the definition, settings and first melody but renders nothing: the working instance has
// no notes of this melody until UpdateMelody runs. It does not clear the history either, so
// ResetToNewMelody does that for snapshots of the previous phrase.
void MelodyEditorContext::CreateDefaultPhrase()
{
    MelodyWindowGuard guard(Window());
    const BuiltInGenerator* motive = nullptr;
    for (const BuiltInGenerator& generator : BuiltInGenerators())
        if (std::string_view(generator.name) == kGeneratorName) motive = &generator;
    // If the registry has no generator of that name, a plain definition is used and is given a
    // controller below, so the settings always have something to attach to.
    fDefinition = motive != nullptr ? BuildGeneratorDef(*motive) : std::make_unique<PhraseDef>();
    fDefinition->name = kGeneratorName;
    fDefinition->category = "Generators";
    fDefinition->flags = 0x300;
    fDefinition->length = 4096;
    fDefinition->notes = PhraseNoteList(PhraseNoteList::kEmpty);
    fDefinition->rhythm_generator.reset();
    if (fDefinition->note_generator == nullptr)
        fDefinition->note_generator = std::make_unique<PhraseController>();
    MelodyEditorSettings& settings = AttachMelodySettings(*fDefinition->note_generator);
    settings.SetScale(&scale);
    settings.Reseed();

    // A usable signature in the settings is kept. Otherwise the one at the song's start is taken
    // if it passes the same test, else 4/4: a song in 7/8 gives 7/8, while 3/32 is refused for its
    // denominator and gives 4/4.
    if (!ValidSignature(settings.signature_numerator, settings.signature_denominator))
    {
        int8_t numerator = 4;
        int8_t denominator = 4;
        if (Song* song = fEditor != nullptr ? fEditor->GetSong() : nullptr)
        {
            const TimeSignature signature = song->GetTimeSignatureAt(0);
            if (ValidSignature(static_cast<int8_t>(signature.numerator),
                               static_cast<int8_t>(signature.denominator)))
            {
                numerator = static_cast<int8_t>(signature.numerator);
                denominator = static_cast<int8_t>(signature.denominator);
            }
        }
        settings.signature_numerator = numerator;
        settings.signature_denominator = denominator;
    }
    settings.SetGlobalChords(chordsTrackOn != 0, chordsTrack, scale);
    // Scale, seeds, signature and chords are all in place before this call. The length is a fixed
    // 4096 ticks, so TakeLengthFromMelody then changes melodyLength from its initial 8 to 16
    // quarters.
    settings.GenerateMelody(4096, motiveCount, rhythmCount, &scale);

    TakeLengthFromMelody();
    tempo = 120.0f;
    if (Song* song = fEditor != nullptr ? fEditor->GetSong() : nullptr)
    {
        const float songTempo = song->GetTempoAt(0);
        // Values of 1 or less are not taken as a tempo, which leaves the 120 set above.
        if (songTempo > 1.0f) tempo = songTempo;
    }
    CopyCountsFromSettings();
    RefreshWorkInstance();
}

void MelodyEditorContext::ResetToNewMelody(bool redraw)
{
    fCompositionInstance = nullptr;
    fEditingLibraryPhrase = false;
    CreateDefaultPhrase();
    ClearHistory();
    // Without redraw the caller has to render the melody and refresh the Apply button itself.
    if (!redraw) return;
    // Recording right after ClearHistory makes the new melody snapshot 0. CanUndo needs an index
    // above 0, so the user cannot step back past this starting point.
    UpdateMelody(true, true);
    FitMelodyToView();
    UpdateApplyButton();
}

void MelodyEditorContext::EditPhraseInstance(PhraseInstance* instance)
{
    if (instance == nullptr) return;
    // A refused phrase is never linked to the page: ResetToNewMelody clears fCompositionInstance,
    // so the Apply button cannot target it.
    if (!IsMotivePhrase(instance->definition))
    {
        if (showAlert)
            showAlert("Error", kWrongPhraseText);
        else if (UIWindowBase* window = Window())
            window->ShowAlert("Error", kWrongPhraseText, {});
        ResetToNewMelody(true);
        return;
    }
    fCompositionInstance = instance;
    fCompositionPhraseId = instance->id;
    fEditingLibraryPhrase = false;
    *fDefinition = instance->definition;
    // Has to follow the assignment to the definition, as the working instance copies from it.
    // Likewise Settings() is fetched below only after that assignment.
    RefreshWorkInstance();
    ClearHistory();
    MelodyEditorSettings* settings = Settings();
    if (!ValidSignature(settings->signature_numerator, settings->signature_denominator))
    {
        settings->signature_numerator = 4;
        settings->signature_denominator = 4;
    }
    tempo = 120.0f;
    melodyInstrumentIndex = -1;
    if (Song* song = fEditor != nullptr ? fEditor->GetSong() : nullptr)
    {
        // The tempo is read where the phrase starts, not at the beginning of the song, so a phrase
        // after a tempo change gets the tempo valid there.
        const float songTempo = song->GetTempoAt(instance->start);
        if (songTempo > 1.0f) tempo = songTempo;
        // Finds the index of the track that holds the phrase. It stays -1 for a phrase without a
        // track or one whose track is not in this song.
        for (int i = 0; i < song->GetTrackCount(); ++i)
            if (instance->track != nullptr && song->GetTrack(i) == instance->track) melodyInstrumentIndex = i;
    }
    CopyCountsFromSettings();
    settings->SetScale(&scale);
    settings->SetGlobalChords(chordsTrackOn != 0, chordsTrack, scale);
    UpdateMelody(true, true);
    FitMelodyToView();
    // With the persist option on, the name and group already in the fields survive opening another
    // phrase.
    if (persistName == 0)
    {
        if (fNameField != nullptr) fNameField->SetText(instance->definition.name.String(), "Name");
        if (fGroupField != nullptr) fGroupField->SetText("", "Group");
    }
    UpdateApplyButton();
}

void MelodyEditorContext::EditLibraryPhrase(const PhraseDef& definition, const char* group)
{
    // Returns before any state is touched, so the phrase that was open stays open.
    if ((definition.flags & 0x1) != 0) return;
    // Set before the generator check, but ResetToNewMelody clears it again when the phrase is
    // refused.
    fEditingLibraryPhrase = true;
    libraryPhraseName = definition.name;
    libraryCategory = group != nullptr ? PString(group, static_cast<int>(std::strlen(group))) : PString();
    fCompositionInstance = nullptr;
    if (!IsMotivePhrase(definition))
    {
        if (showAlert)
            showAlert("Error", kWrongPhraseText);
        else if (UIWindowBase* window = Window())
            window->ShowAlert("Error", kWrongPhraseText, {});
        ResetToNewMelody(true);
    }
    else
    {
        *fDefinition = definition;
        RefreshWorkInstance();
        ClearHistory();
        MelodyEditorSettings* settings = Settings();
        if (!ValidSignature(settings->signature_numerator, settings->signature_denominator))
        {
            settings->signature_numerator = 4;
            settings->signature_denominator = 4;
        }
        tempo = 120.0f;
        TakeLengthFromMelody();
        CopyCountsFromSettings();
        settings->SetScale(&scale);
        UpdateMelody(true, true);
        FitMelodyToView();
    }
    if (persistName == 0)
    {
        if (fNameField != nullptr) fNameField->SetText(libraryPhraseName.String(), "Name");
        if (fGroupField != nullptr) fGroupField->SetText(libraryCategory.String(), "Group");
    }
    UpdateApplyButton();
}

void MelodyEditorContext::ForgetCompositionInstance(PhraseInstance* instance)
{
    // The pointer is only compared, not dereferenced, so the call does not depend on the
    // instance's contents.
    if (instance == nullptr || instance != fCompositionInstance) return;
    fCompositionInstance = nullptr;
    UpdateApplyButton();
}

void MelodyEditorContext::CompositionSongReplaced(Song* song)
{
    // A library phrase is applied by name and needs no pointer into the song, so a swapped song
    // does not concern it.
    if (fCompositionInstance == nullptr || fEditingLibraryPhrase) return;
    // The old song's phrases are deleted once the song has been swapped: the pointer is not kept a moment.
    fCompositionInstance = nullptr;
    if (song != nullptr && fCompositionPhraseId != 0)
        for (int t = 0; t < song->GetTrackCount() && fCompositionInstance == nullptr; ++t)
            if (Track* track = song->GetTrack(t))
                for (int32_t i = 0; i < track->GetPhraseCount(); ++i)
                    if (PhraseInstance* phrase = track->GetPhrase(i);
                        phrase != nullptr && phrase->id == fCompositionPhraseId)
                    {
                        // The break leaves only the loop over phrases; the loop over tracks ends
                        // because its condition sees that the pointer is set. If no phrase
                        // matches, the pointer stays null and the button is disabled.
                        fCompositionInstance = phrase;
                        break;
                    }
    UpdateApplyButton();
}

// The library link takes precedence over the composition link, and a library phrase needs a name
// to be applied. The help texts are string literals, so the returned pointer stays valid after the
// call.
MelodyEditorContext::apply_state MelodyEditorContext::ApplyState() const
{
    constexpr const char* kNotPossible = "Not possible to apply changes";
    if (fEditingLibraryPhrase)
    {
        if (libraryPhraseName.IsEmpty()) return {false, kNotPossible};
        return {true, "Apply changes to phrase in library"};
    }
    if (fCompositionInstance != nullptr) return {true, "Apply changes to phrase in composition"};
    return {false, kNotPossible};
}

void MelodyEditorContext::UpdateApplyButton()
{
    if (fApplyButton == nullptr) return;
    const apply_state state = ApplyState();
    fApplyButton->SetEnabled(state.enabled);
    fApplyButton->SetHelpText(state.helpText);
    fApplyButton->Invalidate();
}

int32_t MelodyEditorContext::SectionStart(int32_t section) const
{
    MelodyEditorSettings* settings = Settings();
    if (settings == nullptr || section < 0 || section >= static_cast<int32_t>(settings->segments.size()))
        return 0;
    // Summed in 64 bits and capped at INT32_MAX so that very long sections cannot wrap. With
    // lengths 1024, 512 and 2048, section 2 starts at 1536.
    int64_t start = 0;
    for (int32_t i = 0; i < section; ++i)
        start += settings->segments[static_cast<size_t>(i)].length;
    return static_cast<int32_t>(std::min<int64_t>(start, INT32_MAX));
}

int32_t MelodyEditorContext::SectionAtTick(int32_t tick) const
{
    MelodyEditorSettings* settings = Settings();
    if (settings == nullptr || tick < 0) return -1;
    int64_t start = 0;
    for (size_t i = 0; i < settings->segments.size(); ++i)
    {
        const int64_t length = settings->segments[i].length;
        // A section owns its start but not its end. With lengths 1024, 0 and 1024, tick 1024
        // belongs to the empty section 1, tick 1025 to section 2, and tick 2048 is past the melody
        // and gives -1.
        if (tick == start || (tick > start && tick < start + length)) return static_cast<int32_t>(i);
        start += length;
    }
    return -1;
}

void MelodyEditorContext::UpdateMelody(bool rebuildHeaders, bool recordHistory)
{
    MelodyEditorSettings* settings = Settings();
    if (settings == nullptr || fWorkInstance == nullptr) return;
    MelodyWindowGuard guard(Window());

    // The hovered index can outlive its section, for example after an undo to a shorter melody, so
    // an index outside the present sections counts as no hover.
    const int32_t hovered =
        fHoveredSection >= 0 && fHoveredSection < static_cast<int32_t>(settings->segments.size())
            ? fHoveredSection
            : -1;
    PhraseNoteList rendered(PhraseNoteList::kEmpty);
    // A negative result is treated as an empty melody, so the lengths and tick ranges set from it
    // are never below 0.
    const int32_t length = std::max(RenderMelody(*settings, rendered, hovered), 0);
    rendered.length = length;
    fWorkInstance->edit_notes = rendered;
    fWorkInstance->rendered_notes = rendered;
    fWorkInstance->SetLengthOnly(length);

    // The definition's length is the sum of the sections, while the working instance took the
    // length the renderer returned. TakeLengthFromMelody reads the definition, so it has to come
    // after this sum.
    int64_t total = 0;
    for (const auto& section : settings->segments)
        total += section.length;
    fDefinition->length = static_cast<int32_t>(std::clamp<int64_t>(total, 0, INT32_MAX));
    fWorkInstance->definition.length = fDefinition->length;
    TakeLengthFromMelody();
    CopyCountsFromSettings();

    // The melody sounds as scale degrees over a plain C major chord in the page's scale.
    const BasicChord chord("tmp");
    // The pitches must be known before the note range is taken below. Notes starting at or past
    // the end are then dropped from both lists, walking backwards so that a removal does not shift
    // the indexes still to be visited.
    fWorkInstance->CalculateNotePitches(0, length, &chord, &scale, false, true, true);
    fWorkInstance->CalculateNotePitches(0, length, &chord, &scale, false, true, false);
    for (PhraseNoteList* list : {&fWorkInstance->edit_notes, &fWorkInstance->rendered_notes})
        for (int i = list->CountEvents() - 1; i >= 0; --i)
            if (list->events.ItemAt(i)->start >= length) list->events.RemoveAt(i);

    // Both start outside 0 to 127 so that the first valid pitch replaces them: notes 60 and 67
    // give the range 60 to 67. A melody without a valid pitch keeps the inverted range 200 to
    // -200.
    int16_t lowest = 200;
    int16_t highest = -200;
    for (const PhraseNoteEvent& event : fWorkInstance->edit_notes.events)
    {
        const int pitch = event.note_rendered;
        if (pitch < 0 || pitch > 127) continue;
        lowest = std::min<int16_t>(lowest, static_cast<int16_t>(pitch));
        highest = std::max<int16_t>(highest, static_cast<int16_t>(pitch));
    }
    // Set, not widened: the range is this melody's alone, whatever was rendered before.
    fWorkInstance->edit_lowest = fWorkInstance->rendered_lowest = lowest;
    fWorkInstance->edit_highest = fWorkInstance->rendered_highest = highest;

    if (fPianoRoll != nullptr)
    {
        fPianoRoll->SetTickRange(0, length);
        fPianoRoll->regions.clear();
        int32_t start = 0;
        for (size_t i = 0; i < settings->segments.size(); ++i)
        {
            const auto& section = settings->segments[i];
            // Each region carries the address of its section inside settings->segments. Adding or
            // removing sections can move them, so the regions have to be rebuilt through
            // UpdateMelody after such a change.
            fPianoRoll->AddColourRegion(start, section.length,
                                        const_cast<MelodyEditorSettings::MelodySegment*>(&section),
                                        static_cast<int32_t>(MotiveColourToken(section.motive)));
            start += section.length;
        }
        // The regions were just rebuilt, so an earlier highlight index might point at a different
        // section or past the end.
        fPianoRoll->highlightedRegion = -1;
        // A note drawn in the roll goes into the melody, never into a new phrase of the roll's own.
        fPianoRoll->currentInstance = fWorkInstance.get();
        RefreshChordBands();
        fPianoRoll->SetChordShading(chordsTrackOn != 0 ? shadeChordNotes : 0);
        fPianoRoll->ComputeNoteRange();
        fPianoRoll->Invalidate();
    }
    if (rebuildHeaders && fHeader != nullptr) fHeader->Regenerate();
    if (rebuildHeaders && fChordsButton != nullptr) fChordsButton->SetState(chordsTrackOn != 0 ? 1 : 0);
    if (rebuildHeaders && fChordsHeader != nullptr)
    {
        // Show and Hide are called only when the row's visibility really changes, while its
        // contents are regenerated either way.
        const bool hidden = fChordsHeader->IsHidden();
        if (chordsTrackOn != 0 && hidden) fChordsHeader->Show();
        if (chordsTrackOn == 0 && !hidden) fChordsHeader->Hide();
        fChordsHeader->Regenerate();
    }
    if (fPanel != nullptr) fPanel->Invalidate();
    // Recorded last, when the settings have been rendered. Undo and Redo pass false here, since
    // moving through the history must not add to it.
    if (recordHistory) PushHistory();
}

void MelodyEditorContext::RefreshChordBands()
{
    if (fPianoRoll == nullptr) return;
    fPianoRoll->SetScale(scale);
    // Cleared first, because this runs on every update and the regions would otherwise pile up.
    fPianoRoll->ClearHarmonyRegions();
    // The scale's band runs 81920 ticks, or 320 quarters, beyond the melody, so the area after the
    // last note is covered as well.
    fPianoRoll->AddHarmonyRegion(0, fWorkInstance != nullptr ? fWorkInstance->length + 81920 : 81920, &scale);
    if (chordsTrackOn != 0 && chordsTrack.CountChords() > 0)
        fPianoRoll->AddChordRegions(0, chordsTrack, scale);
}

void MelodyEditorContext::ClearHistory()
{
    fHistory.clear();
    fHistoryIndex = -1;
    UpdateHistoryButtons();
}

void MelodyEditorContext::PushHistory()
{
    MelodyEditorSettings* settings = Settings();
    if (settings == nullptr) return;
    // An edit after an undo starts a new branch: what could have been redone is gone.
    if (fHistoryIndex + 1 < CountHistory()) fHistory.resize(static_cast<size_t>(fHistoryIndex + 1));
    fHistory.push_back(std::make_unique<MelodyEditorSettings>(*settings));
    // The 33rd snapshot pushes out the oldest. The index is derived from the count afterwards, so
    // it still names the newest entry, here 31.
    if (CountHistory() > kHistoryLimit) fHistory.erase(fHistory.begin());
    fHistoryIndex = CountHistory() - 1;
    UpdateHistoryButtons();
}

bool MelodyEditorContext::Undo()
{
    MelodyEditorSettings* settings = Settings();
    if (settings == nullptr || !CanUndo()) return false;
    // The current index names the state on show, so it moves before the snapshot is read: with
    // three snapshots and index 2, undo restores snapshot 1. The later ones stay in place for
    // Redo.
    --fHistoryIndex;
    *settings = *fHistory[static_cast<size_t>(fHistoryIndex)];
    UpdateMelody(true, false);
    // The melody may have grown back: shown whole as after an added section.
    ZoomOutIf(1);
    UpdateHistoryButtons();
    return true;
}

bool MelodyEditorContext::Redo()
{
    MelodyEditorSettings* settings = Settings();
    if (settings == nullptr || !CanRedo()) return false;
    ++fHistoryIndex;
    *settings = *fHistory[static_cast<size_t>(fHistoryIndex)];
    // Recording here would cut off the snapshots still ahead, and a second redo would find
    // nothing.
    UpdateMelody(true, false);
    // The melody may have grown back: shown whole as after an added section.
    ZoomOutIf(1);
    UpdateHistoryButtons();
    return true;
}

void MelodyEditorContext::UpdateHistoryButtons()
{
    for (auto [button, enabled] : {std::pair{fUndoButton, CanUndo()}, std::pair{fRedoButton, CanRedo()}})
    {
        // The buttons may not exist yet, and one whose state is unchanged is left alone to spare a
        // redraw.
        if (button == nullptr || button->IsEnabled() == enabled) continue;
        button->SetEnabled(enabled);
        button->Invalidate();
    }
}

void MelodyEditorContext::SetChordsTrackEnabled(bool on)
{
    chordsTrackOn = on ? 1 : 0;
    // Defaults are filled in only for an empty track. Switching the chords off removes nothing, so
    // switching them on again brings back the user's own chords.
    if (on && chordsTrack.CountChords() == 0)
    {
        // Four chords over the melody; the last one takes whatever is left.
        const int32_t length = melodyLength * kTicksPerQuarter;
        // At least 4 quarters each. A melody of 18 quarters gives three chords of 1024 ticks and
        // leaves 1536 for G. With 10 quarters, C and Am get 1024 each, F the remaining 512, and
        // the loop ends before G.
        const int32_t each = std::max(4, melodyLength / 4) * kTicksPerQuarter;
        constexpr std::array<const char*, 4> kDefaultChords = {"C", "Am", "F", "G"};
        int32_t start = 0;
        for (size_t i = 0; i < kDefaultChords.size() && start < length; ++i)
        {
            BasicChord chord(kDefaultChords[i]);
            chord.start = start;
            chord.length = i + 1 == kDefaultChords.size() ? length - start : std::min(each, length - start);
            chordsTrack.InsertChord(chord, -1);
            start += chord.length;
        }
    }
    // The settings receive the chords before UpdateMelody renders from them.
    if (MelodyEditorSettings* settings = Settings()) settings->SetGlobalChords(on, chordsTrack, scale);
    UpdateMelody(true, true);
    // Showing or hiding the chords row changes the space the panel's other elements get, so a new
    // layout is requested.
    if (fPanel != nullptr && fPanel->Window() != nullptr)
        if (auto* window = dynamic_cast<UIWindowBase*>(fPanel->Window())) window->RequestLayout(fPanel, 0, 0);
}

void MelodyEditorContext::SetVelocityRandomness(float value)
{
    MelodyEditorSettings* settings = Settings();
    if (settings == nullptr) return;
    // New seeds are drawn only for a changed value; setting the same value again keeps the seeds.
    if (value != settings->velocity_range)
    {
        // Each seed word is the sum of the two state words of one step of the program-wide generator.
        RandomState global = GetGlobalRandomState();
        RandomStep(global);
        const uint64_t first = global.s0 + global.s1;
        RandomStep(global);
        const uint64_t second = global.s0 + global.s1;
        // The advanced state is written back so that the next user of the shared generator
        // continues after these two steps instead of drawing the same numbers again.
        SetGlobalRandomState(global);
        settings->velocity_seed = {first, second};
    }
    settings->velocity_range = value;
    // Each section holds its own range and seed, and these are overwritten even when the value did
    // not change, which brings sections with differing values back in line.
    for (auto& section : settings->segments)
    {
        section.velocity_range = value;
        section.velocity_seed = settings->velocity_seed;
    }
    // Section lengths and letters are untouched, so the headers need no rebuild.
    UpdateMelody(false, true);
}
