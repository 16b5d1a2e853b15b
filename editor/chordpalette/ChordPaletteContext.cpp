#include "editor/chordpalette/ChordPaletteContext.h"

#include "editor/EditorAIState.h"
#include "editor/EditorPreferences.h"
#include "editor/TESKEditor.h"
#include "editor/chords/ChordPreview.h"
#include "editor/chords/ChordPreviewStopper.h"
#include "editor/chords/UIChordSettings.h"
#include "framework/FourCC.h"
#include "framework/PBuffer.h"
#include "framework/PMessage.h"
#include "framework/PTimer.h"
#include "framework/PerBus.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "playback/RTMidiEventHandler.h"
#include "theory/ChordDB.h"
#include "theory/progression/ChordProgressionRuleDB.h"
#include "ui/window/UIKitWindow.h"

#include <cstring>
#include <string_view>

namespace
{
std::atomic<ChordPaletteContext*> gPalette{nullptr};
// Each editor's palette by its bus: a host may run several plug-in instances, each with its Chord Selector.
// Never destroyed, as the editors' registry: a thread a host's exit leaves running may still ask.
PerBus<ChordPaletteContext>& PalettesByBus()
{
    static auto* registry = new PerBus<ChordPaletteContext>();
    return *registry;
}

constexpr int32_t kWholeSongTicks = 0x7FFFFF;
constexpr uint32_t kPreviewWhatBits = 0x4 | 0x8 | 0x10 | 0x20 | 0x40;

bool IsUsableChord(const BasicChord& chord)
{
    return !chord.name.IsEmpty() && chord.intervals.Count() > 0 && chord.valid != 0;
}

bool IsUsableScale(const Scale& scale)
{
    return !scale.name.IsEmpty() && scale.intervals.Count() > 0 && scale.IsValid();
}

// The first rule set of that name in the program's rule library, copied into out.
bool CopyRuleSet(const char* name, ChordProgressionRule& out)
{
    ChordProgressionRuleDB* rules = GetChordProgressionRuleDB();
    if (rules == nullptr || name == nullptr || *name == 0) return false;
    for (int i = 0;; ++i)
    {
        ChordProgressionRule* set = rules->GetRuleSet(i);
        if (set == nullptr) return false;
        if (std::string_view(set->name.String()) == name)
        {
            out = *set;
            return true;
        }
    }
}
} // namespace

const char* DefaultRuleSetForScale(const char* scaleName)
{
    const std::string_view name = scaleName != nullptr ? scaleName : "";
    if (name == "Minor") return "Default Minor Scale Rules";
    if (name == "Harmonic Minor") return "Baroque Harmonic Minor Scale Rules";
    return "Default Major Scale Rules";
}

ChordPaletteContext::ChordPaletteContext(Context* parent, TESKEditor* editor, RTMidiEventHandler* hub)
    : Context(parent, kContextName, kContextDefaultLevel), fEditor(editor), fHub(hub),
      fSettings(ChordPaletteSettings())
{
    Bind();
    LoadBindings(EffectiveState());
    KeepSettingsInPreferences(true);
    // A stored word that previews nothing gets chord and bass.
    if ((static_cast<uint32_t>(fSettings->PreviewOptions()) & kPreviewWhatBits) == 0)
        fSettings->SetPreviewOptions(fSettings->PreviewOptions() | static_cast<int32_t>(0x8));
    currentScale.SetMajor();
    referenceScale2.SetMajor();
    referenceScale3.SetMajor();
    for (const char* topic : {"FragmentDataChanged", "FragmentSelectionChanged", "SongStructureChanged",
                              "SongChanged", "PhraseSelected", "ChordRulesChanged"})
        Subscribe(topic);
    StartPreviewTimeoutThread(editor);
    fPreviewStarted = true;
    if (fHub != nullptr) fHub->AddMIDIInputCallback(&ChordPaletteContext::MidiInputCallback, this, Bus());
    ChordPaletteContext* none = nullptr;
    gPalette.compare_exchange_strong(none, this);
    PalettesByBus().Add(Bus(), this);
}

