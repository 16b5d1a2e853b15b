#include "editor/chords/UIVirtualKeyboardPanel.h"

#include "editor/TESKEditor.h"
#include "framework/Context.h"
#include "framework/FourCC.h"
#include "framework/PFont.h"
#include "framework/PFontManager.h"
#include "framework/PLock.h"
#include "framework/PMessage.h"
#include "framework/PString.h"
#include "model/song/Song.h"
#include "model/song/TimedEventList.h"
#include "model/song/Track.h"
#include "playback/AudioRenderer.h"
#include "playback/NoteMonitor.h"
#include "theory/BasicChord.h"
#include "theory/ChordDB.h"
#include "theory/IntervalLabel.h"
#include "theory/PitchClass.h"
#include "theory/Scale.h"
#include "theory/ScaleNameLists.h"
#include "ui/toolkit/IntervalColours.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UIString.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <initializer_list>
#include <thread>

namespace
{
constexpr int32_t kNoSourceTrack = INT32_MIN;
constexpr int32_t kSelectedTrack = Song::kFirstSelectedTrackId;
constexpr int32_t kNoTrack = -1;
constexpr int kShowFlags = 73;
constexpr float kDefaultPosition = 100;
constexpr uint32_t kRoundedToken = 0xA30000;
constexpr uint32_t kLabelToken = 0xF30000;
constexpr uint32_t kIntervalToken = 0x2B0000;
constexpr uint32_t kDegreeToken = 0x2C0000;
constexpr uint32_t kPlainNoteToken = 0x2D0000;
constexpr uint32_t kIconColour = 0xA00000;
constexpr uint32_t kIconOnColour = 0xA10000;
constexpr int64_t kWorkerStopMicros = 400'000;
// While the panel is hidden the worker looks at the queue less often.
constexpr auto kShownPause = std::chrono::milliseconds(4);
constexpr auto kHiddenPause = std::chrono::milliseconds(40);

// What the renderer's thread, the display worker and the window's thread share. It outlives every panel: a
// renderer that read the monitor just before a panel went still finds it.
struct keyboard_display
{
    vkeyboard::DisplayQueue queue;
    std::atomic<bool> shown{false};
    std::atomic<int32_t> filter{kNoSourceTrack};
    // The last display word of each key, and which keys have one not yet shown.
    std::array<std::atomic<uint32_t>, 128> words{};
    std::array<std::atomic<uint64_t>, 2> touched{};
    std::atomic<bool> clear{false};
    std::atomic<UIVirtualKeyboardPanel*> panel{nullptr};
    // The worker is between taking words and handing them to the window.
    std::atomic<bool> busy{false};
};

keyboard_display& Display()
{
    static auto* display = new keyboard_display;
    return *display;
}

// One word into the per-key tables (worker or window thread).
void CollectWord(keyboard_display& display, uint32_t word)
{
    if (word == vkeyboard::kClearKeys)
    {
        for (auto& touched : display.touched)
            touched.store(0, std::memory_order_relaxed);
        display.clear.store(true, std::memory_order_release);
        return;
    }
    const uint32_t key = word & 0x7F;
    display.words[key].store(word, std::memory_order_relaxed);
    display.touched[key >> 6].fetch_or(uint64_t{1} << (key & 63), std::memory_order_release);
}

float Base()
{
    return PFontManager::ScaleSize(1.0f);
}

UIElement* FixedSpacer(const char* name, float width)
{
    return new UIElement(PRect{0, 0, width, 1}, name, 0, width, width, 1, 1, -2, 0);
}

UIButton* ToolIcon(const char* label, uint32_t icon, bool toggle, const char* help, float scale, bool rounded,
                   std::function<void(UIButton*)> click)
{
    auto* button = new UIButton(label, std::move(click));
    button->SetupAsIconButton(icon, icon, !toggle, help, 0, scale, kIconColour, kIconOnColour);
    if (rounded) button->SetRounded(kRoundedToken, -1, false);
    button->SetName(label);
    return button;
}

// The notes 0, 12 … 120 by name and octave, the one equal to marked checked.
UIPopUp* OctaveNotes(int marked)
{
    auto* popUp = new UIPopUp();
    for (int note = 0; note <= 120; note += 12)
        popUp->AddItem(new UIMenuItem(GetNoteName(note, true, nullptr, true).String(), PValue(note)))
            ->SetMarked(note == marked);
    return popUp;
}

void MarkValue(UIMenuField* field, int value)
{
    if (field == nullptr) return;
    UIPopUp* popUp = field->GetPopUp();
    for (int i = 0; i < popUp->CountItems(); ++i)
    {
        UIMenuItem* item = popUp->ItemAt(i);
        item->SetMarked(!item->IsSeparator() && item->GetData()->GetInt32() == value);
    }
    field->UpdateLabel();
    field->Invalidate();
}

int ItemValue(UIMenuItem* item, int fallback)
{
    return item != nullptr ? item->GetData()->GetInt32() : fallback;
}

bool PlayableTrack(const Track* track)
{
    return track != nullptr && track->type < Track::kTypeGuitarChords &&
           track->id != Track::kPreviewTrackId && track->id != Track::kPreviewTrackId2;
}

PString HeldChordName(const std::vector<uint8_t>& keys, Scale* scale)
{
    ChordDB* database = GetChordDB();
    if (database == nullptr || keys.size() < 2) return PString("-");
    BasicChord chord;
    database->FindOrCreateChord(keys.data(), static_cast<int>(keys.size()), &chord, false, false);
    // The label shows plain text: the full name's style markup is left out.
    return chord.GetDisplayNamePlain(0, scale, true, false);
}
PString ComputerKeysHelp(int layout)
{
    return PString::Format("Play the keyboard from your computer keyboard\n%s",
                           vkeyboard::TypedLayoutHelp(layout));
}
} // namespace

