/*
 * Puts the template rows into the track inspector's actions view and carries out what they offer:
 * storing the current track as a template, or putting a template in the current track's place. The
 * choice of template lives in the mark of a menu item, which the replacing method reads back and
 * checks against the template database before it uses the record. Saving runs later, from the
 * dialog's callback, and so finds its track again by id. Replacing copies the instrument first,
 * changes the song under the window lock and then announces the new track on the editor's bus.
 */
#include "editor/inspectors/track/UITrackInspector.h"

#include "editor/TESKEditor.h"
#include "framework/FourCC.h"
#include "framework/PLock.h"
#include "library/Database2.h"
#include "library/DatabaseRecord.h"
#include "library/Instrument.h"
#include "library/InstrumentDB.h"
#include "library/PropertyList.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "model/song/TrackTemplateDB.h"
#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UIString.h"
#include "ui/toolkit/UITextControl.h"
#include "ui/widgets/LibraryMenus.h"
#include "ui/window/UIWindowBase.h"

#include <cstdlib>
#include <string>
#include <string_view>

namespace
{
constexpr uint32_t kTemplateDialogButtons = 3;
constexpr int32_t kTemplateFieldStyle = 1763;

// The first item of the menu that is no sub-menu, looking into the sub-menus in order.
UIMenuItem* FirstTemplateItem(UIPopUp* menu)
{
    // The null test sits in the loop condition, so a missing or empty menu gives null, and a
    // sub-menu without templates lets the search go on with the next item.
    for (int i = 0; menu != nullptr && i < menu->CountItems(); ++i)
    {
        UIMenuItem* item = menu->ItemAt(i);
        if (item->SubMenu() == nullptr) return item;
        if (UIMenuItem* inner = FirstTemplateItem(item->SubMenu())) return inner;
    }
    return nullptr;
}

UIMenuItem* MarkedTemplateItem(UIPopUp* menu)
{
    for (int i = 0; menu != nullptr && i < menu->CountItems(); ++i)
    {
        UIMenuItem* item = menu->ItemAt(i);
        // A mark on an item that opens a sub-menu does not count as a choice. For an unmarked
        // plain item the recursion below gets a null menu and returns null at once.
        if (item->SubMenu() == nullptr && item->IsMarked()) return item;
        if (UIMenuItem* inner = MarkedTemplateItem(item->SubMenu())) return inner;
    }
    return nullptr;
}

// Compares addresses and never reads through `record`, so it can be asked about a pointer whose
// record may have left the database since the menu was built.
bool IsTemplateRecord(TrackTemplateDB& templates, const DatabaseRecord* record)
{
    PAutoLock lock(templates.GetLock());
    for (DatabaseRecord* each : templates.Records())
        if (each == record) return true;
    return false;
}
} // namespace

void UITrackInspector::AddTemplateRows(Track*)
{
    const auto button = [this](const char* text, uint32_t code, const char* help)
    {
        UIButton* made = CreateOperationsButton(text, code, 0);
        made->SetName(text);
        made->SetHelpText(help);
        // A target that the message already has stays; the inspector steps in only where there is
        // none.
        if (PMessage* message = made->Message(); message != nullptr && message->target == nullptr)
            message->target = this;
        actionsView->AddChild(made);
    };
    button(
        "Save as track template...", FourCC("trtm"),
        "Save the current track as template. The template includes the\ninstrument, track variations, idea "
        "settings and all phrases.");
    button("Replace track with template", FourCC("trtr"),
           "The current track will be replaced by a template.\nThe track instrument will not change, the "
           "instrument in the template is ignored.");
    auto* menu = new UIPopUp();
    BuildTrackTemplateMenu(menu);
    // Marking the first template gives MarkedTemplateItem something to find before the user has
    // picked anything. Without templates the field reads "Select" and the replace command reports
    // an error.
    UIMenuItem* first = FirstTemplateItem(menu);
    if (first != nullptr) first->SetMarked(true);
    templateMenu = new UIMenuField("Template:", first != nullptr ? first->Label().String() : "Select", 0,
                                   menu, UIMF_MARK_CHOSEN | UIMF_SHOW_MARKED, nullptr);
    templateMenu->SetName("template menu");
    templateMenu->SetSizeLimits(10, 64000, templateMenu->MinHeight(), templateMenu->MaxHeight(), 1, 0);
    actionsView->AddChild(templateMenu);
}

// True means that the warning is shown. A VST plug-in without a descriptor, or whose descriptor
// lacks "create_new_instance", counts as shared. A value of "1" gives false; "0", or text that
// does not start with a number, is read as 0 and gives true.
bool UITrackInspector::TemplateWarnsOfSharedPlugin(const Instrument& instrument)
{
    if (instrument.kind != InstrumentKind::kVSTInstrument) return false;
    InstrumentDB* database = GetInstrumentDB();
    const std::string_view path = instrument.file.View();
    // Both separators are accepted: "plugins\Synth.dll" is looked up as "Synth.dll", and a path
    // without a separator is used whole.
    const size_t slash = path.find_last_of("/\\");
    const std::string leaf(slash == std::string_view::npos ? path : path.substr(slash + 1));
    const PropertyList* line = database != nullptr ? database->FindPluginDescriptor(leaf.c_str()) : nullptr;
    PString value;
    if (line == nullptr || line->GetString("create_new_instance", &value) != 0) return true;
    return std::strtol(value.String(), nullptr, 10) == 0;
}

