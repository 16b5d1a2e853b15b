/*
 * Lists the focus handler's actions in one block per focus area and edits those records in place.
 * Rows and captures name an action by its index in the handler, so the record is looked up afresh
 * at the moment of each change. One capture runs at a time: a start function sets the shared
 * capture state, installs a hook and opens a layer, and the captured key or note comes back
 * through a static callback. EndCapture undoes all of that, and the functions that take the result
 * call it before they touch a record. MIDI notes arrive on the input thread and are posted to the
 * window before they reach the page.
 */
#include "editor/settings/KeyboardShortcutsSettingsPage.h"

#include "editor/EditorPreferences.h"
#include "editor/KeyboardFocusHandler.h"
#include "editor/KeyboardShortcut.h"
#include "editor/TESKEditor.h"
#include "framework/FourCC.h"
#include "framework/PFont.h"
#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "platform/kit/KeyCodes.h"
#include "playback/RTMidiEventHandler.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UIList.h"
#include "ui/toolkit/UIListItem.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UIRoundedBackground.h"
#include "ui/toolkit/UIString.h"
#include "ui/toolkit/UIUniversalController.h"
#include "ui/window/UIWindowBase.h"

namespace
{
// Measured once in the constructor to give the name column its fixed width, so the columns line up
// across all areas.
constexpr const char* kActionNameSample =
    "Toggle between composition view and last part/line, start playback";
// Sets the width shared by the key and the MIDI buttons. A label may change after a capture
// without moving the columns.
constexpr const char* kShortcutButtonSample = "<<<<Ctrl+Shift+Right>>>>";
constexpr uint32_t kShortcutLabelColour = 0xF30000;
constexpr uint32_t kCapturePanelColour = 0xFD0000;
// Serves as the upper size limit where a row or panel should in practice have none.
constexpr float kShortcutsLargest = 64000;

// The focus areas in the order the page lists them, with the preference that keeps each heading open.
struct ShortcutArea
{
    // Compared with an action's focusID; an action whose area is not in the table below gets no
    // row.
    uint32_t code;
    // A pointer to member, resolved against the editor's own preferences when the headings are
    // built. Null means the open state is not stored.
    int32_t EditorPreferences::*state;
};
const ShortcutArea kShortcutAreas[] = {
    {FourCC("trak"), &EditorPreferences::keyboard_list_trackheaders_state},
    {FourCC("time"), &EditorPreferences::keyboard_list_timeline_state},
    {FourCC("mast"), &EditorPreferences::keyboard_list_mastertrack_state},
    {FourCC("work"), &EditorPreferences::keyboard_list_workspace_state},
    {FourCC("edit"), &EditorPreferences::keyboard_list_phraseeditor_state},
    {FourCC("melo"), &EditorPreferences::keyboard_list_melodyeditor_state},
    // The recaster's heading remembers nothing: it starts open at every build.
    {FourCC("reca"), nullptr},
    {FourCC("chrd"), &EditorPreferences::keyboard_list_chordselector_state},
};

// The status is the lowest byte of the message and its low four bits are the channel, which the
// mask drops: 0x93 gives 0x90 and passes, 0x83 gives 0x80 and does not. Velocity is not looked at.
constexpr bool IsNoteOn(uint32_t message)
{
    return (message & 0xF0) == 0x90;
}
} // namespace