void UIVirtualKeys::Notify(uint32_t code)
{
    UIKeyboard::Notify(code);
    if ((code == ui_notify::kHide || code == ui_notify::kRemove || code == ui_notify::kFocusLost) && onLetGo)
        onLetGo();
    if (code == ui_notify::kNoteNamesChanged && onNoteNamesChanged) onNoteNamesChanged();
}

UIVirtualKeyboardPanel::UIVirtualKeyboardPanel(TESKEditor* editor)
    : UIInspector(editor != nullptr ? editor->GetBusContext() : nullptr, "Virtual Keyboard", 1),
      fEditor(editor)
{
    title = "Keyboard";
    // With the source "Selected", another selected track ends the keyboard's notes on the one before.
    Subscribe("TrackSelectionChanged");
    // A position set while the song stands shows the source track's notes there.
    Subscribe("TimelinePositionChanged");
}

UIVirtualKeyboardPanel::~UIVirtualKeyboardPanel()
{
    keyboard_display& display = Display();
    UIVirtualKeyboardPanel* self = this;
    if (display.panel.compare_exchange_strong(self, nullptr))
    {
        display.shown.store(false);
        display.filter.store(kNoSourceTrack);
    }
    ReleaseOwnNotes();
    fStop.store(true);
    fWorker.reset();
    if (fEditor != nullptr && fBuilt)
    {
        fEditor->Live().SetVirtualKeyboardNoteHook({});
        fEditor->Live().SetKeyboardLiveStateListener({});
    }
    // The inspector closes the layer and deletes the keyboard after this panel's members are gone: the
    // keyboard's callbacks must not reach them then.
    if (fKeyboard != nullptr)
    {
        fKeyboard->onChanged = nullptr;
        fKeyboard->onSecondary = nullptr;
        fKeyboard->onLetGo = nullptr;
        fKeyboard->onNoteNamesChanged = nullptr;
    }
}

void UIVirtualKeyboardPanel::Open()
{
    if (fEditor == nullptr) return;
    UIWindowBase* window = fEditor->GetWindow();
    if (fBuilt)
    {
        ShowAt(window);
        return;
    }
    EditorPreferences& p = fEditor->Preferences();
    const PPoint stored = p.virtual_keyboard_position;
    layerFrames[0] =
        stored.x != 0 && stored.y != 0 ? PRect{stored.x, stored.y, stored.x, stored.y} : PRect{0, 0, -1, -1};
    fView = new UIElement(VERTICAL, "virtual keyboard view", 0, 0);
    fView->SetMargins(Base(), 0, Base(), 0);
    fView->SetContext(this);
    AddViewButton(nullptr, kPropertiesKind, 0, fView);
    fWorker = std::make_unique<BackgroundWorker>("VKeyboard", kWorkerStopMicros, true,
                                                 [this](int32_t) { return RunDisplayWorker(); });
    if (p.source_track_id == 0)
        if (Song* song = fEditor->GetSong())
            for (Track* track : song->tracks)
                if (track != nullptr && track->type < Track::kTypeGuitarChords &&
                    track->id != Track::kPreviewTrackId)
                {
                    p.source_track_id = track->id;
                    break;
                }
    BuildView();
    fBuilt = true;
    fEditor->Live().SetKeyboardLiveStateListener(
        [this](signed char state)
        {
            if (state == 0 && fKeyboard != nullptr)
            {
                fKeyboard->ClearAll();
                fKeyboard->Invalidate();
            }
            else if (state == 1)
                RefreshColours();
        });
    // The live input's notes, while "enable_midi_in_for_keyboard" is on (the editor checks it).
    fEditor->Live().SetVirtualKeyboardNoteHook(
        [this](int32_t note, int32_t velocity)
        {
            if (fKeyboard == nullptr) return;
            fKeyboard->SetSelection(note, static_cast<uint8_t>(velocity));
            fLitByDisplay[static_cast<size_t>(note)] = velocity > 0;
            NameSelectedChord();
            fKeyboard->Invalidate();
        });
    // Words an earlier panel left unshown are not this one's: the monitor posts nothing while no panel is
    // shown, so the tables can be emptied here.
    keyboard_display& display = Display();
    uint32_t stale = 0;
    while (display.queue.Pop(&stale))
    {
    }
    for (auto& touched : display.touched)
        touched.store(0);
    display.clear.store(false);
    display.panel.store(this);
    ShowAt(window);
    SetNoteMonitor(&UIVirtualKeyboardPanel::RendererEventHook);
    fWorker->Post(0);
}