void UITrackInspector::SaveAsTemplate(Track* track)
{
    UIWindowBase* window = fEditor != nullptr ? fEditor->GetWindow() : nullptr;
    if (window == nullptr) return;
    auto* content = new UIElement(VERTICAL, "save track template", 0, 0);
    auto* group = new UITextControl(200, "Group:", 0, kTemplateFieldStyle);
    group->SetText(last_track_template_group.String(), "Group");
    group->SetName("template group");
    auto* name = new UITextControl(200, "Name:", 0, kTemplateFieldStyle);
    name->SetText(track->GetDisplayName().String(), "Name");
    name->SetName("template name");
    content->AddChild(group);
    content->AddChild(name);
    // A multi-timbral plug-in shared with other tracks cannot travel in a template.
    if (TemplateWarnsOfSharedPlugin(track->instrument))
        content->AddChild(
            new UIString("['warn'] It is not possible to use a multi-timbral plug-in \nfor track "
                         "templates (that is shared with other tracks)!",
                         true));
    // The callback captures the id and not the pointer, because the track may be gone from the
    // song by the time the dialog is confirmed.
    const int32_t id = track->id;
    const auto save = [this, group, name, id]
    {
        const std::string typed = name->GetText() != nullptr ? name->GetText() : "";
        // An empty name ends the save before the remembered group is touched; an empty group is
        // accepted.
        if (typed.empty()) return;
        const std::string chosenGroup = group->GetText() != nullptr ? group->GetText() : "";
        // The group field holds 512 bytes in the stored state.
        last_track_template_group.SetTo(
            chosenGroup.c_str(), static_cast<int>(chosenGroup.size() > 511 ? 511 : chosenGroup.size()));
        Song* song = CurrentSong();
        Track* saved = song != nullptr ? song->GetTrackByID(id) : nullptr;
        TrackTemplateDB* templates = GetTrackTemplateDB();
        if (saved == nullptr || templates == nullptr) return;
        // The group is passed in its shortened form, so a typed group of 600 bytes is saved under
        // its first 511.
        templates->SaveTrack(saved, typed.c_str(), last_track_template_group.String());
    };
    // Until the modal layer is opened, the content still belongs to this method, so a refused lock
    // has to delete it here.
    if (!window->LockWindow())
    {
        delete content;
        return;
    }
    window->OpenStandardModalLayer2(content, "Save track template", kTemplateDialogButtons, 0, save);
    window->UnlockWindow();
}

void UITrackInspector::ReplaceWithTemplate(Track* track)
{
    UIWindowBase* window = fEditor != nullptr ? fEditor->GetWindow() : nullptr;
    const auto error = [window](const char* text)
    {
        if (window != nullptr) UIWindowBase::ShowErrorFeedback(window, text);
    };
    UIMenuItem* marked = templateMenu != nullptr ? MarkedTemplateItem(templateMenu->GetPopUp()) : nullptr;
    auto* record =
        marked != nullptr ? static_cast<DatabaseRecord*>(marked->GetData()->GetPointer()) : nullptr;
    TrackTemplateDB* templates = GetTrackTemplateDB();
    // The record is looked up in the database before anything reads it; the order of the tests
    // also keeps a null database from being dereferenced.
    if (record == nullptr || templates == nullptr || !IsTemplateRecord(*templates, record))
    {
        error("Select a track template first");
        return;
    }
    Song* song = CurrentSong();
    if (song == nullptr) return;
    // The track keeps what plays it: the template's instrument is not taken.
    Instrument kept(track->instrument);
    // The copy must not read the channel of the track it came from, which the replacement deletes.
    kept.BindChannel(nullptr);
    kept.BindPort(nullptr);
    // Read now, since `track` must not be used once InsertTrack has replaced it.
    const int32_t channel = track->channel;
    const bool locked = window != nullptr && window->LockWindow();
    // A window that refuses its lock stops the command with the song unchanged; without a window
    // the replacement goes on unlocked.
    if (window != nullptr && !locked) return;
    Track* replaced = templates->InsertTrack(record, song, track, &song->trackLock);
    if (replaced != nullptr) replaced->AssignInstrument(&kept, channel);
    if (locked) window->UnlockWindow();
    if (replaced == nullptr)
    {
        error("Track could not be loaded.");
        return;
    }
    // The inspector moves to the new track before the broadcasts, so a listener that asks for the
    // current track no longer meets the deleted one.
    SetCurrent(replaced);
    Context* bus = fEditor != nullptr ? fEditor->GetBusContext() : nullptr;
    if (bus != nullptr) bus->Broadcast("SongStructureChanged", nullptr, nullptr, 0, nullptr, true);
    song->DeselectAllTracks();
    replaced->SetSelected(true);
    if (bus != nullptr) bus->Broadcast("TrackSelectionChanged", nullptr, replaced, 0, nullptr, false);
    Record("Track replaced with template");
}
