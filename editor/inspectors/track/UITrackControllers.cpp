// The "MIDI CC's" page of the track inspector: the track's controller curves as rows, bulk mute, copying to
// all tracks, the add-controller menu and the list commands ('MidC', 'ReTC', 'ReAC', 'MUTC', 'MDTC').
#include "editor/inspectors/track/UITrackInspector.h"

#include "editor/TESKEditor.h"
#include "editor/inspectors/MIDIControllerRows.h"
#include "framework/FourCC.h"
#include "framework/PFontManager.h"
#include "framework/PLock.h"
#include "framework/PMessage.h"
#include "model/curves/MIDICCCurve.h"
#include "model/curves/MIDICCCurveList.h"
#include "model/curves/MIDICCNames.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UIList.h"
#include "ui/toolkit/UIListItem.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UIScrollGroup.h"
#include "ui/toolkit/UIString.h"
#include "ui/toolkit/UITextListItems.h"
#include "ui/window/UIWindowBase.h"

#include <cstdio>
#include <string>

namespace
{
constexpr uint32_t kControllerButtonToken = 0xa30000;
// Bit that muting sets. Unmuting clears it together with the bit below, which nothing here sets,
// so a curve carrying either one comes back unmuted.
constexpr uint8_t kControllerMuted = 0x20;
constexpr uint8_t kControllerMutedToo = 0x40;
// Upper bound passed with a start of 0 to MarkDirty, so that a controller change marks the entire
// track and not just one phrase's span.
constexpr int32_t kControllerWholeTrack = 0x7FFFFF;

// Carries no message, so the button does nothing until the caller gives it a click handler. The
// icon is three quarters of a text line: a line height of 20 gives size 15 and, by integer
// division, a corner radius of 7. Note that toggle is handed on inverted.
UIButton* ControllerIconButton(const char* name, uint32_t icon, float scale, const char* help, bool toggle)
{
    auto* button = new UIButton(name, static_cast<const PMessage*>(nullptr), nullptr);
    button->SetName(name);
    const int size = static_cast<int>(0.75f * PFontManager::Get()->GetLineHeight());
    button->SetupAsIconButton(icon, icon, !toggle, help, size, scale, kControllerButtonToken,
                              kControllerButtonToken);
    button->SetRounded(kControllerButtonToken, size / 2, false);
    return button;
}

// Counterpart of ControllerIconButton for the bottom bar: instead of a click handler it gets a
// message with the given code, one of those ControllerMessage handles. It is also larger, one
// pixel less than the line height (20 gives 19, radius 10).
UIButton* ControllerMessageButton(const char* name, uint32_t icon, uint32_t code, const char* help)
{
    PMessage message(code);
    auto* button = new UIButton(name, &message, nullptr);
    button->SetName(name);
    const float line = PFontManager::Get()->GetLineHeight();
    button->SetupAsIconButton(icon, icon, true, help, static_cast<int>(line - 1), 1.0f,
                              kControllerButtonToken, kControllerButtonToken);
    button->SetRounded(kControllerButtonToken, static_cast<int>(line / 2), false);
    return button;
}

// Takes up the spare width of the bottom bar, from 1 to 64000 at a fixed height of 1, which pushes
// the Up and Down buttons away from the add and remove controls.
UIElement* ControllerFlexibleGap()
{
    auto* gap = new UIElement(HORIZONTAL, "gap", 1, 0);
    gap->SetSizeLimits(1, 64000, 1, 1, 1, 0);
    return gap;
}

// A plain function has no access to the inspector, so it gets it back from the list's context, set
// in CreateTrackControllersView. With a null list or another kind of context the cast gives null
// and the call does nothing.
void ControllerListChanged(UIList* list, int, int)
{
    if (auto* inspector = list != nullptr ? dynamic_cast<UITrackInspector*>(list->GetContext()) : nullptr)
        inspector->UpdateControllerListButtons();
}

void MuteCurve(MIDICCCurve* curve, bool on)
{
    // Only the mute bits change; the other flags survive. Muting 0x01 gives 0x21, and unmuting
    // 0x61 gives 0x01 again.
    curve->SetFlags(on ? static_cast<uint8_t>(curve->Flags() | kControllerMuted)
                       : static_cast<uint8_t>(curve->Flags() & ~(kControllerMuted | kControllerMutedToo)));
}

// A negative onlyController mutes the whole list, otherwise only curves with that controller
// number change. A null list is accepted, and the list's own lock is held for the whole walk so
// that index and count stay in step.
void MuteCurveList(MIDICCCurveList* curves, bool on, int onlyController)
{
    if (curves == nullptr) return;
    PAutoLock lock(curves->Lock());
    for (int i = 0; i < curves->CountCurves(); ++i)
        if (MIDICCCurve* curve = curves->CurveAt(i);
            curve != nullptr && (onlyController < 0 || curve->Controller() == onlyController))
            MuteCurve(curve, on);
}

// Track types 3, 4 and 5 cannot have controllers added or copied from this page, nor can a missing
// track.
bool ControllersUsable(const Track* track)
{
    return track != nullptr && (track->GetType() < 3 || track->GetType() > 5);
}
} // namespace