void UIVirtualKeyboardPanel::ShowAt(UIWindowBase* window)
{
    PPoint at(kDefaultPosition, kDefaultPosition);
    if (defaultPlace) at = defaultPlace();
    if (fEditor != nullptr)
    {
        const PPoint stored = fEditor->Preferences().virtual_keyboard_position;
        if (stored.x != 0 || stored.y != 0) at = stored;
    }
    UpdateSourceFilter();
    Display().shown.store(true);
    if (window != nullptr) displayer.Go(window, at, kShowFlags);
    if (onShownChanged) onShownChanged(true);
}

void UIVirtualKeyboardPanel::Close()
{
    ReleaseOwnNotes();
    Display().shown.store(false);
    displayer.Close();
    if (onShownChanged) onShownChanged(false);
}

bool UIVirtualKeyboardPanel::IsShown() const
{
    return fBuilt && displayer.IsOpen();
}

bool UIVirtualKeyboardPanel::MessageReceived(PMessage* message)
{
    if (message != nullptr && message->what == FourCC("Clos"))
    {
        if (fEditor != nullptr) fEditor->Keyboard().SetKeyboardOpen(false);
        Close();
        return true;
    }
    const char* name = nullptr;
    if (message != nullptr && message->what == kContextEventCode && message->FindString("name", &name) == 0 &&
        name != nullptr && std::strstr(name, "TimelinePositionChanged") != nullptr && fBuilt && IsShown() &&
        !fEditor->IsSongPlaying())
    {
        // The notice may come from the song view's cursor thread: the keys are set on the window's.
        const auto position = static_cast<int32_t>(message->GetInt32("state"));
        if (UIWindowBase* window = fEditor->GetWindow())
            window->PostLambda(
                [panel = this, position](PMessage*, void*)
                {
                    if (Display().panel.load() == panel && panel->IsShown() &&
                        !panel->fEditor->IsSongPlaying())
                        panel->ShowSourceTrackNotes(position);
                    return true;
                });
        return true;
    }
    if (message != nullptr && message->what == kContextEventCode && message->FindString("name", &name) == 0 &&
        name != nullptr && std::strstr(name, "TrackSelectionChanged") != nullptr && fBuilt &&
        fEditor->Preferences().source_track_id == kSelectedTrack)
    {
        Track* target = TargetTrack();
        if (fHasLastTarget && (target == nullptr || target->id != fLastTargetId)) ReleaseOwnNotes();
        UpdateSourceFilter();
    }
    return UIInspector::MessageReceived(message);
}

UIElement* UIVirtualKeyboardPanel::BuildToolRow()
{
    EditorPreferences& p = fEditor->Preferences();
    auto* row = new UIElement(HORIZONTAL, "virtual keyboard tools", 0, 0.5f);
    row->AddChild(FixedSpacer("spacer", 2 * Base()));
    UIButton* range = ToolIcon("width", FourCC("wid2"), false, "Set keyboard range", 0.9f, false, nullptr);
    range->SetEnabled(false);
    row->AddChild(range);
    fLowestField = new UIMenuField(
        "", "", 0, OctaveNotes(p.virtual_keyboard_minnote), UIMF_MARK_CHOSEN | UIMF_SHOW_MARKED,
        [this](UIMenuField*, UIMenuItem* item)
        { ChooseLowest(ItemValue(item, fEditor->Preferences().virtual_keyboard_minnote)); });
    fLowestField->SetHelpText("Select keyboard lowest note");
    fLowestField->SetName("lowest note");
    fHighestField = new UIMenuField(
        "", "", 0, OctaveNotes(p.virtual_keyboard_maxnote), UIMF_MARK_CHOSEN | UIMF_SHOW_MARKED,
        [this](UIMenuField*, UIMenuItem* item)
        { ChooseUpper(ItemValue(item, fEditor->Preferences().virtual_keyboard_maxnote)); });
    fHighestField->SetHelpText("Select keyboard highest note");
    fHighestField->SetName("highest note");
    row->AddChildren(fLowestField, new UIString("-", false), fHighestField);
    row->AddChild(FixedSpacer("spacer", 0.6f * Base()));
    row->AddChild(ToolIcon("extend", FourCC("zomo"), false,
                           "Resize keyboard to smaller\nThe mouse wheel is also usable over the keyboard.",
                           0.9f, true, [this](UIButton*) { Resize(-1); }));
    row->ChildAt(row->CountChildren() - 1)->SetName("smaller");
    row->AddChild(ToolIcon("extend", FourCC("zoom"), false,
                           "Resize keyboard to bigger\nThe mouse wheel is also usable over the keyboard.",
                           0.9f, true, [this](UIButton*) { Resize(1); }));
    row->ChildAt(row->CountChildren() - 1)->SetName("bigger");
    row->AddChild(FixedSpacer("spacer", 0.6f * Base()));
    fChordModeButton = ToolIcon("chordmode", FourCC("chrd"), true, "Select multiple notes at once", 0.9f,
                                true, [this](UIButton* button) { SetChordMode(button->GetState() != 0); });
    fChordModeButton->SetState(p.virtual_keyboard_chord_mode != 0 ? 1 : 0);
    row->AddChild(fChordModeButton);
    row->AddChild(new UIElement(PRect{0, 0, 1, 1}, "flexible spacer", 0, 1, 64000, 1, 1, 1, 0));
    fSourceField = new UIMenuField("Source:", "Select a source track", 0, new UIPopUp(),
                                   UIMF_MARK_CHOSEN | UIMF_SHOW_MARKED,
                                   [this](UIMenuField*, UIMenuItem* item) {
                                       ChooseSource(ItemValue(item, fEditor->Preferences().source_track_id));
                                   });
    fSourceField->SetName("source");
    fSourceField->SetBeforeOpen([this](UIPopUp*) { FillSourceMenu(); });
    row->AddChild(fSourceField);
    fMIDIInputButton =
        ToolIcon("midi in", FourCC("MIDI"), true, "Enable MIDI input notes display", 1.0f, false,
                 [this](UIButton* button)
                 {
                     fEditor->Preferences().enable_midi_in_for_keyboard = button->GetState() != 0 ? 1 : 0;
                     fEditor->Live().PublishRealTimePreferences();
                 });
    fMIDIInputButton->SetState(p.enable_midi_in_for_keyboard != 0 ? 1 : 0);
    row->AddChild(fMIDIInputButton);
    fComputerKeysButton = ToolIcon("computer keys", FourCC("keyb"), true,
                                   ComputerKeysHelp(p.virtual_keyboard_key_layout).String(), 0.9f, true,
                                   [this](UIButton* button) { SetComputerKeys(button->GetState() != 0); });
    fComputerKeys = p.virtual_keyboard_computer_keys != 0;
    fComputerKeysButton->SetState(fComputerKeys ? 1 : 0);
    row->AddChild(fComputerKeysButton);
    return row;
}