// The "Shortcuts" heading and its menu row must be added before the area rows, because
// RebuildShortcutsList keeps exactly the first two items of the list.
KeyboardShortcutsSettingsPage::KeyboardShortcutsSettingsPage(TESKEditor& editor)
    : SettingsListPage(kKeyboardShortcutsPageName), fEditor(editor),
      fNameWidth(SettingsTextWidth(kActionNameSample)), fButtonWidth(SettingsTextWidth(kShortcutButtonSample))
{
    // The window is asked for at each message rather than remembered, so the page can be built
    // before it is in one.
    feedback = [this](const std::string& text, bool error)
    {
        UIWindowBase* window = fEditor.GetWindow();
        if (error)
            UIWindowBase::ShowErrorFeedback(window, text.c_str());
        else
            UIWindowBase::ShowInfoFeedback(window, text.c_str(), nullptr, true);
    };

    // One button toggles both ways: with a filter in force, or while the prompt still waits for
    // its key, a click stops filtering; otherwise it opens the prompt.
    fFilterButton = new UIButton(
        kFilterByKeyText, [this](UIButton*)
        { fFilterKey != 0 || fCapture == Capture::Filter ? StopKeyFilter() : StartKeyFilter(); });
    fFilterButton->SetName("filter_by_key");
    fFilterButton->SetHelpText("Show only the shortcuts of the next key you press");
    Bar()->AddChild(fFilterButton);

    UIListItem* heading = AddHeading("Shortcuts", &editor.Preferences().keyboard_list_shortcuts_state);
    auto* files = new UIMenuField("Shortcuts:", "Select... ", fNameWidth, new UIPopUp(), 0, nullptr);
    files->SetName("Shortcuts:");
    files->SetSizeLimits(10, 6000, 0, kShortcutsLargest, 0, 0.5f);
    files->AddFlags(UI_ADJUST_MINIMUM_HEIGHT | UI_ADJUST_MAXIMUM_HEIGHT);
    files->SetHelpText("Import or export keyboard shortcuts.");
    UIPopUp* menu = files->GetPopUp();
    // These items carry a command code only; no action is attached to them here.
    menu->AddItem(new UIMenuItem("Import...", FourCC("ShCI")));
    menu->AddItem(new UIMenuItem("Export...", FourCC("ShCE")));
    menu->AddItem(new UIMenuItem("Export HTML...", FourCC("ShCH")));
    menu->AddItem(new UIMenuItem("Open HTML In Browser (1 Column)", FourCC("ShCB")));
    menu->AddItem(new UIMenuItem("Open HTML In Browser (2 Columns)", FourCC("ShC2")));
    AddRow(heading, files, "Import or export keyboard shortcuts");

    AddShortcutsToList();
}

// The alive flag is cleared first, so that a layer handler or a posted note that still runs turns
// back before using the page. The hooks hold a plain pointer to the page and have to be taken out
// before it is gone.
KeyboardShortcutsSettingsPage::~KeyboardShortcutsSettingsPage()
{
    *fAlive = false;
    EndCapture();
    fEditor.PageHooks().ClearShortcutsListRebuild(this);
}

// Does nothing when the feedback function has been emptied.
void KeyboardShortcutsSettingsPage::Error(const char* text) const
{
    if (feedback) feedback(text, true);
}

// Only appends: whoever calls it again must first remove the old items and clear fRows, as
// RebuildShortcutsList does. Without a focus handler the list gets no areas at all.
void KeyboardShortcutsSettingsPage::AddShortcutsToList()
{
    KeyboardFocusHandler* handler = fEditor.GetFocusHandler();
    if (handler == nullptr) return;
    EditorPreferences& preferences = fEditor.Preferences();
    PFont* font = PFontManager::Get()->GetSystemFont();
    for (const ShortcutArea& area : kShortcutAreas)
    {
        PString title = handler->AreaName(area.code);
        if (area.code == FourCC("trak")) title += "     * = (+Shift: Ghosts, +Ctrl: Magnet)";
        // Passes the address of the preference itself, so the heading works on the stored value
        // and not on a copy.
        UIListItem* heading =
            AddHeading(title.String(), area.state != nullptr ? &(preferences.*area.state) : nullptr);
        // The whole record list is scanned once per area. The index is therefore the position
        // among all records, not the position within the area, and that is what the row keeps.
        for (int index = 0; index < handler->CountShortcuts(); ++index)
        {
            KeyboardFocusHandler::action_info* action = handler->ShortcutAt(index);
            if (action == nullptr || action->focusID != area.code) continue;
            fRows.push_back({});
            // The reference stays good while more rows are added, because a deque does not move
            // its elements when it grows at the end. The list item and the global control both
            // keep addresses inside this row, which a vector would break.
            ShortcutRow& row = fRows.back();
            row.record = index;
            row.globalValue = action->global ? 1 : 0;

            auto* line = new UIElement(HORIZONTAL, nullptr, 1, 0.5f);
            auto* name = new UIString(action->name.String(), font, kShortcutLabelColour, false);
            name->SetSizeLimits(fNameWidth, fNameWidth, 0, kShortcutsLargest, 0, 0.5f);
            line->AddChild(name);

            // The click handler captures the index and not the action pointer, so it finds
            // whatever record the handler holds there when clicked.
            row.key = new UIButton(KeyboardShortcut::GetText(*action, true).String(),
                                   [this, index](UIButton*) { StartKeyCapture(index); });
            row.key->SetHelpText("Click to assign a shortcut");
            row.key->SetSizeLimits(fButtonWidth, fButtonWidth, 0, kShortcutsLargest, 0, 0.5f);
            line->AddChild(row.key);

            row.midi = new UIButton(KeyboardShortcut::GetMIDIText(*action).String(),
                                    [this, index](UIButton*) { StartMIDICapture(index); });
            row.midi->SetHelpText("Click to assign a MIDI note (press a key on your MIDI keyboard)");
            row.midi->SetSizeLimits(fButtonWidth, fButtonWidth, 0, kShortcutsLargest, 0, 0.5f);
            line->AddChild(row.midi);

            row.global = new UIUniversalController(1, UIUniversalController::kOneRow);
            row.global->SetHelpText(
                "Global keyboard shortcuts are valid everywhere, regardless which area is in focus.");
            row.global->AddValue("Global", 1);
            // The bound value belongs to the row, as an integer copy of the record's flag; the
            // action below carries a change over to the record.
            row.global->BindValue(&row.globalValue);
            row.global->fAction = [this, index](UIUniversalController* control, int32_t)
            {
                if (KeyboardFocusHandler* focus = fEditor.GetFocusHandler())
                    if (KeyboardFocusHandler::action_info* record = focus->ShortcutAt(index))
                        record->global = control->GetValue() != 0;
            };
            line->AddChild(row.global);

            UIListItem* item = AddRow(heading, line, action->name.String());
            // Lets the key filter get from a list item back to its record. The filter hides items
            // without this pointer, which is how the headings disappear.
            item->data = &row;
        }
    }
    // Given back once, after the last row has been built with it.
    if (font != nullptr) font->Release();
}

