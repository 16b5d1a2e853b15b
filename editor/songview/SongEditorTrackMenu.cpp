// The toolbar's track menu: the commands on the whole track list. The track list commands are the track
// inspector's ("Track" on the editor's bus); the menu only sends them. Adding from a template and the
// composite switch are done here, as they need the menu's own controls.
#include "editor/KeyboardFocusHandler.h"
#include "editor/KeyboardShortcut.h"
#include "editor/TESKEditor.h"
#include "editor/songview/SongEditorContext.h"
#include "editor/songview/SongView.h"
#include "framework/Context.h"
#include "framework/FourCC.h"
#include "framework/PLock.h"
#include "framework/PString.h"
#include "library/DatabaseRecord.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "model/song/TrackTemplateDB.h"
#include "playback/RTMidiEventHandler.h"
#include "ui/toolkit/UIBorder.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UICheckBox.h"
#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UIString.h"
#include "ui/widgets/LibraryMenus.h"
#include "ui/window/UIWindowBase.h"

#include <memory>

namespace
{
constexpr uint32_t kTrackMenuTextToken = 0xF30000;
constexpr uint32_t kTrackMenuShortcutToken = 0xFF0000;
constexpr int32_t kTrackMenuNoteAlpha = 0x80;

struct track_menu_command
{
    const char* label;
    const char* help;
    uint32_t code;
};

constexpr track_menu_command kTrackMenuAddCommands[] = {
    {"Add instrument track", "Add new instrument track", FourCC("AdTr")},
    {"Add rhythm track", "Add rhythm track", FourCC("AdRT")},
    {"Add audio track", "Add audio track", FourCC("AdPc")},
    {"Add folder track", "Add folder track", FourCC("AdFo")},
};

constexpr track_menu_command kTrackMenuZoomCommands[] = {
    {"Minimize all tracks", "Sets the minimal height for all tracks", FourCC("Min!")},
    {"Zoom all tracks to workspace", "Adjust the track heights so that all tracks fit on the workspace",
     FourCC("Max!")},
    {"Zoom in selection to workspace", "Zoom in selected track to fit on the workspace", FourCC("MaxX")},
};

// The key of the first shortcut bound to the command, as the shortcut lists show it; empty without one.
PString TrackMenuShortcutText(TESKEditor* editor, uint32_t command)
{
    return KeyboardShortcut::CommandText(editor != nullptr ? editor->GetFocusHandler() : nullptr, command,
                                         false);
}

// The track inspector: the first child of the editor's bus named "Track", or found below a child.
Context* FindTrackCommandTarget(TESKEditor* editor)
{
    Context* bus = editor != nullptr ? editor->GetBusContext() : nullptr;
    if (bus == nullptr) return nullptr;
    for (int i = 0; i < bus->CountChildren(); ++i)
    {
        Context* child = bus->ChildAt(i);
        if (child == nullptr) continue;
        if (PString(child->Name()) == "Track") return child;
        Context* found = nullptr;
        if (child->FindDescendant("Track", &found) && found != nullptr) return found;
    }
    return nullptr;
}

// The layer holding the menu, by its element: a message shown over it (an earlier error's) would be the top
// layer, and closing the top transient one would then close nothing.
void CloseTrackMenuOf(UIButton* button)
{
    auto* window = dynamic_cast<UIWindowBase*>(button->Window());
    if (window == nullptr) return;
    if (const uint32_t layer = window->FindLayerOf(button); layer != 0)
        window->CloseLayer(layer, true, true);
    else
        window->CloseTransientLayer();
}

UIMenuItem* MarkedTrackTemplate(UIPopUp* menu)
{
    for (int i = 0; menu != nullptr && i < menu->CountItems(); ++i)
    {
        UIMenuItem* item = menu->ItemAt(i);
        if (item->SubMenu() == nullptr && item->IsMarked()) return item;
        if (UIMenuItem* inner = MarkedTrackTemplate(item->SubMenu())) return inner;
    }
    return nullptr;
}

// A record of the library still: the menu was filled when it opened and the library may have been reloaded.
bool IsTrackTemplateRecord(TrackTemplateDB& templates, const DatabaseRecord* record)
{
    PAutoLock lock(templates.GetLock());
    for (DatabaseRecord* each : templates.Records())
        if (each == record) return true;
    return false;
}

// The menu's root: when the layer deletes it, the context no longer updates its composite box.
class GlobalTrackMenuRoot : public UIElement
{
public:
    explicit GlobalTrackMenuRoot(std::weak_ptr<UIButton*> slot)
        : UIElement(VERTICAL, "global track menu", 0, 0), fSlot(std::move(slot))
    {
    }
    ~GlobalTrackMenuRoot() override
    {
        if (std::shared_ptr<UIButton*> slot = fSlot.lock(); slot && *slot == compositeBox) *slot = nullptr;
    }
    UIButton* compositeBox = nullptr;

private:
    std::weak_ptr<UIButton*> fSlot;
};
} // namespace