void UIVirtualKeyboardPanel::BuildView()
{
    EditorPreferences& p = fEditor->Preferences();
    fToolRow = BuildToolRow();
    headerElement = fToolRow;
    PFontManager* fonts = PFontManager::Get();
    PFont* font = fonts->GetFont("chord", 0, -2 * fonts->GetFontHeight(), 0);
    fChordLabel = new UIString("-", font, kLabelToken, false);
    if (font != nullptr) font->Release();
    fChordLabel->SetName("chord label");
    fView->AddChild(fChordLabel);
    const vkeyboard::keyboard_range range =
        vkeyboard::AfterUpperChosen(p.virtual_keyboard_minnote, p.virtual_keyboard_maxnote);
    fKeyboard = new UIVirtualKeys(std::clamp(range.lowest, 0, 116), std::clamp(range.upper - 1, 11, 127),
                                  static_cast<int>(p.virtual_keyboard_size * Base()), true);
    fKeyboard->SetName("virtual keyboard");
    fKeyboard->labelMode = 0;
    fKeyboard->cLabelsBelow = true;
    fKeyboard->toggleMode = p.virtual_keyboard_chord_mode != 0;
    fKeyboard->wheelResizing = true;
    fKeyboard->onChanged = [this](UIKeyboard*) { KeysChanged(); };
    fKeyboard->onSecondary = [this](UIKeyboard*) { ResetKeys(); };
    fKeyboard->onLetGo = [this] { ReleaseOwnNotes(); };
    fKeyboard->onNoteNamesChanged = [this] { RenameRangeNotes(); };
    fView->AddChild(fKeyboard);
    RefreshColours();
}

Track* UIVirtualKeyboardPanel::TargetTrack() const
{
    Song* song = fEditor != nullptr ? fEditor->GetSong() : nullptr;
    if (song == nullptr) return nullptr;
    const int32_t id = fEditor->Preferences().source_track_id;
    if (id == kNoTrack) return nullptr;
    if (Track* track = song->GetTrackByID(id)) return track;
    // "Selected" without a selected track (a new composition has none) plays the first track that can, so
    // that the keys are heard before anything was selected.
    if (id == kSelectedTrack)
        for (Track* track : song->tracks)
            if (PlayableTrack(track)) return track;
    return nullptr;
}

void UIVirtualKeyboardPanel::SendNote(int32_t trackId, int note, int velocity)
{
    Song* song = fEditor != nullptr ? fEditor->GetSong() : nullptr;
    AudioRenderer* output = fEditor != nullptr ? fEditor->GetAudioRenderer() : nullptr;
    if (song == nullptr || output == nullptr) return;
    const Track* track = song->GetTrackByID(trackId);
    if (track == nullptr || track->id != trackId) return;
    output->PlayPreviewEvent(&track->instrument, static_cast<uint8_t>(track->channel & 0xFF), note, velocity,
                             AudioRenderer::kNoArticulation);
}