ChordPaletteContext::~ChordPaletteContext()
{
    // The panel's buttons go with the window: the preview ends without them.
    fPreviewButton = nullptr;
    fLoopButton = nullptr;
    StopProgressionPreview();
    CancelAIProgression();
    if (fEditor != nullptr && fAIButton != nullptr)
        fEditor->AI().SetAIButton(AIButtonRole::ChordPalette, nullptr);
    fAIButton = nullptr;
    UIKitWindow* window = fWindow;
    fWindow = nullptr;
    ChordPaletteContext* self = this;
    gPalette.compare_exchange_strong(self, nullptr);
    PalettesByBus().Remove(this);
    // The input thread makes the timer: it is stopped first, so no new one comes. The timer's deletion
    // waits for its thread, so no detection runs after this.
    if (fHub != nullptr) fHub->RemoveMIDIInputCallback(&ChordPaletteContext::MidiInputCallback, this);
    std::unique_ptr<PTimer> timer;
    {
        const std::lock_guard lock(fKeysMutex);
        fClosing = true;
        timer = std::move(fMidiTimer);
    }
    if (timer) timer->RemoveAllTimers();
    timer.reset();
    if (fPreviewStarted) StopPreviewTimeoutThread(fEditor);
    if (window != nullptr)
    {
        if (viewMode >= 0 && viewMode < 8) windowSizes[viewMode] = window->GetBounds();
    }
    if (savedPreviewFlags != 0)
    {
        fSettings->SetPreviewOptions(savedPreviewFlags);
        savedPreviewFlags = 0;
    }
    SaveBindings(EffectiveState());
    KeepSettingsInPreferences(false);
    if (window != nullptr) window->Quit();
    // The settings outlive the palette: they must not keep its pages' button lists.
    for (uint32_t code :
         {chord_list_code::kList, chord_list_code::kListSlash, chord_list_code::kDegrees,
          chord_list_code::kDegreesSlash, chord_list_code::kPalette, chord_list_code::kProgression})
        fSettings->UnregisterButtonList(code, nullptr);
}

void ChordPaletteContext::KeepSettingsInPreferences(bool keep)
{
    if (fEditor == nullptr) return;
    EditorPreferences& p = fEditor->Preferences();
    UIChordSettings& s = *fSettings;
    if (keep)
    {
        s.colorModeRef = &p.midi_chord_buttons_color_scheme;
        s.previewOptionsRef = &p.midi_chord_buttons_preview_option;
        s.allowNameEntryRef = &p.midi_allow_name_editing_for_doubleclick;
        s.selectNextForMidiInRef = &p.midi_must_select_next_button_for_midi_in;
        s.addNewAtEndRef = &p.midi_must_add_new_button_at_the_end;
        s.midiInEnabledRef = &p.midi_midi_in_is_enabled;
        return;
    }
    // The settings outlive this editor; another editor's palette may have taken them over since. One set of
    // options serves the process: with two editors, the one opened last holds them.
    if (s.colorModeRef != &p.midi_chord_buttons_color_scheme) return;
    s.colorMode = s.ColorMode();
    s.previewOptions = s.PreviewOptions();
    s.allowNameEntry = s.AllowNameEntry();
    s.selectNextForMidiIn = s.SelectNextForMidiIn();
    s.addNewAtEnd = s.AddNewAtEnd();
    s.midiInEnabled = s.MidiInEnabled();
    s.colorModeRef = nullptr;
    s.previewOptionsRef = nullptr;
    s.allowNameEntryRef = nullptr;
    s.selectNextForMidiInRef = nullptr;
    s.addNewAtEndRef = nullptr;
    s.midiInEnabledRef = nullptr;
    // With another editor still open, its preferences hold the options again.
    if (ChordPaletteContext* other = Current(); other != nullptr && other != this)
        other->KeepSettingsInPreferences(true);
}