UIElement* SongEditorContext::CreateGlobalTrackMenu()
{
    auto* menu = new GlobalTrackMenuRoot(fCompositeBox);
    menu->SetSpacing(0);
    menu->SetContext(this);
    TESKEditor* editor = fEditor;
    const auto addCommand = [menu, editor](const track_menu_command& command)
    {
        auto* button = new UIButton(command.label,
                                    [editor, code = command.code](UIButton* clicked)
                                    {
                                        if (Context* tracks = FindTrackCommandTarget(editor))
                                            tracks->SendMessage(code, false, 0);
                                        CloseTrackMenuOf(clicked);
                                    });
        button->SetupAsSmallTextButton(command.help);
        button->SetName(command.label);
        if (const PString shortcut = TrackMenuShortcutText(editor, command.code); !shortcut.IsEmpty())
            button->SetSecondText(shortcut);
        menu->AddChild(button);
    };
    for (const track_menu_command& command : kTrackMenuAddCommands)
        addCommand(command);

    // The templates, in folders as the library groups them; the first is chosen.
    auto* templates = new UIPopUp();
    BuildTrackTemplateMenu(templates);
    UIMenuItem* first = nullptr;
    for (UIPopUp* level = templates; level != nullptr && first == nullptr;)
    {
        UIMenuItem* item = level->CountItems() > 0 ? level->ItemAt(0) : nullptr;
        if (item == nullptr) break;
        if (item->SubMenu() == nullptr)
            first = item;
        else
            level = item->SubMenu();
    }
    if (first != nullptr) first->SetMarked(true);
    auto* templateField =
        new UIMenuField("   Template:", "Select", 0, templates, UIMF_MARK_CHOSEN | UIMF_SHOW_MARKED, nullptr);
    templateField->SetName("track template menu");
    templateField->SetSizeLimits(10, 64000, 10, 500, 1, 0);
    templateField->UpdateLabel();
    menu->AddChild(templateField);
    auto* fromTemplate = new UIButton("Add track from template", [this, templateField](UIButton* clicked)
                                      { AddTrackFromTemplate(templateField, clicked); });
    fromTemplate->SetupAsSmallTextButton("A new track will be inserted from a track template");
    fromTemplate->SetName("Add track from template");
    menu->AddChild(fromTemplate);
    menu->AddChild(new UIBorder(int32_t(1), 1.0f));

    for (const track_menu_command& command : kTrackMenuZoomCommands)
        addCommand(command);
    menu->AddChild(new UIBorder(int32_t(1), 1.0f));

    // The composite switch, with its shortcut beside it in brackets.
    auto* row = new UIElement(HORIZONTAL, "composite row", 0, 0);
    auto* composite = new UICheckBox("Show composite track", uint32_t(0), nullptr, false);
    composite->SetName("Show composite track");
    composite->SetHelpText(
        "Show composite track with all tracks in the same piano roll.\nYou can hide certains tracks, or "
        "disable editing them.");
    composite->SetLabelStyle(kTrackMenuTextToken, kTrackMenuTextToken);
    composite->SetState(fSong != nullptr && fSong->showCompositeTrack != 0 ? 1 : 0);
    composite->SetClickHandler([this](UIButton* clicked) { SetCompositeMode(clicked->GetState() != 0); });
    row->AddChild(composite);
    row->AddChild(new UIElement(PRect{0, 0, 1, 1}, "composite gap", 0, 1, 64000, 1, 1, 1, 0));
    const PString key = TrackMenuShortcutText(fEditor, FourCC("Cmps"));
    PString shown = key;
    if (!key.IsEmpty() && key != "...")
    {
        shown = "[";
        shown += key;
        shown += "]";
    }
    auto* keyText = new UIString(shown.String(), false);
    keyText->SetColor(kTrackMenuShortcutToken);
    keyText->SetName("composite shortcut");
    row->AddChild(keyText);
    menu->AddChild(row);
    menu->compositeBox = composite;
    if (fCompositeBox) *fCompositeBox = composite;

    menu->AddChild(new UIElement(PRect{0, 0, 1, 20}, "track menu gap", 0, 1, 1, 20, 20, -2, 0));
    auto* note = new UIString("Track-specific options are in the track inspector", false);
    note->SetColor(kTrackMenuTextToken);
    note->SetAlpha(kTrackMenuNoteAlpha);
    note->SetName("track menu note");
    menu->AddChild(note);
    return menu;
}