void KeyboardShortcutsSettingsPage::RebuildShortcutsList()
{
    // Waited for, as every press of the window's thread waits for it: its other holders keep it for a moment
    // only, and an import refused meanwhile would leave the rows showing the shortcuts it replaced. Only a
    // window that is going away refuses it.
    UIElementWindow* window = Window();
    if (window != nullptr && !window->LockWindow()) return;
    // An open capture remembers a record index, which may stand for another action after an
    // import, so it must not outlive the old rows.
    CancelCapture();
    UIList* list = List();
    // The "Shortcuts" heading and its menu row stay.
    while (list->CountItems() > 2)
        list->RemoveItem(list->ItemAt(list->CountItems() - 1), false);
    // Cleared only after the items are removed, since they and their controls point into these
    // rows.
    fRows.clear();
    AddShortcutsToList();
    // The capture has ended by now, so this call does not touch capture state; it installs the
    // filter again over the new rows, with the focus handler fetched anew.
    if (fFilterKey != 0) FilterKeyCaptured(fFilterKey);
    list->UpdateLayout();
    // Without a window nothing was locked above, so there is nothing to redraw or unlock.
    if (window != nullptr)
    {
        window->RedrawAll();
        window->UnlockWindow();
    }
}

// A plain search by record index. Null is a normal answer, for instance when the action's area is
// not listed, and the callers check for it.
const KeyboardShortcutsSettingsPage::ShortcutRow* KeyboardShortcutsSettingsPage::RowOf(int record) const
{
    for (const ShortcutRow& row : fRows)
        if (row.record == record) return &row;
    return nullptr;
}

UIButton* KeyboardShortcutsSettingsPage::KeyButton(int record) const
{
    const ShortcutRow* row = RowOf(record);
    return row != nullptr ? row->key : nullptr;
}

UIButton* KeyboardShortcutsSettingsPage::MIDIButton(int record) const
{
    const ShortcutRow* row = RowOf(record);
    return row != nullptr ? row->midi : nullptr;
}

UIUniversalController* KeyboardShortcutsSettingsPage::GlobalToggle(int record) const
{
    const ShortcutRow* row = RowOf(record);
    return row != nullptr ? row->global : nullptr;
}