void UIVirtualKeyboardPanel::KeysChanged()
{
    if (fKeyboard == nullptr) return;
    std::vector<uint8_t> held;
    for (int note = 0; note < 128; ++note)
        if (fKeyboard->IsSelected(note) && !fLitByDisplay[static_cast<size_t>(note)])
            held.push_back(static_cast<uint8_t>(note));
    Track* target = TargetTrack();
    // The notes started on another track end there: a note-off never goes to a track that did not sound it.
    if (fHasLastTarget && (target == nullptr || target->id != fLastTargetId))
    {
        for (uint8_t note : fHeld)
        {
            SendNote(fLastTargetId, note, 0);
            // Its key goes up with it: only keys pressed for the new track stay down.
            fKeyboard->SetSelection(note, 0);
            held.erase(std::remove(held.begin(), held.end(), note), held.end());
        }
        fHeld.clear();
        fKeyboard->Invalidate();
    }
    fHasLastTarget = target != nullptr;
    if (target != nullptr) fLastTargetId = target->id;
    if (target != nullptr)
    {
        for (uint8_t note : held)
            if (std::find(fHeld.begin(), fHeld.end(), note) == fHeld.end())
                SendNote(target->id, note, fKeyboard->Selection(note));
        for (uint8_t note : fHeld)
            if (std::find(held.begin(), held.end(), note) == held.end()) SendNote(target->id, note, 0);
    }
    fHeld = target != nullptr ? held : std::vector<uint8_t>{};
    UpdateSourceFilter();

    if (fEditor->Preferences().virtual_keyboard_chord_mode != 0)
    {
        Song* song = fEditor->GetSong();
        Scale* scale = song != nullptr
                           ? const_cast<Scale*>(song->GetScaleAt(fEditor->GetSongViewPort().Cursor()))
                           : nullptr;
        SetChordLabel(held.size() < 2 ? "-" : HeldChordName(held, scale).String());
    }
    else
        SetChordLabel(held.empty() ? "-" : GetNoteName(held.front(), true, nullptr, true).String());
}

void UIVirtualKeyboardPanel::ResetKeys()
{
    if (fKeyboard == nullptr) return;
    fTypedNotes.fill(-1);
    if (fHasLastTarget)
        for (uint8_t note : fHeld)
            SendNote(fLastTargetId, note, 0);
    fHeld.clear();
    fLitByDisplay.fill(false);
    SetChordLabel("-");
    fKeyboard->ClearAll();
    fKeyboard->Invalidate();
}

void UIVirtualKeyboardPanel::SetComputerKeys(bool on)
{
    fComputerKeys = on;
    fEditor->Preferences().virtual_keyboard_computer_keys = on ? 1 : 0;
    if (fComputerKeysButton != nullptr && fComputerKeysButton->GetState() != (on ? 1 : 0))
    {
        fComputerKeysButton->SetState(on ? 1 : 0);
        fComputerKeysButton->Invalidate();
    }
    // Switched off with keys held down: their releases would no longer reach the keyboard.
    if (!on) ReleaseTypedKeys();
}

void UIVirtualKeyboardPanel::ReleaseTypedKeys()
{
    if (fKeyboard == nullptr) return;
    bool released = false;
    for (int16_t& note : fTypedNotes)
    {
        if (note >= 0) fKeyboard->SetSelection(note, 0);
        released = released || note >= 0;
        note = -1;
    }
    if (!released) return;
    KeysChanged();
    fKeyboard->Invalidate();
}

void UIVirtualKeyboardPanel::TypedKeysChanged()
{
    if (fComputerKeysButton != nullptr)
        fComputerKeysButton->SetHelpText(
            ComputerKeysHelp(fEditor->Preferences().virtual_keyboard_key_layout));
    ReleaseTypedKeys();
}

bool UIVirtualKeyboardPanel::TypedKey(int32_t key, int32_t modifiers, bool down)
{
    constexpr int32_t kShortcutModifiers = 0xF; // Shift, Ctrl, Alt, command
    constexpr uint8_t kTypedVelocity = 100;
    if (fKeyboard == nullptr || key <= 0 || key >= vkeyboard::kTypedKeyCodes) return false;
    int16_t& held = fTypedNotes[static_cast<size_t>(key)];
    if (!down)
    {
        // A release ends the note its press started, whatever the switch and the modifiers are now.
        if (held < 0) return false;
        fKeyboard->SetSelection(held, 0);
        held = -1;
        KeysChanged();
        fKeyboard->Invalidate();
        return true;
    }
    const bool taken = fComputerKeys || fEditor->Keyboard().KeysPlayNotes();
    if (!taken || !IsShown() || (modifiers & kShortcutModifiers) != 0) return false;
    const int lowest = fKeyboard->LowNote();
    const int highest = fKeyboard->HighNote();
    const int layout = fEditor->Preferences().virtual_keyboard_key_layout;
    if (const int step = vkeyboard::TypedOctaveStep(key, layout); step != 0)
    {
        fTypedBase = vkeyboard::TypedBaseAfterShift(fTypedBase, step, lowest, highest);
        return true;
    }
    const int semitone = vkeyboard::TypedKeySemitone(key, layout);
    if (semitone < 0) return false;
    // The key held down repeats its press: the note sounds once.
    if (held >= 0) return true;
    fTypedBase = vkeyboard::TypedBaseAfterShift(fTypedBase, 0, lowest, highest);
    const int note = fTypedBase + semitone;
    // Past the last key nothing sounds, but the letter is still the keyboard's.
    if (note > highest || note > 127) return true;
    held = static_cast<int16_t>(note);
    fLitByDisplay[static_cast<size_t>(note)] = false;
    fKeyboard->SetSelection(note, kTypedVelocity);
    KeysChanged();
    fKeyboard->Invalidate();
    return true;
}