void ChordPaletteContext::Bind()
{
    Binding{this, &windowSizes, "window_sizes"};
    Binding{this, &lastWindowPosition, "last_window_position", PPoint(100, 100)};
    Binding{this, &viewMode, "chordpopup_mode", 0};
    Binding{this, &parallelsDisplayOption, "parallels_display_option", 0};
    Binding{this, fSettings, "chord_settings"};
    Binding{this, &lastRuleSet, "last_rule_set", ""};
    Binding{this, &lastChordDiversity, "last_chord_diversity", 0.5f};
    Binding{this, &lastAllowReturn, "last_allow_return_to_prevc", 1};
    Binding{this, &lastChordCount, "last_chord_count", 4};
    Binding{this, &lastBorrowedChordCount, "last_borrowed_chord_count", 0};
    Binding{this, &lastBorrowedChordDegrees, "last_borrowed_chord_degrees", 127};
    Binding{this, &doNotAskReset, "do_not_ask_reset_progression", 0};
    Binding{this, &loopProgression, "loop_progression", 0};
    Binding{this, &listConstrain, "list_constrain", 1};
    Binding{this, &listConstrainNotes, "list_constrain_notes", 0};
    Binding{this, &listConstrainNoteMask, "list_constrain_notemask", int16_t(1)};
    Binding{this, &degreesUniversalNotation, "degrees_use_universal_notation", 1};
    Binding{this, &degreesShown, "degrees_shown", 3};
    Binding{this, &degreesConstrain, "degrees_constrain", 1};
    Binding{this, &degreesConstrainNotes, "degrees_constrain_notes", 0};
    Binding{this, &degreesConstrainNoteMask, "degrees_constrain_notemask", int16_t(1)};
    Binding{this, &showAll, "show_all", 2};
    Binding{this, &layoutMaxColumns, "layout_max_coloumns", 10};
    Binding{this, &layoutMaxRowsPerBox, "layout_max_raws_per_box", 4};
    Binding{this, &useSmallChordButtons, "use_small_chord_buttons", 0};
    Binding{this, &co5thShowFlats, "co5th_show_flats", 1};
    Binding{this, &co5thShowParallelMinor, "co5th_show_parallel_minor", 1};
    Binding{this, &co5thShowMajorMinorRings, "co5th_show_major_minor_rings", 0};
    Binding{this, &co5thColorScheme, "co5th_color_scheme", 1};
    Binding{this, &co5thSetScaleOption, "co5th_set_scale_option", 1};
    Binding{this, &aiGenre, "ai_local_genre", ""};
    Binding{this, &aiMood, "ai_local_mood", ""};
    Binding{this, &aiComplexity, "ai_local_complexity", ""};
    Binding{this, &aiExplainRules, "ai_local_explain_rules"};
}

ChordPaletteContext* ChordPaletteContext::Current()
{
    // Code working for one editor gets that editor's palette, else one made outside every editor (as a
    // context on no bus serves every bus), never another editor's; other code the first.
    if (const uint64_t bus = Context::CurrentBus(); bus != 0) return PalettesByBus().Find(bus, true);
    return gPalette.load(std::memory_order_acquire);
}

PRect ChordPaletteContext::StoredSize(int32_t mode) const
{
    if (mode < 0 || mode >= 8) return PRect(0, 0, -1, -1);
    return windowSizes[mode];
}

void ChordPaletteContext::StoreSize(int32_t mode, const PRect& frame)
{
    if (mode >= 0 && mode < 8) windowSizes[mode] = frame;
}

bool ChordPaletteContext::SlotInSong(const SongFragment* slot)
{
    if (slot == nullptr || fEditor == nullptr) return false;
    Song* song = fEditor->GetSong();
    return song != nullptr && song->GetRootFragment() != nullptr &&
           song->GetRootFragment()->FindInTree(slot) != nullptr;
}

void ChordPaletteContext::Status(const char* format, const PString& name)
{
    if (fEditor != nullptr) fEditor->Do(format, name.String());
    if (onStatus)
    {
        const PString text = PString::Format(format, name.String());
        onStatus(text.String());
    }
}

void ChordPaletteContext::WriteChordToSlot(SongFragment* slot)
{
    const Scale* slotScale = slot->GetScale();
    BasicChord chord(currentChord);
    if (slot->chord.degreeMode != 0)
    {
        const bool sameScale = slotScale != nullptr && currentScale.IsSameAs(slotScale);
        if (chord.degreeMode == 0 || !sameScale)
        {
            if (chord.degreeMode != 0) chord.ResolveScaleDegree(&currentScale);
            if (slotScale != nullptr) chord.ConvertToScaleDegree(slotScale);
        }
    }
    else if (chord.degreeMode != 0)
    {
        chord.ResolveScaleDegree(&currentScale);
    }
    slot->chord.Assign(chord, false);
    slot->chord.start = slot->start;
    slot->chord.length = slot->length;
}