// Empties the popup and fills it again, so it can be called on each update and the marks follow
// the track's present curves. A null track is allowed and simply leaves every entry unmarked.
void BuildControllerMenu(UIPopUp* menu, Track* track, std::function<void(uint8_t)> chosen)
{
    if (menu == nullptr) return;
    menu->RemoveAllItems();
    auto add = [&](int controller)
    {
        const char* name = GetMIDICCName(controller);
        if (name == nullptr) return;
        char label[160];
        // A leading '#' in the name table is not shown: "#Name" appears as "Name". Longer names
        // are cut at 159 characters plus the terminator.
        std::snprintf(label, sizeof label, "%s", name[0] == '#' ? name + 1 : name);
        // The item's handler captures by value because it runs when the user picks the entry, long
        // after this function's parameters and the loop variable are gone.
        UIMenuItem* item = menu->AddItem(new UIMenuItem(
            label,
            [chosen, controller](UIMenuItem*)
            {
                if (chosen) chosen(static_cast<uint8_t>(controller));
            },
            false));
        // A mark means the track already has this curve, so picking the entry again removes it
        // (see 'MidC' in ControllerMessage).
        if (track != nullptr && track->HasCCCurve(static_cast<uint8_t>(controller))) item->SetMarked(true);
    };
    for (uint8_t controller : MIDICCMenuList)
        add(controller);
    // One above the MIDI controller range of 0 to 127, so it is an entry beyond the ordinary
    // controllers. It still fits the uint8_t handed to the callback.
    add(128);
}