void UIVirtualKeyboardPanel::ReleaseOwnNotes()
{
    fTypedNotes.fill(-1);
    if (fHasLastTarget)
        for (uint8_t note : fHeld)
            SendNote(fLastTargetId, note, 0);
    fHeld.clear();
    fHasLastTarget = false;
    if (fKeyboard == nullptr) return;
    fLitByDisplay.fill(false);
    SetChordLabel("-");
    fKeyboard->ClearSelectionAndLabels();
    fKeyboard->Invalidate();
}

void UIVirtualKeyboardPanel::SetChordLabel(const char* text)
{
    if (fChordLabel == nullptr) return;
    if (fChordLabel->GetText() == text) return;
    fChordLabel->SetText(text);
    // A longer name needs a wider label.
    fChordLabel->RequestRelayout();
    fChordLabel->Invalidate();
}

void UIVirtualKeyboardPanel::RenameRangeNotes()
{
    for (UIMenuField* field : {fLowestField, fHighestField})
    {
        if (field == nullptr) continue;
        UIPopUp* popUp = field->GetPopUp();
        for (int i = 0; i < popUp->CountItems(); ++i)
        {
            UIMenuItem* item = popUp->ItemAt(i);
            if (!item->IsSeparator())
                item->SetLabel(GetNoteName(item->GetData()->GetInt32(), true, nullptr, true).String());
        }
        field->UpdateLabel();
        field->RequestRelayout();
        field->Invalidate();
    }
}

void UIVirtualKeyboardPanel::NameSelectedChord()
{
    if (fKeyboard == nullptr) return;
    std::vector<uint8_t> keys;
    for (int note = 0; note < 128; ++note)
        if (fKeyboard->IsSelected(note)) keys.push_back(static_cast<uint8_t>(note));
    Song* song = fEditor->GetSong();
    Scale* scale =
        song != nullptr ? const_cast<Scale*>(song->GetScaleAt(fEditor->GetSongViewPort().Cursor())) : nullptr;
    SetChordLabel(keys.size() < 2 ? "-" : HeldChordName(keys, scale).String());
}

void UIVirtualKeyboardPanel::ChooseLowest(int note)
{
    EditorPreferences& p = fEditor->Preferences();
    const vkeyboard::keyboard_range range = vkeyboard::AfterLowestChosen(note, p.virtual_keyboard_maxnote);
    ApplyRange(range.lowest, range.upper);
}

void UIVirtualKeyboardPanel::ChooseUpper(int note)
{
    EditorPreferences& p = fEditor->Preferences();
    const vkeyboard::keyboard_range range = vkeyboard::AfterUpperChosen(p.virtual_keyboard_minnote, note);
    ApplyRange(range.lowest, range.upper);
}

void UIVirtualKeyboardPanel::ApplyRange(int lowest, int upper)
{
    EditorPreferences& p = fEditor->Preferences();
    lowest = std::clamp(lowest, 0, 116);
    upper = std::clamp(upper, lowest + 12, 128);
    p.virtual_keyboard_minnote = static_cast<int16_t>(lowest);
    p.virtual_keyboard_maxnote = static_cast<int16_t>(upper);
    MarkValue(fLowestField, lowest);
    MarkValue(fHighestField, upper);
    if (fKeyboard == nullptr) return;
    fKeyboard->SetRange(lowest, std::max(upper - 1, 11));
    fKeyboard->CalculateLimits();
    fKeyboard->RequestRelayout();
    if (displayer.root != nullptr) UIElement::RequestRelayout(displayer.root);
}

void UIVirtualKeyboardPanel::Resize(int step)
{
    if (fKeyboard == nullptr) return;
    fKeyboard->MouseWheel(PPoint(0, 0), static_cast<float>(step), 0);
    fEditor->Preferences().virtual_keyboard_size = static_cast<float>(fKeyboard->KeyLength()) / Base();
}

void UIVirtualKeyboardPanel::SetChordMode(bool on)
{
    fEditor->Preferences().virtual_keyboard_chord_mode = on ? 1 : 0;
    if (fChordModeButton != nullptr && (fChordModeButton->GetState() != 0) != on)
        fChordModeButton->SetState(on ? 1 : 0);
    if (fKeyboard == nullptr) return;
    fKeyboard->SetToggleMode(on);
    // The toggle clears the selection without telling: the keys that sounded end now.
    KeysChanged();
}