bool ChordPaletteContext::ApplyChordToTarget()
{
    const Scale* scale = &currentScale;
    const int32_t scheme = namingScheme;
    switch (fTarget)
    {
    case kTargetProgression:
        if (fProgression.Selected() >= 0)
        {
            const bool done = fProgression.ReplaceSelected(currentChord, scheme, scale);
            if (done && onRebuilt) onRebuilt();
            if (done) RebuildTargetPanel();
            return done;
        }
        if (fProgression.ActiveInsertion() >= 0)
        {
            const bool done =
                fProgression.InsertAt(fProgression.ActiveInsertion(), currentChord, scheme, scale) >= 0;
            if (done) RebuildTargetPanel();
            return done;
        }
        return false;
    case kTargetMasterTrack:
    {
        if (targetFragment == nullptr || fEditor == nullptr) return false;
        // The slot is written under the song lock: the renderer and the views read it meanwhile.
        Song* song = fEditor->LockSong();
        if (song == nullptr) return false;
        SongFragment* slot = targetFragment;
        const bool found =
            song->GetRootFragment() != nullptr && song->GetRootFragment()->FindInTree(slot) != nullptr;
        if (found)
        {
            WriteChordToSlot(slot);
            song->InvalidatePhrasesInFragment(slot);
            song->InvalidateTracks(0, kWholeSongTicks, true);
        }
        else
        {
            targetFragment = nullptr;
            slot = nullptr;
        }
        TESKEditor::UnlockSong(song);
        if (Context* bus = fEditor->GetBusContext()) bus->NotifyAsync("FragmentDataChanged", slot, true);
        BasicChord named(currentChord);
        Status("Chord changed to '%s'", named.GetName(kChordNameStyle, &currentScale));
        // The undo step's snapshot and the song's news reach the other windows; this one is drawn whole
        // again so that it never waits for the pointer to show what it holds.
        if (fWindow != nullptr) fWindow->RedrawAll();
        return found;
    }
    default:
        return false;
    }
}

void ChordPaletteContext::SetPreviewKind(int32_t kind)
{
    previewKind = kind;
    uint32_t what = 0x10;
    if (kind == 5) what = 0x40;
    if (kind == 3) what = 0x20;
    const auto flags = static_cast<uint32_t>(fSettings->PreviewOptions());
    fSettings->SetPreviewOptions(static_cast<int32_t>((flags & ~kPreviewWhatBits) | what));
}

uint32_t ChordPaletteContext::PreviewBrowserPhrase(const PhraseDef* phrase)
{
    auto flags = static_cast<uint32_t>(fSettings->PreviewOptions());
    flags = (flags & ~(chord_preview_option::kWhatMask & ~chord_preview_option::kBrowserPhrase)) |
            chord_preview_option::kBrowserPhrase;
    if ((flags & chord_preview_option::kModeMask) == 0) flags |= chord_preview_option::kWithPreviewInstrument;
    if (fEditor == nullptr) return flags;
    if (phrase == nullptr)
        StopChordPreview(fEditor, flags);
    else
        PreviewPhraseOverChord(fEditor, flags, *phrase, currentChord, &currentScale, fWindow);
    return flags;
}

void ChordPaletteContext::SetChordTarget(ChordTarget target)
{
    // The preview belongs to the panel's Preview button: a new panel or a new progression ends it, while
    // edits of the progression are followed.
    StopProgressionPreview();
    if (target == kTargetPreview && savedPreviewFlags == 0) savedPreviewFlags = fSettings->PreviewOptions();
    if (target == kTargetProgression || target == kTargetMasterTrack || target == kTargetNone)
    {
        fProgression.Select(-1);
        fProgression.ActivateInsertion(-1);
    }
    if (target == kTargetMasterTrack && targetFragment != nullptr && !SlotInSong(targetFragment))
        targetFragment = nullptr;
    fTarget = target;
    if (target == kTargetPreview) SetPreviewKind(previewKind);
    RebuildTargetPanel();
}