// Expects the capture state and its hook to be set already. Without a window it returns with
// fLayer at 0 and the capture stays active, so a key or note can still be delivered. A null
// clearLabel leaves out the clear button.
void KeyboardShortcutsSettingsPage::OpenCaptureLayer(const char* text, const char* clearLabel,
                                                     bool withCancel)
{
    auto* window = dynamic_cast<UIWindowBase*>(fEditor.GetWindow());
    if (window == nullptr) return;
    auto* panel = new UIRoundedBackground(kCapturePanelColour);
    panel->SetScaledSize(8);
    panel->SetGroupKind(VERTICAL);
    panel->SetMargins(10, 10, 10, 10);
    panel->SetSizeLimits(120, kShortcutsLargest, 0, kShortcutsLargest, 0, 0);
    PFont* bold = PFontManager::Get()->GetSystemBoldFont();
    panel->AddChild(new UIString(text, bold, kShortcutLabelColour, false));
    if (bold != nullptr) bold->Release();
    auto* buttons = new UIElement(HORIZONTAL, nullptr, 0, 0.5f);
    if (clearLabel != nullptr)
        buttons->AddChild(new UIButton(clearLabel, [this](UIButton*) { ClearCaptured(); }));
    if (withCancel) buttons->AddChild(new UIButton("Cancel", [this](UIButton*) { CancelCapture(); }));
    panel->AddChild(buttons);
    fLayer = window->OpenStandardModalLayer2(panel, nullptr, 0, 1, {});
    // No layer was opened, so there is none to watch; the capture itself goes on.
    if (fLayer == 0) return;
    // However the layer goes (Escape, its buttons, the window closing), the capture ends with it.
    window->SetHandlerById(fLayer,
                           [this, alive = std::weak_ptr<bool>(fAlive)](uint32_t)
                           {
                               // The window may close the layer after the page is gone. The weak
                               // pointer has then expired, and during the page's destruction the
                               // flag is already false.
                               if (alive.expired() || !*alive.lock()) return;
                               // Zeroed before EndCapture, which would otherwise try to close a
                               // layer that is already going.
                               fLayer = 0;
                               EndCapture();
                           });
}

// Works from any state and does nothing when no capture is open, so each start function can call
// it first. It resets fCapture and fCaptureRecord, so a caller that still needs them must copy
// them beforehand.
void KeyboardShortcutsSettingsPage::EndCapture()
{
    if (fCapture == Capture::MIDI)
    {
        // When this returns no note is being handed to the page any more.
        RTMidiEventHandler::Get().RemoveMIDIInputCallback(&MIDICaptureForShortcut, this);
        // Cleared only after the callback is removed, because the input thread reads this pointer
        // while a note is being handled.
        fCaptureWindow = nullptr;
    }
    if (fCapture != Capture::None) fEditor.SetKeyCaptureHook(nullptr, nullptr);
    // A filter key of 0 tells a cancelled prompt from a successful one: FilterKeyCaptured stores
    // the key before it ends the capture, and the button then stays on.
    if (fCapture == Capture::Filter && fFilterKey == 0 && fFilterButton != nullptr)
    {
        // Cancelled before a key came: the button is off again.
        fFilterButton->SetState(0);
        fFilterButton->SetLabel(kFilterByKeyText);
    }
    // Reset before the layer is closed, so that a call coming back through the layer's handler
    // finds no capture to end.
    fCapture = Capture::None;
    fCaptureRecord = -1;
    if (fLayer != 0)
    {
        // The number is copied and the field zeroed first, so the layer is closed once even if
        // closing it leads back here.
        const uint32_t layer = fLayer;
        fLayer = 0;
        if (auto* window = dynamic_cast<UIWindowBase*>(fEditor.GetWindow()))
            window->CloseLayer(layer, true, false);
    }
}

void KeyboardShortcutsSettingsPage::CancelCapture()
{
    EndCapture();
}

// Any earlier capture is ended first, since all captures share one hook, one record and one layer.
void KeyboardShortcutsSettingsPage::StartKeyCapture(int record)
{
    EndCapture();
    fCapture = Capture::Key;
    fCaptureRecord = record;
    fEditor.SetKeyCaptureHook(&KeyCaptureForShortcut, this);
    OpenCaptureLayer("Press a key (+modifier)", "Set <Unassigned>", true);
}

void KeyboardShortcutsSettingsPage::KeyCaptured(int32_t key, int32_t modifiers)
{
    // A key that arrives after the capture has ended, or during another kind of capture, is
    // ignored.
    if (fCapture != Capture::Key) return;
    // Copied now because EndCapture sets the field to -1. From here on the layer is closed
    // whatever the outcome, so after a refusal the user has to click the button again.
    const int record = fCaptureRecord;
    EndCapture();
    KeyboardFocusHandler* handler = fEditor.GetFocusHandler();
    KeyboardFocusHandler::action_info* action = handler != nullptr ? handler->ShortcutAt(record) : nullptr;
    if (action == nullptr) return;
    // Tested before the conflict check, so pressing the present combination gets its own message.
    if (action->key == key && action->modifiers == modifiers)
    {
        Error(kShortcutUnchangedError);
        return;
    }
    // An empty text means the combination is free; any other text is shown as it is and the record
    // stays unchanged.
    const PString conflict = handler->CheckKeyConflict(action->focusID, key, modifiers);
    if (!conflict.IsEmpty())
    {
        Error(conflict.String());
        return;
    }
    action->key = key;
    action->modifiers = modifiers;
    // The label is made from the record, so the new key and modifiers have to be stored first.
    if (UIButton* button = KeyButton(record))
        button->SetLabel(KeyboardShortcut::GetText(*action, true).String());
}

