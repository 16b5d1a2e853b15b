/*
 * Runs the master track panel: it turns song broadcasts, open requests and button messages into a
 * selection, a current fragment and two rebuilt views. A broadcast arrives in MessageReceived,
 * SelectionRefresh collects the selected fragments again, and Refresh then updates both views
 * under the window's lock. Button codes go to one handler group after another until one takes
 * them. The selection and the current fragment are the state these steps share, so the selection
 * has to be collected before a refresh, because the Actions view picks its sections from it.
 */
#include "editor/inspectors/mastertrack/UIMasterTrackInspector.h"

#include "editor/EditorPanelRegistry.h"
#include "editor/MasterTrackContextName.h"
#include "editor/TESKEditor.h"
#include "editor/chords/GuitarFingeringUpdate.h"
#include "editor/chords/UIGuitarChordView.h"
#include "editor/chords/UIScaleController2.h"
#include "editor/inspectors/UIStructureMasterTrackCommands.h"
#include "framework/FourCC.h"
#include "framework/Object.h"
#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "theory/Scale.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIString.h"
#include "ui/window/UIWindowBase.h"

#include <cmath>
#include <cstring>

namespace
{
constexpr int32_t kVerticalGroup = 2;
constexpr uint32_t kLabelToken = 0xFF0000;
constexpr int kReshowFlags = 25;

// Whether the broadcast topic ("<sender>:<name>") ends in name.
bool IsTopic(const char* topic, const char* name)
{
    if (topic == nullptr) return false;
    const size_t length = std::strlen(topic);
    const size_t wanted = std::strlen(name);
    if (length < wanted || std::strcmp(topic + length - wanted, name) != 0) return false;
    // A longer topic matches only when a colon stands right before the name: for "SongChanged",
    // "bus:SongChanged" (15 characters, colon at index 3) matches, but "OldSongChanged" does not.
    // The length test above keeps that index from going negative.
    return length == wanted || topic[length - wanted - 1] == ':';
}

// The state the inspector's persisted options live in: the external one when the context has one.
void ReplaceStateInt32(PMessage* state, const char* name, int32_t value)
{
    if (state == nullptr) return;
    // The old entry is taken out first, so that adding does not leave the name with a stale value
    // beside the new one.
    state->RemoveName(name);
    state->AddInt32(name, value);
}

int32_t ReadStateInt32(PMessage* state, const char* name)
{
    if (state == nullptr) return 0;
    int32_t value = 0;
    // Reading also writes: a name that is not there yet is added with 0, and that 0 is returned.
    if (state->FindInt32(name, &value) != 0) state->AddInt32(name, 0);
    return value;
}
} // namespace

UIMasterTrackInspector::UIMasterTrackInspector(Context* parent, TESKEditor* editor)
    : UIInspector(parent, kMasterTrackContextName, 1), fEditor(editor)
{
    viewMargin = PFontManager::ScaleSize(0.8f);
    // Each field is tied by address and size to a saved name, so the four bindings must be in
    // place before LoadBindings fills them. The destructor's SaveBindings is the counterpart.
    Object::BindInt32(this, &fillKeepExistingRhythm, sizeof fillKeepExistingRhythm,
                      "last_fill_keep_existing_rhythm", 0);
    Object::BindInt8(this, &fillChordsOption, sizeof fillChordsOption, "last_fill_chords_option", 0);
    Object::BindInt8(this, &transposeSemitones, sizeof transposeSemitones,
                     "last_transpose_chords_semitone_option", 0);
    Object::BindUInt8(this, &transposeScales, sizeof transposeScales, "last_transpose_scales_option");
    LoadBindings(EffectiveState());
    // These three options are not bound; they are read by hand here and written back under the
    // same three names in the destructor, so a name changed in one place must change in the other.
    PMessage* state = EffectiveState();
    openProgressionsBrowser = ReadStateInt32(state, "openprgb");
    removeRepeatedChords = ReadStateInt32(state, "remrepch");
    keepHarmonicRhythm = ReadStateInt32(state, "keeprhy");

    title = "Master Track";
    propertiesView = CreateMasterTrackPropertiesView();
    AddViewButton("Properties", kPropertiesKind, FourCC("lst2"), ScrollingView(propertiesView));
    actionsView = new UIElement(VERTICAL, "master track actions", 0, 0);
    actionsView->SetGroupKind(kVerticalGroup);
    actionsView->SetMargins(viewMargin, viewMargin, viewMargin, viewMargin);
    AddViewButton("Actions", kActionsKind, FourCC("gear"), ScrollingView(actionsView));

    // SelectionRefresh tests for these same six names; a topic added here does nothing until it
    // gets a branch there.
    for (const char* topic : {"FragmentDataChanged", "SongStructureChanged", "FragmentSelectionChanged",
                              "TimelineRangeChanged", "ChordRulesChanged", "SongChanged"})
        Subscribe(topic);
    AddNotification("FragmentDataChanged");
    AddNotification("SongStructureChanged");

    // Without an editor there are no chord-slot commands and no shortcut receiver, and fCommands
    // stays null.
    if (fEditor != nullptr)
    {
        MasterTrackCommands::hooks hooks = MasterTrackCommands::ForEditor(*fEditor);
        // The commands' broadcasts go out from this inspector, which does not hear its own; those said to
        // come from the editor go through its bus.
        hooks.broadcast = [this](const char* name, SongFragment* object, bool fromEditor)
        {
            // An editor without a bus falls back to the inspector's own broadcast, even for
            // changes said to come from the editor.
            Context* bus = fEditor->GetBusContext();
            if (fromEditor && bus != nullptr)
                bus->Broadcast(name, nullptr, object, 0, nullptr, false);
            else
                Broadcast(name, nullptr, object, 0, nullptr, false);
        };
        fCommands = std::make_unique<MasterTrackCommands>(std::move(hooks));
        // The 'mast' shortcuts come here at once, on the window thread.
        fEditor->GetShortcutReceivers().masterTrackInspector = [this](PMessage& message)
        { MessageReceived(&message); };
    }
}