void ChordPaletteContext::TakeSlot(SongFragment* slot)
{
    targetFragment = slot;
    if (slot == nullptr || !SlotInSong(slot))
    {
        targetFragment = nullptr;
        return;
    }
    // The effective chord and scale: the first usable one walking up from the slot.
    const BasicChord* chord = nullptr;
    for (const SongFragment* node = slot; node != nullptr && chord == nullptr; node = node->parent)
        if (IsUsableChord(node->chord)) chord = &node->chord;
    currentChord = chord != nullptr ? *chord : BasicChord("tmp");
    const Scale* scale = nullptr;
    for (const SongFragment* node = slot; node != nullptr && scale == nullptr; node = node->parent)
        if (IsUsableScale(node->scale)) scale = &node->scale;
    if (scale == nullptr)
    {
        currentScale.SetMajor();
    }
    else if (std::string_view(scale->name.String()) == "Auto")
    {
        Scale derived(*scale);
        derived.SetFromChord(&currentChord);
        currentScale = derived;
    }
    else
    {
        currentScale = *scale;
    }
    // The rule set the slot's lines name, else the scale's default; an unknown name keeps the current one.
    PString ruleName;
    slot->GetRuleSetName(ruleName);
    if (ruleName.IsEmpty()) ruleName.SetTo(DefaultRuleSetForScale(currentScale.name.String()));
    CopyRuleSet(ruleName.String(), currentRuleSet);
    lastFragment = slot;
}

bool ChordPaletteContext::MoveToNextSlot()
{
    if (targetFragment == nullptr || fEditor == nullptr) return false;
    Song* song = fEditor->LockSong();
    if (song == nullptr) return false;
    SongFragment* root = song->GetRootFragment();
    SongFragment* next = nullptr;
    if (root != nullptr && root->FindInTree(targetFragment) != nullptr)
    {
        next = song->GetNextFragment(targetFragment, 1);
        if (next == root) next = nullptr;
        if (next != nullptr)
        {
            root->ClearSelection(nullptr);
            next->selected = true;
        }
    }
    TESKEditor::UnlockSong(song);
    if (next == nullptr) return false;
    // Taken before the news goes out: the palette's own copy of it then finds the target selected already.
    TakeSlot(next);
    if (Context* bus = fEditor->GetBusContext()) bus->NotifyAsync("FragmentSelectionChanged", next, true);
    RefreshForCurrentChord();
    return true;
}

void ChordPaletteContext::FollowSelection()
{
    if (fTarget != kTargetMasterTrack || fEditor == nullptr) return;
    Song* song = fEditor->GetSong();
    if (song == nullptr || song->GetRootFragment() == nullptr) return;
    SongFragment::List selected;
    song->GetRootFragment()->CollectSelected(selected, 3, 6);
    if (selected.IsEmpty()) return;
    for (SongFragment* slot : selected)
        if (slot == targetFragment) return;
    TakeSlot(selected.ItemAt(0));
    if (fWindow == nullptr) return;
    if (IsWindowVisible())
        RefreshForCurrentChord();
    else
        RebuildWindow();
}

bool ChordPaletteContext::MessageReceived(PMessage* message)
{
    if (message == nullptr) return false;
    switch (message->what)
    {
    case FourCC("Clo!"):
    {
        PMessage close(FourCC("Clo!"));
        PostToWindow(&close);
        return true;
    }
    case kContextEventCode:
    case FourCC("crul"):
        // The chord, scale and rule set the pages draw from change only on the palette window's thread.
        PostToWindow(message);
        return true;
    case FourCC("ModF"):
    case FourCC("ModP"):
        PostToWindow(message);
        return true;
    default:
        return Context::MessageReceived(message);
    }
}

void ChordPaletteContext::RefreshForCurrentChord()
{
    fSettings->SetVoicingName(currentChord.VoicingNameText());
    if (fWindow == nullptr) return;
    RebuildWindow();
}

void ChordPaletteContext::PostToWindow(PMessage* message)
{
    if (fWindow != nullptr && fWindow->IsRunning())
    {
        PMessage copy(*message);
        copy.handler = [this](PMessage* posted, void*)
        {
            HandleWindowMessage(posted);
            return true;
        };
        fWindow->PostMessage(&copy);
        return;
    }
    // No looper yet (or a test's window that runs none): the work is done here.
    HandleWindowMessage(message);
}

void ChordPaletteContext::OpenForFragment(bool forceOpen, SongFragment* slot, const PPoint* at)
{
    if (fWindow == nullptr && !forceOpen) return;
    if (!EnsureWindow()) return;
    PMessage open(FourCC("ModF"));
    open.AddPointer("fragment", slot);
    const bool relative = fEditor != nullptr && fEditor->Options().relativePlacement != 0;
    open.AddPoint("position", at != nullptr ? *at : relative ? PPoint(-1, -1) : lastWindowPosition);
    open.AddBool("force_open", forceOpen);
    PostToWindow(&open);
}