void KeyboardShortcutsSettingsPage::StartMIDICapture(int record)
{
    EndCapture();
    fCapture = Capture::MIDI;
    fCaptureRecord = record;
    // Set before the callback is registered, because a note may come in on the input thread
    // straight away. When there is no such window this is null and the callback drops the notes.
    fCaptureWindow = dynamic_cast<UIWindowBase*>(fEditor.GetWindow());
    // The notes of the MIDI input this editor listens to; another editor of the process captures its own.
    RTMidiEventHandler::Get().AddMIDIInputCallback(
        &MIDICaptureForShortcut, this,
        fEditor.GetBusContext() != nullptr ? fEditor.GetBusContext()->Bus() : 0);
    // Keys do nothing while the layer waits for a note.
    fEditor.SetKeyCaptureHook(&IgnoreKeys, this);
    OpenCaptureLayer("Press a key on your MIDI keyboard", "Set <['piaw'] Unassigned>", false);
}

// The result says whether the message was taken, not whether the shortcut changed: a note refused
// for a conflict, or whose record is gone, still returns true.
bool KeyboardShortcutsSettingsPage::MIDICaptured(uint32_t message)
{
    // Several notes may be posted before the first is handled. The first one ends the capture, so
    // the rest stop here.
    if (fCapture != Capture::MIDI || !IsNoteOn(message)) return false;
    const int record = fCaptureRecord;
    EndCapture();
    KeyboardFocusHandler* handler = fEditor.GetFocusHandler();
    KeyboardFocusHandler::action_info* action = handler != nullptr ? handler->ShortcutAt(record) : nullptr;
    if (action == nullptr) return true;
    // Status and note; the velocity is not part of the shortcut.
    const int32_t note = int32_t(message & 0xFFFF);
    // The channel stays part of the value: message 0x643C91 is cut to 0x3C91, note 60 with status
    // 0x91, which differs from 0x3C90 for the same note on the neighbouring channel.
    const PString conflict = handler->CheckMIDIConflict(action->focusID, note);
    if (!conflict.IsEmpty())
    {
        Error(conflict.String());
        return true;
    }
    action->midiNote = note;
    if (UIButton* button = MIDIButton(record))
        button->SetLabel(KeyboardShortcut::GetMIDIText(*action).String());
    return true;
}

void KeyboardShortcutsSettingsPage::ClearCaptured()
{
    // Both fields are copied before EndCapture resets them; the kind decides below which half of
    // the shortcut is cleared. The filter prompt has no clear button, so it has no branch.
    const Capture capture = fCapture;
    const int record = fCaptureRecord;
    EndCapture();
    KeyboardFocusHandler* handler = fEditor.GetFocusHandler();
    KeyboardFocusHandler::action_info* action = handler != nullptr ? handler->ShortcutAt(record) : nullptr;
    if (action == nullptr) return;
    if (capture == Capture::Key)
    {
        // 0 stands for unassigned, so no conflict check is made. The MIDI note of the action is
        // left alone, just as clearing the note leaves the key.
        action->key = 0;
        action->modifiers = 0;
        if (UIButton* button = KeyButton(record))
            button->SetLabel(KeyboardShortcut::GetText(*action, true).String());
    }
    else if (capture == Capture::MIDI)
    {
        action->midiNote = 0;
        if (UIButton* button = MIDIButton(record))
            button->SetLabel(KeyboardShortcut::GetMIDIText(*action).String());
    }
}

void KeyboardShortcutsSettingsPage::StartKeyFilter()
{
    EndCapture();
    fCapture = Capture::Filter;
    // The button shows as on while the prompt waits; EndCapture switches it off again if no key
    // comes.
    fFilterButton->SetState(1);
    fEditor.SetKeyCaptureHook(&KeyCaptureForFilter, this);
    OpenCaptureLayer("Press a key to filter by", nullptr, true);
}