UIMasterTrackInspector::~UIMasterTrackInspector()
{
    if (fEditor != nullptr) fEditor->GetShortcutReceivers().masterTrackInspector = nullptr;
    PMessage* state = EffectiveState();
    ReplaceStateInt32(state, "openprgb", openProgressionsBrowser);
    ReplaceStateInt32(state, "remrepch", removeRepeatedChords);
    ReplaceStateInt32(state, "keeprhy", keepHarmonicRhythm);
    SaveBindings(EffectiveState());
    collectedScales.MakeEmpty();
}

Song* UIMasterTrackInspector::CurrentSong() const
{
    return fEditor != nullptr ? fEditor->GetSong() : nullptr;
}

void UIMasterTrackInspector::CollectSelection(int minLevel, int maxLevel)
{
    // Emptied before the song is checked, so that without a song or a root fragment the result is
    // an empty selection and not the previous one.
    selection.MakeEmpty();
    Song* song = CurrentSong();
    if (song == nullptr || song->rootFragment == nullptr) return;
    song->rootFragment->CollectSelected(selection, minLevel, maxLevel);
}

void UIMasterTrackInspector::Reshow()
{
    // A closed panel stays closed: broadcasts may update the views but never bring the panel up.
    if (displayer.IsOpen()) displayer.Go(displayer.window, PPoint(0, 0), kReshowFlags);
}

bool UIMasterTrackInspector::MessageReceived(PMessage* message)
{
    if (message == nullptr) return false;
    const uint32_t code = message->what;
    switch (code)
    {
    case kContextEventCode:
        // The panel's own state is brought up to date before the base class sees the same
        // broadcast.
        SelectionRefresh(message);
        return UIInspector::MessageReceived(message);
    case FourCC("open"):
        Open(message);
        return true;
    case FourCC("MREC"):
        // The message goes on to the editor's window with its target cleared, and counts as
        // handled even when there is no window.
        message->target = nullptr;
        if (fEditor != nullptr && fEditor->GetWindow() != nullptr) fEditor->GetWindow()->PostMessage(message);
        return true;
    case FourCC("HLcr"):
        // The Properties view is brought forward first, since the menu to be flashed sits in it.
        displayer.SelectPropertiesView();
        Flash(ruleMenu);
        return true;
    case FourCC("HLsc"):
        displayer.SelectPropertiesView();
        Flash(scaleController);
        return true;
    case FourCC("TimP"):
    case FourCC("TimL"):
        // Both codes are swallowed here, so the base class does not see them.
        return true;
    case kGuitarFingeringsWrittenCode:
        GuitarFingeringsUpdated();
        return true;
    default:
        break;
    }
    if (PropertiesMessage(code, message))
    {
        // These two codes are handled by the properties handlers and still passed to the base
        // class; its answer is ignored because the message is already taken.
        if (code == FourCC("SSna") || code == FourCC("SoCo")) UIInspector::MessageReceived(message);
        return true;
    }
    // The order counts: the first group that returns true ends the dispatch, so a code claimed by
    // two groups reaches only the earlier one.
    if (CommandMessage(code, message)) return true;
    if (ProgressionsMessage(code, message)) return true;
    if (GenerationMessage(code, message)) return true;
    if (code == FourCC("FiCh"))
    {
        // The result is dropped: the message goes on to the base class even when no chord could be
        // written.
        FillChords();
        UIInspector::MessageReceived(message);
        return true;
    }
    if (code == FourCC("XPCh"))
    {
        TransposeChords();
        return true;
    }
    if (code == FourCC("colS"))
    {
        OpenCollectedScales(true);
        return true;
    }
    return UIInspector::MessageReceived(message);
}