// Builds only the fixed widgets and keeps pointers to those that are updated later. The list rows,
// the add menu's entries and the enabled states that depend on the track come from
// UpdateTrackControllersView.
UIElement* UITrackInspector::CreateTrackControllersView()
{
    auto* page = new UIElement(VERTICAL, "MIDI CC's", 0, 0);
    page->SetMargins(pageMargin, pageMargin, pageMargin, pageMargin);
    page->SetSpacing(4);
    auto* top = new UIElement(HORIZONTAL, "controllerstoolbar", 0, 0.5f);
    top->SetSpacing(4);
    top->AddChild(new UIString("Track MIDI controllers:", false));
    UIButton* collapse =
        ControllerIconButton("collapse_all_button_", FourCC("lsv^"), 0.8f, "Collapse All", false);
    collapse->SetClickHandler(
        [this](UIButton*)
        {
            if (controllerList != nullptr) controllerList->CollapseAll();
        });
    UIButton* expand = ControllerIconButton("expand_all_button_", FourCC("ls^v"), 0.8f, "Expand All", false);
    expand->SetClickHandler(
        [this](UIButton*)
        {
            if (controllerList != nullptr) controllerList->ExpandAll();
        });
    UIButton* mute =
        ControllerIconButton("mute_all_button_", FourCC("mute"), 1.0f, "Mute/unmute MIDI CC's", true);
    // The handler reads the button's state at the click: nonzero mutes, zero unmutes. The second
    // argument restricts this button to the current track.
    mute->SetClickHandler([this](UIButton* button) { MuteTrackControllers(button->GetState() != 0, false); });
    UIButton* muteEverywhere = ControllerIconButton("mute_all_button_", 0x6D757441, 1.0f,
                                                    "Mute/unmute MIDI CCs in all tracks", true);
    muteEverywhere->SetClickHandler([this](UIButton* button)
                                    { MuteTrackControllers(button->GetState() != 0, true); });
    copyControllersButton = ControllerIconButton("Copy to all tracks", FourCC("2all"), 1.1f,
                                                 "Copy MIDI CCs to all tracks", false);
    copyControllersButton->SetClickHandler([this](UIButton*) { CopyControllersToAllTracks(); });
    for (UIElement* element :
         {static_cast<UIElement*>(collapse), static_cast<UIElement*>(expand), static_cast<UIElement*>(mute),
          static_cast<UIElement*>(muteEverywhere), static_cast<UIElement*>(copyControllersButton)})
        top->AddChild(element);
    page->AddChild(top);

    // Single selection is what lets the other methods treat SelectedItem(0) as the entire
    // selection.
    controllerList = new UIList(UIL_SINGLE_SELECTION, &ControllerListChanged);
    controllerList->SetName("controllerlist");
    controllerList->SetSizeLimits(260, 64000, 320, 64000, 1, 0);
    controllerList->SetHelpText("Add MIDI continuous controllers to the list.");
    // ControllerListChanged casts this context back to the inspector; without it, selecting a row
    // would no longer update the buttons.
    controllerList->SetContext(this);
    page->AddChild(new UIScrollGroup(0, "scroller", 0, 2, controllerList));

    auto* bottom = new UIElement(HORIZONTAL, "controllerbuttons", 0, 0.5f);
    bottom->SetSpacing(4);
    // The popup starts empty and is filled by BuildControllerMenu on the first update.
    addControllerField = new UIMenuField("", "['add+']", 0, new UIPopUp, 0, nullptr);
    addControllerField->SetName("Add...");
    addControllerField->SetSizeLimits(10, 300, 13, 50, NO_RESIZE, 0);
    addControllerField->SetHelpText("Select the MIDI controllers to add to the track. ");
    removeControllerButton =
        ControllerMessageButton("Remove", FourCC("dele"), FourCC("ReTC"), "Remove selected MIDI controller.");
    removeAllControllersButton =
        ControllerMessageButton("Remove All", FourCC("clea"), FourCC("ReAC"), "Remove all MIDI controllers.");
    controllerUpButton =
        ControllerMessageButton("Up", FourCC("up!!"), FourCC("MUTC"), "Move up selected MIDI controller.");
    controllerDownButton = ControllerMessageButton("Down", FourCC("down"), FourCC("MDTC"),
                                                   "Move down selected MIDI controller.");
    // These three act on a selected row, and a new list has none.
    removeControllerButton->SetEnabled(false);
    controllerUpButton->SetEnabled(false);
    controllerDownButton->SetEnabled(false);
    for (UIElement* element :
         {static_cast<UIElement*>(addControllerField), static_cast<UIElement*>(removeControllerButton),
          static_cast<UIElement*>(removeAllControllersButton), ControllerFlexibleGap(),
          static_cast<UIElement*>(controllerUpButton), static_cast<UIElement*>(controllerDownButton)})
        bottom->AddChild(element);
    page->AddChild(bottom);
    for (UIElement* part : {top, bottom})
        part->SetContext(this);
    return page;
}

void UITrackInspector::UpdateTrackControllersView()
{
    if (controllerList == nullptr) return;
    Track* track = CurrentTrack();
    controller_row_callbacks callbacks;
    // Intermediate values are ignored and only the final one is recorded, so one continuous
    // adjustment does not leave a record for every step.
    callbacks.valueChanged = [this](Track*, MIDICCCurve*, bool final)
    {
        if (final) Record("*Midi controller parameter changed");
    };
    callbacks.envelopeModeChanged = [this](Track* t, MIDICCCurve*)
    {
        if (IsValidTrack(t)) t->MarkDirty(0, kControllerWholeTrack, true);
        BroadcastTrack("SongStructureChanged", nullptr, t, true);
        Record("Midi controller envelope mode changed");
    };
    // Showing or hiding a curve is announced to other views, but unlike an envelope mode change it
    // neither marks the track dirty nor records anything.
    callbacks.showToggled = [this](Track* t, MIDICCCurve*)
    { BroadcastTrack("SongStructureChanged", nullptr, t, false); };
    const MIDICCCurve* selected = nullptr;
    // Taken from the list before its rows are built anew. A selected child row stands for its
    // parent, since the curve pointer is in the top-level row's data.
    if (UIListItem* row = controllerList->SelectedItem(0); row != nullptr)
        selected = static_cast<const MIDICCCurve*>((row->parent != nullptr ? row->parent : row)->data);
    AddMIDIControllersV4(fEditor, controllerList, track, selected, callbacks);
    // Covers the controls that depend on the track alone. Remove, Up and Down also depend on the
    // selection and are left to UpdateControllerListButtons at the end.
    const bool usable = ControllersUsable(track);
    for (UIElement* element :
         {static_cast<UIElement*>(addControllerField), static_cast<UIElement*>(removeAllControllersButton),
          static_cast<UIElement*>(copyControllersButton)})
        if (element != nullptr) element->SetEnabled(usable);
    if (addControllerField != nullptr)
        BuildControllerMenu(addControllerField->GetPopUp(), track,
                            [this](uint8_t controller)
                            {
                                // The choice travels as a 'MidC' message with the number in "cc",
                                // the field ControllerMessage reads, so adding and removing stay
                                // in one place.
                                PMessage message(FourCC("MidC"));
                                message.AddInt32("cc", controller);
                                SendMessage(&message, false, 0);
                            });
    UpdateControllerListButtons();
}