void UIVirtualKeyboardPanel::FillSourceMenu()
{
    if (fSourceField == nullptr) return;
    UIPopUp* popUp = fSourceField->GetPopUp();
    popUp->RemoveAllItems();
    const int32_t current = fEditor->Preferences().source_track_id;
    popUp->AddItem(new UIMenuItem("Selected", PValue(kSelectedTrack)))->SetMarked(current == kSelectedTrack);
    popUp->AddItem(new UIMenuItem("None", PValue(kNoTrack)))->SetMarked(current == kNoTrack);
    popUp->AddSeparator();
    if (Song* song = fEditor->GetSong())
        for (Track* track : song->tracks)
            if (PlayableTrack(track))
                popUp->AddItem(new UIMenuItem(track->GetDisplayName().String(), PValue(track->id)))
                    ->SetMarked(track->id == current);
    fSourceField->UpdateLabel();
}

void UIVirtualKeyboardPanel::ChooseSource(int32_t id)
{
    // The notes sounding on the old source end there.
    ReleaseOwnNotes();
    fEditor->Preferences().source_track_id = id;
    if (fSourceField != nullptr && fSourceField->GetPopUp()->CountItems() == 0) FillSourceMenu();
    if (fSourceField != nullptr) MarkValue(fSourceField, id);
    if (fKeyboard != nullptr)
    {
        fKeyboard->ClearAll();
        fKeyboard->Invalidate();
    }
    SetChordLabel("-");
    UpdateSourceFilter();
    ShowSourceTrackNotes(-1);
}

void UIVirtualKeyboardPanel::UpdateSourceFilter()
{
    if (fEditor == nullptr) return;
    Track* source = TargetTrack();
    const int32_t id = source != nullptr ? source->id : kNoSourceTrack;
    // With "Selected", another selected track takes over: the keyboard's own notes end on the old one.
    if (fHasLastTarget && !fHeld.empty() && fEditor->Preferences().source_track_id == kSelectedTrack &&
        id != fLastTargetId)
        ReleaseOwnNotes();
    if (Display().panel.load() == this || Display().panel.load() == nullptr) Display().filter.store(id);
}

void UIVirtualKeyboardPanel::RendererEventHook(uint8_t status, uint8_t data1, uint8_t data2, int32_t trackId,
                                               int32_t info)
{
    keyboard_display& display = Display();
    if (!display.shown.load(std::memory_order_acquire)) return;
    const int32_t filter = display.filter.load(std::memory_order_acquire);
    const uint8_t kind = status & 0xF0;
    if (kind == 0xB0 && data1 == 123)
    {
        // Track 0 stands for every track.
        if (trackId == 0 || trackId == filter) display.queue.Push(vkeyboard::kClearKeys);
        return;
    }
    if (trackId != filter || filter == kNoSourceTrack) return;
    // Only notes light keys: another event would switch off the key of its first data byte. A note-on of
    // velocity 0 is a note-off.
    if (kind != 0x90 && kind != 0x80) return;
    const uint8_t shownStatus = kind == 0x90 && data2 == 0 ? 0x80 : status;
    display.queue.Push(vkeyboard::MakeDisplayWord(shownStatus, data1, info));
}