void UIMasterTrackInspector::SelectionRefresh(PMessage* message)
{
    // Stays null when the broadcast carries no name; IsTopic then refuses every topic and nothing
    // happens.
    const char* topic = nullptr;
    message->FindString("name", &topic);
    void* object = nullptr;
    message->FindPointer("object", &object);
    // The cast is unchecked, so a broadcast under the fragment topics must carry a SongFragment or
    // null as its object.
    auto* fragment = static_cast<SongFragment*>(object);
    if (IsTopic(topic, "SongChanged"))
    {
        // The old song goes after this: nothing of it stays in the panel, above all not in the guitar chord
        // view, which reads its fragment when drawn. The refresh that follows shows the new song.
        selection.MakeEmpty();
        currentFragment = nullptr;
        if (guitarChordView != nullptr) guitarChordView->SetFragment(nullptr);
        return;
    }
    if (IsTopic(topic, "FragmentDataChanged") || IsTopic(topic, "SongStructureChanged"))
    {
        // Kept to notice when the current fragment drops out of the selection or is replaced,
        // which calls for a refresh even if the changed fragment is unrelated.
        SongFragment* before = currentFragment;
        CollectSelection(0, 6);
        // Only the address is compared here, so a fragment that a structure change removed is
        // dropped without being read. Later uses of currentFragment rely on this check.
        if (!selection.HasItem(currentFragment)) currentFragment = nullptr;
        if (fragment != nullptr && selection.HasItem(fragment)) currentFragment = fragment;
        // A change to a fragment that is neither shown nor above the shown one leaves the panel alone.
        const bool related = fragment == nullptr || fragment == currentFragment ||
                             (currentFragment != nullptr && currentFragment->IsDescendantOf(fragment));
        // With a chord slot shown, a change to the part above it refreshes the views, while a
        // change to another part does not, as long as the slot is still selected.
        if (related || currentFragment != before) Refresh(currentFragment, false);
        Reshow();
        return;
    }
    if (IsTopic(topic, "FragmentSelectionChanged") || IsTopic(topic, "TimelineRangeChanged") ||
        IsTopic(topic, "ChordRulesChanged"))
    {
        CollectSelection(0, 6);
        if (!selection.HasItem(currentFragment)) currentFragment = nullptr;
        // Several selected fragments count as one chord each, and so does a single chord slot
        // (level 3); any other single fragment counts its children. Three slots give 3, one line
        // with four children gives 4. An empty selection keeps the last number.
        if (!selection.IsEmpty())
        {
            SongFragment* first = selection.ItemAt(0);
            if (selection.CountItems() > 1 || first->level == 3)
                numberOfChords = selection.CountItems();
            else
                numberOfChords = first->CountChildren();
        }
        Refresh(fragment, false);
        Reshow();
    }
}

void UIMasterTrackInspector::Open(PMessage* message)
{
    PPoint point;
    message->FindPoint("pos", &point);
    void* object = nullptr;
    message->FindPointer("fragment", &object);
    auto* fragment = static_cast<SongFragment*>(object);
    void* windowPointer = nullptr;
    message->FindPointer("window", &windowPointer);
    // Opening collects from level 3 on, while the broadcasts collect from level 0.
    CollectSelection(3, 6);
    // A click on a fragment outside the selection makes it the whole selection; a click on one of
    // several selected fragments keeps them all.
    if (fragment != nullptr && !selection.HasItem(fragment))
    {
        selection.MakeEmpty();
        selection.AddItem(fragment);
    }
    // The panel may not be open yet, so the views are built under the editor window's lock before
    // the displayer shows them.
    Refresh(fragment, true);
    // The pointer in the message may belong to a window that is gone, so it is looked up among the
    // live ones before use; the editor's window stands in when that fails.
    UIWindowBase* window = UILayerDisplayer::LiveWindowOf(windowPointer);
    if (window == nullptr && fEditor != nullptr) window = fEditor->GetWindow();
    displayer.Go(window, point, kReshowFlags);
}

void UIMasterTrackInspector::Flash(UIElement* element)
{
    if (element == nullptr) return;
    auto* window = dynamic_cast<UIWindowBase*>(element->Window());
    if (window == nullptr) return;
    PRect frame = element->GetFrame();
    // A negative inset widens the frame by 4 on each side, so an element of 100 by 20 flashes as
    // 108 by 28.
    frame.InsetBy(PPoint(-4, -4));
    window->FlashRect(frame);
}