// Finds the curve by comparing the row's stored pointer with the track's present curves and never
// dereferences it. A row whose curve has since been removed, or belongs to another track,
// therefore yields null instead of a dangling pointer.
MIDICCCurve* UITrackInspector::SelectedCurve() const
{
    Track* track = CurrentTrack();
    UIListItem* row = controllerList != nullptr ? controllerList->SelectedItem(0) : nullptr;
    if (track == nullptr || row == nullptr || track->ccCurves == nullptr) return nullptr;
    if (row->parent != nullptr) row = row->parent;
    for (int i = 0; i < track->ccCurves->CountCurves(); ++i)
        if (track->ccCurves->CurveAt(i) == row->data) return track->ccCurves->CurveAt(i);
    return nullptr;
}

void UITrackInspector::UpdateControllerListButtons()
{
    if (controllerList == nullptr || removeControllerButton == nullptr) return;
    UIListItem* row = controllerList->SelectedItem(0);
    MIDICCCurve* curve = SelectedCurve();
    // Without a row that maps to a live curve, all three buttons go off. Past this point the track
    // and its curve list are known to exist, because SelectedCurve returns null otherwise.
    if (row == nullptr || curve == nullptr)
    {
        removeControllerButton->SetEnabled(false);
        controllerUpButton->SetEnabled(false);
        controllerDownButton->SetEnabled(false);
        return;
    }
    Track* track = CurrentTrack();
    const int count = track->ccCurves->CountCurves();
    controllerUpButton->SetEnabled(controllerList->IndexOf(row) > 0);
    // Down is off for the last curve, recognised by controller number. With curves 7, 11 and 74,
    // selecting 74 disables it while 11 leaves it on.
    controllerDownButton->SetEnabled(count > 0 && track->ccCurves->CurveAt(count - 1)->Controller() !=
                                                      curve->Controller());
    removeControllerButton->SetEnabled(true);
}

// Works in two steps: the current track through the rows of the list, so that their check boxes
// follow, then with everyTrack the curve lists of all other tracks.
void UITrackInspector::MuteTrackControllers(bool on, bool everyTrack)
{
    Track* track = CurrentTrack();
    if (everyTrack && track == nullptr) return;
    UIWindowBase* window = fEditor != nullptr ? fEditor->GetWindow() : nullptr;
    const bool locked = window != nullptr && window->LockWindow();
    // Lowers the window's update counter for the duration of the bulk change. The matching +1 must
    // run under the same condition, or the counter would stay unbalanced.
    if (locked) window->AdjustUpdateCounter(-1);
    if (controllerList != nullptr)
        for (int i = 0; i < controllerList->CountItems(); ++i)
        {
            UIListItem* row = controllerList->ItemAt(i);
            auto* curve = static_cast<MIDICCCurve*>(row->data);
            // Child rows belong to a curve's top-level row, so they are passed over.
            if (row->parent != nullptr || curve == nullptr) continue;
            MuteCurve(curve, on);
            // The track's phrases follow its own curves.
            if (track != nullptr)
                for (int32_t p = 0; p < track->GetPhraseCount(); ++p)
                    if (PhraseInstance* phrase = track->GetPhrase(p); phrase != nullptr)
                        MuteCurveList(phrase->definition.curves.get(), on, curve->Controller());
            // The box shows the opposite of mute: it is checked while the curve is active, hence 0
            // for muted and 1 for unmuted.
            if (auto* item = dynamic_cast<UIStringCheckBoxItem*>(row); item != nullptr)
                if (auto* box = dynamic_cast<UIButton*>(item->checkElement)) box->SetState(on ? 0 : 1);
            row->Repaint();
        }
    // Stays false when the song could not be locked; no other track was changed then, and the
    // refresh below is skipped.
    bool rebuild = false;
    if (everyTrack)
        if (Song* song = fEditor != nullptr ? fEditor->LockSong() : nullptr)
        {
            // Only the other tracks' own curves: their phrases keep theirs.
            for (int32_t t = 0; t < song->GetTrackCount(); ++t)
                if (Track* other = song->GetTrack(t); other != nullptr && other != track)
                {
                    MuteCurveList(other->ccCurves.get(), on, -1);
                    other->MarkDirty(0, kControllerWholeTrack, true);
                }
            TESKEditor::UnlockSong(song);
            rebuild = true;
        }
    if (locked)
    {
        const int32_t counter = window->AdjustUpdateCounter(1);
        window->UnlockWindow();
        // A counter still below zero means that someone else is holding updates back, so the
        // redraw is left out.
        if (counter >= 0) window->RedrawAll();
    }
    // Runs after both the song and the window have been released by this method.
    if (rebuild)
    {
        RefreshSongView(true);
        BroadcastTrack("TrackContentsChanged", nullptr, track, false);
    }
}