void ChordPaletteContext::OpenForProgression(const ChordProgression* progression, const char* group)
{
    if (!EnsureWindow()) return;
    // The record may go before the window reads it: the message carries a copy's chords by value.
    PMessage open(FourCC("ModP"));
    if (progression != nullptr)
    {
        PBuffer flat(1024);
        progression->Flatten(&flat);
        open.AddData("progression_data", FourCC("RAWT"), static_cast<uint32_t>(flat.Length()), flat.Data());
    }
    open.AddString("group", group != nullptr ? group : "");
    open.AddPoint("position", lastWindowPosition);
    open.AddBool("force_open", true);
    PostToWindow(&open);
}

void ChordPaletteContext::OpenForPreview(int32_t kind)
{
    if (!EnsureWindow()) return;
    previewKind = kind;
    SetChordTarget(kTargetPreview);
    RebuildWindow();
    ShowWindow();
}

void ChordPaletteContext::HandleBusMessage(PMessage* message)
{
    if (message->what == FourCC("crul"))
    {
        const char* rule = message->GetString("rulename", 0);
        CopyRuleSet(rule, currentRuleSet);
        return;
    }
    const char* name = message->GetString("name", 0);
    const std::string_view event = name != nullptr ? name : "";
    // The topic arrives whole ("<sender>:<name>"): compare its last part.
    const std::string_view last =
        event.substr(event.rfind(':') == std::string_view::npos ? 0 : event.rfind(':') + 1);
    if (last == "SongChanged" || last == "SongStructureChanged")
    {
        if (fTarget == kTargetMasterTrack && targetFragment != nullptr && !SlotInSong(targetFragment))
        {
            targetFragment = nullptr;
            if (fWindow != nullptr) fWindow->Hide();
        }
    }
    else if (last == "FragmentSelectionChanged")
    {
        FollowSelection();
    }
    else if (last == "ChordRulesChanged")
    {
        if (!lastRuleSet.IsEmpty()) CopyRuleSet(currentRuleSet.name.String(), currentRuleSet);
    }
}

void ChordPaletteContext::HandleWindowMessage(PMessage* message)
{
    if (message->what == kContextEventCode || message->what == FourCC("crul"))
    {
        HandleBusMessage(message);
        return;
    }
    const bool forceOpen = message->GetBool("force_open");
    switch (message->what)
    {
    case FourCC("Clo!"):
        CloseWindow();
        return;
    case FourCC("ModP"):
    {
        ChordProgression loaded;
        const void* data = nullptr;
        uint32_t size = 0;
        if (message->FindData("progression_data", &data, &size) == 0 && data != nullptr)
        {
            PBuffer in = PBuffer::Borrow(data, static_cast<int32_t>(size));
            if (loaded.Unflatten(&in) != 0) loaded.CopyFrom(nullptr, false);
        }
        fProgression.Load(&loaded);
        const char* group = message->GetString("group", 0);
        progressionGroup.SetTo(group != nullptr ? group : "");
        SetChordTarget(kTargetProgression);
        RebuildWindow();
        break;
    }
    case FourCC("ModF"):
    {
        const ChordTarget old = fTarget;
        void* pointer = nullptr;
        message->FindPointer("fragment", &pointer);
        fTarget = kTargetMasterTrack;
        // The pointer is only looked up, never followed, until the song is known to hold it.
        SongFragment* slot = static_cast<SongFragment*>(pointer);
        if (slot != nullptr && SlotInSong(slot))
            TakeSlot(slot);
        else
            targetFragment = nullptr;
        if (old == kTargetMasterTrack && fWindow != nullptr && IsWindowVisible())
            RefreshForCurrentChord();
        else
        {
            SetChordTarget(kTargetMasterTrack);
            RebuildWindow();
        }
        PPoint position(-1, -1);
        if (message->FindPoint("position", &position) == 0 && position.x >= 0 && fWindow != nullptr)
            fWindow->MoveTo(position);
        break;
    }
    default:
        return;
    }
    if (forceOpen) ShowWindow();
}