void UIMasterTrackInspector::Refresh(SongFragment* fragment, bool buildWhenHidden)
{
    UIWindowBase* window = displayer.window;
    if (window == nullptr && buildWhenHidden && fEditor != nullptr) window = fEditor->GetWindow();
    // Without a window (a panel never shown, an editor without one) the views are still brought up to date.
    const bool locked = window != nullptr && window->IsValid() && window->LockWindow();
    // A window that exists but cannot be locked ends the refresh before anything changes, the
    // current fragment included.
    if (window != nullptr && !locked) return;
    // Holds back drawing while the views are rebuilt. Every path from here must reach the matching
    // +1 below, or the window stays held.
    if (locked) window->AdjustUpdateCounter(-1);
    if (fragment != nullptr) currentFragment = fragment;
    UpdateMasterTrackPropertiesView();
    UpdateMasterTrackActionsView();
    if (locked)
    {
        const int32_t counter = window->AdjustUpdateCounter(1);
        window->UnlockWindow();
        // Only the outermost refresh redraws: from 0 the counter goes to -1 and back to 0, while a
        // nested one starting at -1 returns to -1 and leaves the drawing to its caller.
        if (counter >= 0) window->RedrawAll();
    }
}

bool UIMasterTrackInspector::GetRange(int32_t* start, int32_t* length)
{
    TList<SongFragment*> slots;
    if (Song* song = CurrentSong(); song != nullptr && song->rootFragment != nullptr)
        song->rootFragment->CollectSelected(slots, 3, 3);
    // Selected chord slots win over the inspector's selection, so the region can differ from what
    // the selection holds.
    const TList<SongFragment*>& targets = slots.IsEmpty() ? selection : slots;
    if (targets.IsEmpty()) return false;
    *start = targets.ItemAt(0)->start;
    // The ends are taken from the first and last item without a search, so the list must be in
    // song order; gaps between them count as part of the region. A first start of 16 and a last
    // slot at 48 with length 16 give a length of 48.
    const SongFragment* last = targets.ItemAt(targets.CountItems() - 1);
    *length = last->start + last->length - *start;
    return true;
}

void UIMasterTrackInspector::UpdateMasterTrackActionsView()
{
    if (actionsView == nullptr) return;
    // All section pointers are cleared before the children go, because a section may not be built
    // again this time. Null is how the rest of the class knows that a control is absent, so a new
    // control needs its line here too.
    generateButton = nullptr;
    aiSuggestButton = nullptr;
    aiSettingsButton = nullptr;
    aiReplaceButton = nullptr;
    aiResultGroup = nullptr;
    transposeSelector = nullptr;
    transposeScalesBox = nullptr;
    fillMenu = nullptr;
    fillKeepBox = nullptr;
    addRulesMenu = nullptr;
    collectScalesButton = nullptr;
    generationLock = nullptr;
    generationRuleMenu = nullptr;
    chordCountSlider = nullptr;
    diversitySlider = nullptr;
    keepRhythmBox = nullptr;
    allowReturnBox = nullptr;
    connectPreviousBox = nullptr;
    connectNextBox = nullptr;
    toneRowBox = nullptr;
    toneCountSlider = nullptr;
    actionsView->RemoveAllChildren(false, true);

    int32_t start = 0;
    int32_t length = 0;
    if (!GetRange(&start, &length))
    {
        auto* text = new UIString("No selection on the master track.\nClick on a chord or right-click on the "
                                  "Master Track header.",
                                  nullptr, kLabelToken, false);
        text->SetName("no selection");
        actionsView->AddChild(text);
        BuildStructureSetupButton();
        return;
    }
    if (start >= 0 && length > 0) BuildGenerationSection(start, length);
    if (fEditor != nullptr && fEditor->Preferences().enable_ai_functions >= 0) BuildAISection();
    // Checked although a range was found: the range may come from the song's selected slots while
    // the inspector's own selection is empty.
    if (!selection.IsEmpty()) BuildFillSection();
    if (!selection.IsEmpty()) BuildTranspositionSection();
    BuildCopySection();
    // Swapping needs exactly two fragments and a progression at least two, so two show both
    // sections and three only the second.
    if (selection.CountItems() == 2) BuildSwapSection();
    if (selection.CountItems() >= 2) BuildProgressionsSection();
    if (!selection.IsEmpty())
    {
        BuildCollectScalesSection();
        BuildTimelineRegionButton();
    }
    BuildStructureSetupButton();
}

void RegisterMasterTrackInspector(TESKEditor& editor)
{
    editor.GetPanelRegistry().Fill(
        "UIMasterTrackInspector",
        [](TESKEditor& owner, PanelBuildOutput&)
        {
            Context* bus = owner.GetBusContext();
            if (bus == nullptr) return false;
            // The name check keeps a repeated build from putting a second inspector on the bus.
            // The new one is not stored here; it is found again through the bus by the name its
            // constructor passes on.
            if (bus->FindChild(kMasterTrackContextName) == nullptr) new UIMasterTrackInspector(bus, &owner);
            return true;
        },
        false);
}