// Reached in two ways: from the key hook with the prompt open, and from RebuildShortcutsList with
// the key already in force. Only the first has a capture to end.
void KeyboardShortcutsSettingsPage::FilterKeyCaptured(int32_t key)
{
    if (fCapture == Capture::Filter)
    {
        fFilterKey = key; // set first: the capture's end leaves the button on
        EndCapture();
    }
    fFilterKey = key;
    KeyboardFocusHandler* handler = fEditor.GetFocusHandler();
    // The function names the rows to hide: the headings and every row without a shortcut go, and so does
    // every shortcut on another key. Modifiers are not compared: every shortcut on the key stays.
    List()->filterKeepsPaths = false;
    // True hides the item. With a filter on X, actions on X and Ctrl+X return false and stay,
    // while one on Y returns true. The key is read from the record at each call, but the handler
    // pointer is fixed when the function is installed.
    List()->SetFilterFunction(
        [handler, key](UIListItem* item)
        {
            const auto* row = static_cast<const ShortcutRow*>(item->data);
            if (row == nullptr || handler == nullptr) return true;
            const KeyboardFocusHandler::action_info* action = handler->ShortcutAt(row->record);
            return action == nullptr || action->key != key;
        });
    PString name;
    GetKeyName(key, &name);
    PString text("Filter by key: ");
    text += name;
    fFilterButton->SetState(1);
    fFilterButton->SetLabel(text.String());
    if (UIElementWindow* window = Window()) window->RedrawAll();
}

// Serves both a filter in force and a prompt still waiting. Taking the function away and restoring
// filterKeepsPaths brings the headings and all rows back.
void KeyboardShortcutsSettingsPage::StopKeyFilter()
{
    if (fCapture == Capture::Filter) EndCapture();
    fFilterKey = 0;
    fFilterButton->SetState(0);
    fFilterButton->SetLabel(kFilterByKeyText);
    List()->filterKeepsPaths = true;
    List()->SetFilterFunction(nullptr);
    if (UIElementWindow* window = Window()) window->RedrawAll();
}

// The hook takes a plain function and a user pointer, so this turns the pointer back into the
// page.
void KeyboardShortcutsSettingsPage::KeyCaptureForShortcut(void* page, int32_t key, int32_t modifiers, int32_t)
{
    static_cast<KeyboardShortcutsSettingsPage*>(page)->KeyCaptured(key, modifiers);
}

// The modifiers are dropped here, in keeping with a filter that compares the key alone.
void KeyboardShortcutsSettingsPage::KeyCaptureForFilter(void* page, int32_t key, int32_t, int32_t)
{
    static_cast<KeyboardShortcutsSettingsPage*>(page)->FilterKeyCaptured(key);
}

void KeyboardShortcutsSettingsPage::IgnoreKeys(void*, int32_t, int32_t, int32_t) {}

bool KeyboardShortcutsSettingsPage::MIDICaptureForShortcut(void* user, uint32_t& message, int32_t,
                                                           const signed char*)
{
    // On the MIDI input thread, while the capture lasts (its end waits for this call): the note goes to the
    // window thread, which owns the page. A note-on of velocity 0 is taken as the note-on it is, though the
    // handler offers it as a note-off.
    const uint32_t received = RTMidiEventHandler::AsReceived(message);
    auto* page = static_cast<KeyboardShortcutsSettingsPage*>(user);
    // Other messages, such as controllers or note-offs, are not posted, and the capture goes on
    // waiting.
    if (!IsNoteOn(received) || page == nullptr || page->fCaptureWindow == nullptr) return true;
    const uint32_t note = received;
    // The weak pointer is made here, while the page certainly exists; the posted function may run
    // much later.
    page->fCaptureWindow->PostLambda(
        [page, alive = std::weak_ptr<bool>(page->fAlive), note](PMessage*, void*)
        {
            // Checked before the page pointer is used, as the page may have been destroyed while
            // the note was queued. If only the capture has ended, MIDICaptured drops the note
            // itself.
            const std::shared_ptr<bool> living = alive.lock();
            if (living != nullptr && *living) page->MIDICaptured(note);
            return true;
        });
    return true;
}

// The rebuild hook holds a plain pointer and is registered under the page itself, the same key the
// destructor uses to clear it.
KeyboardShortcutsSettingsPage* GenerateKeyboardShortcutsPanel(TESKEditor& editor)
{
    auto* page = new KeyboardShortcutsSettingsPage(editor);
    editor.PageHooks().SetShortcutsListRebuild(page, [page] { page->RebuildShortcutsList(); });
    return page;
}