bool UIVirtualKeyboardPanel::RunDisplayWorker()
{
    keyboard_display& display = Display();
    while (!fStop.load(std::memory_order_acquire))
    {
        bool any = false;
        uint32_t word = 0;
        display.busy.store(true);
        while (!fStop.load(std::memory_order_acquire) && display.queue.Pop(&word))
        {
            CollectWord(display, word);
            any = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (any && !fStop.load())
            if (UIWindowBase* window = fEditor->GetWindow())
                window->PostLambda(
                    [panel = this](PMessage*, void*)
                    {
                        // The panel may have gone while the message waited.
                        if (Display().panel.load() == panel) panel->ShowCollectedNotes();
                        return true;
                    });
        display.busy.store(false);
        std::this_thread::sleep_for(display.shown.load() ? kShownPause : kHiddenPause);
    }
    return false;
}

bool UIVirtualKeyboardPanel::DisplayIdle()
{
    keyboard_display& display = Display();
    return !display.busy.load() && display.queue.Empty() && display.touched[0].load() == 0 &&
           display.touched[1].load() == 0 && !display.clear.load();
}

void UIVirtualKeyboardPanel::DisplayKey(int key, uint32_t word)
{
    const vkeyboard::display_event event = vkeyboard::ReadDisplayWord(word);
    UIColorManager* colours = UIColorManager::Get();
    const uint32_t token = event.kind == vkeyboard::kChordInterval ? kIntervalToken
                           : event.kind == vkeyboard::kScaleDegree ? kDegreeToken
                                                                   : kPlainNoteToken;
    // A chord tone takes its interval's own colour; the theme's colour stands in for an interval the table
    // has none for.
    const uint32_t tableColour =
        event.kind == vkeyboard::kChordInterval ? IntervalColour(event.number, event.alteration) : 0;
    const uint32_t colour = tableColour != 0     ? tableColour
                            : colours != nullptr ? colours->GetColor(token)
                                                 : 0;
    PString text;
    const bool unknown =
        fEditor->GetSongViewPort().IsLiveMode() && fEditor->Preferences().virtual_keyboard_play_mode > 1;
    if (unknown)
        text = "?";
    else if (event.kind == vkeyboard::kChordInterval)
        text = GetIntervalLabel(event.number, event.alteration);
    else if (event.kind == vkeyboard::kScaleDegree)
        text = GetRomanNumeralText(event.number, event.alteration);
    else
    {
        Song* song = fEditor->GetSong();
        const Scale* scale =
            song != nullptr ? song->GetScaleAt(fEditor->GetSongViewPort().Cursor()) : nullptr;
        text = GetNoteName(key, false, scale, true);
    }
    fKeyboard->SetSelection(key, event.keyOn ? 1 : 0);
    fLitByDisplay[static_cast<size_t>(key)] = event.keyOn;
    fKeyboard->SetKeyColour(key, colour);
    if (unknown) return;
    if (event.keyOn)
        fKeyboard->SetLabel(key, text.String());
    else
    {
        fKeyboard->SetLabel(key, "");
        fKeyboard->SetKeyColour(key, 0);
    }
}

void UIVirtualKeyboardPanel::ShowCollectedNotes()
{
    if (fKeyboard == nullptr) return;
    keyboard_display& display = Display();
    if (display.clear.exchange(false, std::memory_order_acq_rel))
    {
        fKeyboard->ClearSelectionAndLabels();
        fLitByDisplay.fill(false);
        SetChordLabel("-");
        // An all-notes-off of the source track stops the keyboard's own notes too.
        ReleaseOwnNotes();
    }
    for (uint32_t half = 0; half < 2; ++half)
    {
        uint64_t touched = display.touched[half].exchange(0, std::memory_order_acq_rel);
        while (touched != 0)
        {
            const int bit = __builtin_ctzll(touched);
            touched &= touched - 1;
            const int key = static_cast<int>(half * 64) + bit;
            DisplayKey(key, display.words[static_cast<size_t>(key)].load(std::memory_order_relaxed));
        }
    }
    NameSelectedChord();
    fKeyboard->Invalidate();
}

void UIVirtualKeyboardPanel::ShowSourceTrackNotes(int32_t position)
{
    if (!fBuilt || fKeyboard == nullptr) return;
    const int32_t at = position >= 0 ? position : fEditor->GetSongViewPort().Cursor();
    // The keys are cleared for the notes at the position: the keyboard's own notes end with them.
    ReleaseOwnNotes();
    Song* song = fEditor->GetSong();
    Track* source = TargetTrack();
    if (song == nullptr || source == nullptr) return;
    struct sounding
    {
        bool on = false;
        TimedEvent event;
    };
    std::array<sounding, 128> notes{};
    {
        TimedEventList events;
        PAutoLock guard(song->trackLock);
        source->CollectMIDIEvents(std::max(0, at - 1024), at + 256, &events, true);
        for (int i = 0; i < events.CountEvents(); ++i)
        {
            const TimedEvent& e = *std::as_const(events.events).ItemAt(i);
            if (e.tick > at) break;
            sounding& note = notes[e.data1 & 0x7F];
            if (e.status == 0x90 && e.data2 > 0)
            {
                // A note that has ended by the position no longer sounds.
                note.on = e.length <= 0 || e.tick + e.length > at;
                note.event = e;
            }
            else if (e.status == 0x80 || e.status == 0x90)
                note.on = false;
        }
    }
    // Straight into the display tables: the window's thread is no producer of the renderer's queue.
    keyboard_display& display = Display();
    for (int key = 0; key < 128; ++key)
        if (notes[static_cast<size_t>(key)].on)
        {
            const TimedEvent& e = notes[static_cast<size_t>(key)].event;
            CollectWord(display, vkeyboard::MakeDisplayWord(0x90, static_cast<uint8_t>(key), e.extra));
        }
    ShowCollectedNotes();
}

void UIVirtualKeyboardPanel::RefreshColours()
{
    if (fKeyboard == nullptr) return;
    // The keys are cleared: the notes they sounded end with them.
    ReleaseOwnNotes();
    fKeyboard->ClearAll();
    fLitByDisplay.fill(false);
    Song* song = fEditor->GetSong();
    if (song != nullptr && fEditor->GetSongViewPort().IsLiveMode())
    {
        vkeyboard::live_layout layout;
        layout.splitPoint = song->triggerKeyLimit;
        // The base key's octave is a signed byte ("C-1" is -1).
        layout.leftLowest = 12 * static_cast<int8_t>(song->liveTriggerOctave) + 12;
        layout.leftHighest =
            song->liveKeyMap.CountItems() > 0
                ? std::as_const(song->liveKeyMap).ItemAt(song->liveKeyMap.CountItems() - 1)->key
                : layout.leftLowest;
        layout.playMode = fEditor->Preferences().virtual_keyboard_play_mode;
        layout.melodyPhrases = song->livePhraseList.CountItems();
        if (layout.playMode == 6 || layout.playMode == 7) fKeyboard->labelMode = 0;
        const std::array<vkeyboard::live_key, 128> keys = vkeyboard::LiveKeyColours(layout);
        for (int key = 0; key < 128; ++key)
        {
            fKeyboard->SetTint(key, keys[static_cast<size_t>(key)].tint);
            fKeyboard->SetLabel(key, keys[static_cast<size_t>(key)].label);
        }
    }
    fKeyboard->Invalidate();
}