void UITrackInspector::CopyControllersToAllTracks()
{
    // Supplies only the step for one track. The first parameter is the target and the second the
    // source; swapping them would overwrite the current track's curves.
    CopyToAllTracks([](Track& other, Track& current) { other.CopyCurvesFrom(&current); },
                    "MIDI CCs are copied to all tracks");
}

// Returns true for its five codes even when there is nothing to do, such as no track or no
// selection, and false only for codes that belong to other handlers.
bool UITrackInspector::ControllerMessage(uint32_t code, PMessage* message, Track* track)
{
    if (code != FourCC("MidC") && code != FourCC("ReTC") && code != FourCC("ReAC") &&
        code != FourCC("MUTC") && code != FourCC("MDTC"))
        return false;
    if (track == nullptr) return true;
    if (code == FourCC("MidC"))
    {
        int32_t controller = -1;
        // FindInt32 returns 0 on success. The range check comes before the cast, which would
        // otherwise turn 300 into controller 44.
        if (message->FindInt32("cc", &controller) != 0 || controller < 0 || controller > 255) return true;
        const auto number = static_cast<uint8_t>(controller);
        const char* label = "MIDI Controller added";
        // Rows hold raw pointers to curves, so they are dropped before a curve can be removed
        // below.
        if (controllerList != nullptr) controllerList->RemoveAllItems();
        // The command is a toggle: a controller that the track already has is removed, any other
        // is added.
        if (track->HasCCCurve(number))
        {
            track->RemoveCCCurve(number);
            label = "MIDI Controller removed";
        }
        else if (MIDICCCurve* curve = track->AddCCCurve(number, 0); curve != nullptr)
            curve->SetFlags(1);
        UpdateControllerListButtons();
        Record("%s", label);
        BroadcastTrack("SongStructureChanged", nullptr, track, true);
        return true;
    }
    if (code == FourCC("ReAC"))
    {
        UIWindowBase* window = fEditor != nullptr ? fEditor->GetWindow() : nullptr;
        // If the window cannot be locked, the command ends here with the curves and rows
        // untouched.
        if (!LockWindowForEdit(window, kNothingRemoved)) return true;
        if (controllerList != nullptr) controllerList->RemoveAllItems();
        track->RemoveAllCCCurves();
        RefreshSongView(true);
        if (window != nullptr) window->UnlockWindow();
        UpdateControllerListButtons();
        track->MarkDirty(0, kControllerWholeTrack, true);
        BroadcastTrack("SongStructureChanged", nullptr, track, true);
        Record("All MIDI controllers removed");
        return true;
    }
    // The remaining commands act on the selection. It has to be read before 'ReTC' empties the
    // list, because SelectedCurve looks it up there.
    MIDICCCurve* curve = SelectedCurve();
    if (curve == nullptr) return true;
    // The track's remove and move calls address a curve by controller number, not by pointer.
    const uint8_t number = curve->Controller();
    if (code == FourCC("ReTC"))
    {
        UIWindowBase* window = fEditor != nullptr ? fEditor->GetWindow() : nullptr;
        if (!LockWindowForEdit(window, kNothingRemoved)) return true;
        if (controllerList != nullptr) controllerList->RemoveAllItems();
        track->RemoveCCCurve(number);
        RefreshSongView(true);
        if (window != nullptr) window->UnlockWindow();
        UpdateControllerListButtons();
        track->MarkDirty(0, kControllerWholeTrack, true);
        BroadcastTrack("SongStructureChanged", nullptr, track, true);
        Record("Controller removed");
        return true;
    }
    const bool up = code == FourCC("MUTC");
    if (up)
        track->MoveCCCurveUp(number);
    else
        track->MoveCCCurveDown(number);
    // Moving deletes no curve, so the list was not emptied first and this rebuild can still read
    // which curve was selected.
    UpdateTrackControllersView();
    track->MarkDirty(0, kControllerWholeTrack, true);
    BroadcastTrack("SongStructureChanged", nullptr, track, true);
    Record(up ? "Controller moved up" : "Controller moved down");
    return true;
}