void SongEditorContext::SetCompositeMode(bool on)
{
    Song* song = fEditor != nullptr && fEditor->GetSong() != nullptr ? fEditor->GetSong() : fSong;
    if (song == nullptr) return;
    song->showCompositeTrack = on ? 1 : 0;
    if (Context* bus = fEditor != nullptr ? fEditor->GetBusContext() : nullptr)
        bus->Broadcast("SongStructureChanged", nullptr, nullptr, 0, nullptr, true);
    if (fEditor != nullptr) fEditor->Do("%s", on ? "Entered composite mode" : "Exited from composite mode");
}

void SongEditorContext::RefreshCompositeBox()
{
    // Heard on the context's own thread: the box is looked at on the window's thread, where the layer
    // deletes the menu (and the slot with it is cleared).
    UIWindowBase* window = fEditor != nullptr ? fEditor->GetWindow() : nullptr;
    if (window == nullptr) return;
    std::weak_ptr<UIButton*> slot = fCompositeBox;
    TESKEditor* editor = fEditor;
    window->PostLambda(
        [slot, editor](PMessage*, void*)
        {
            // The slot lives as long as the context, which the editor's bus holds: once it is gone, so
            // may be the editor.
            std::shared_ptr<UIButton*> held = slot.lock();
            if (!held || *held == nullptr) return true;
            Song* song = editor->GetSong();
            if (song == nullptr) return true;
            UIButton* box = *held;
            const int32_t state = song->showCompositeTrack != 0 ? 1 : 0;
            if (box->GetState() == state) return true;
            box->SetState(state);
            if (box->Window() != nullptr) box->Invalidate();
            return true;
        });
}

bool SongEditorContext::AddTrackFromTemplate(UIMenuField* field, UIButton* clicked)
{
    auto* window = clicked != nullptr ? dynamic_cast<UIWindowBase*>(clicked->Window()) : nullptr;
    UIMenuItem* marked = field != nullptr ? MarkedTrackTemplate(field->GetPopUp()) : nullptr;
    auto* record =
        marked != nullptr ? static_cast<DatabaseRecord*>(marked->GetData()->GetPointer()) : nullptr;
    // The menu goes first (with the field and the button): a message shown after it must not be taken for
    // the pop-up and closed in its place.
    if (clicked != nullptr) CloseTrackMenuOf(clicked);
    const auto fail = [window](const char* text)
    {
        if (window != nullptr) UIWindowBase::ShowErrorFeedback(window, text);
        return false;
    };
    TrackTemplateDB* library = GetTrackTemplateDB();
    if (record == nullptr || library == nullptr || !IsTrackTemplateRecord(*library, record))
        return fail("Select a track template to add");
    Song* song = fEditor != nullptr && fEditor->GetSong() != nullptr ? fEditor->GetSong() : fSong;
    if (song == nullptr) return fail("Track could not be loaded.");
    const PString name = record->name;
    Track* track = library->InsertTrack(record, song, nullptr, &song->trackLock);
    if (track == nullptr) return fail("Track could not be loaded.");
    Context* bus = fEditor != nullptr ? fEditor->GetBusContext() : nullptr;
    if (bus != nullptr) bus->Broadcast("SongStructureChanged", nullptr, nullptr, 0, nullptr, true);
    song->DeselectAllTracks();
    track->SetSelected(true);
    song->selectionChanged = 1;
    if (fEditor != nullptr) fEditor->InputHub().SetLiveTarget(track, nullptr);
    if (fSongView != nullptr)
    {
        fSongView->RebuildLayout();
        fSongView->fLaneZoom.ScrollToTrack(track);
    }
    if (bus != nullptr) bus->Broadcast("TrackSelectionChanged", nullptr, track, 0, nullptr, true);
    // The name goes in as the argument: a percent sign in it is shown as it is.
    if (fEditor != nullptr) fEditor->Do("Track template '%s' added", name.String());
    return true;
}
