#include "editor/inspectors/track/UITrackInspector.h"

#include "editor/EditorPanelRegistry.h"
#include "editor/ShortcutReceivers.h"
#include "editor/TESKEditor.h"
#include "editor/inspectors/track/InspectorToggle.h"
#include "framework/FourCC.h"
#include "framework/Object.h"
#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/UIString.h"
#include "ui/toolkit/UITabGroup.h"
#include "ui/window/UIWindowBase.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

namespace
{
// Tabs that do not fit the inspector's width (a large UI font) flow into further rows.
constexpr uint32_t kTrackTabStyle = 224 | tab_style::kWrap;
constexpr int kTrackReshowFlags = 0x19;
// The inspector's own note to rebuild its open panel once the handler that changed the track has returned.
constexpr uint32_t kDeferredShow = FourCC("TIsh");

UITrackInspector::standalone_hooks& TrackStandaloneHooks()
{
    static UITrackInspector::standalone_hooks hooks;
    return hooks;
}

// The topic of a bus event without its "<sender>:" prefix, and whether it is wanted or one of its '/'
// sub-topics ("TrackPropertiesChanged/MuteSoloChanged" is a "TrackPropertiesChanged").
bool TrackTopicIs(const char* topic, const char* wanted)
{
    if (topic == nullptr) return false;
    if (const char* colon = std::strrchr(topic, ':'); colon != nullptr) topic = colon + 1;
    const size_t length = std::strlen(wanted);
    return std::strncmp(topic, wanted, length) == 0 && (topic[length] == '\0' || topic[length] == '/');
}

// The texts are kept by hand rather than bound: the inspector base saves the bindings again in its own
// destructor, when these strings are already gone.
struct track_stored_text
{
    const char* key;
    PString UITrackInspector::*member;
};
constexpr track_stored_text kTrackStoredTexts[] = {
    {"last_track_template_group", &UITrackInspector::last_track_template_group},
    {"last_musicxml_load_path", &UITrackInspector::last_musicxml_load_path},
};
} // namespace

void UITrackInspector::SetStandaloneHooks(standalone_hooks hooks)
{
    TrackStandaloneHooks() = std::move(hooks);
}

const UITrackInspector::standalone_hooks& UITrackInspector::StandaloneHooks()
{
    return TrackStandaloneHooks();
}

UITrackInspector::UITrackInspector(Context* parent, TESKEditor* editor)
    : UIInspector(parent, kTrackInspectorName, 1), fEditor(editor)
{
    Object::BindInt32(this, &selected_property_tab, 4, "selected_property_tab", 0);
    LoadBindings(EffectiveState());
    for (const track_stored_text& text : kTrackStoredTexts)
    {
        const char* stored = nullptr;
        if (const PMessage* state = EffectiveState(); state != nullptr) state->FindString(text.key, &stored);
        if (stored == nullptr) stored = "";
        // The template group is a fixed 512-byte field in the stored state: a longer text is cut there.
        const int length = static_cast<int>(std::strlen(stored));
        const bool fixed = text.member == &UITrackInspector::last_track_template_group;
        (this->*text.member).SetTo(stored, fixed && length > 511 ? 511 : length);
    }

    // The program may install another dialog; this one is the inspector's own.
    openGuitarSettings = [this](Track* track) { OpenGuitarSettingsAndUpdateTrack(track); };
    pageMargin = PFontManager::ScaleSize(0.8f);
    title = "Track";

    tabs = new UITabGroup(kTrackTabStyle);
    generalPage = new UIElement(VERTICAL, "General", 0, 0);
    generalPage->SetMargins(pageMargin, pageMargin, pageMargin, pageMargin);
    variationsPage = CreateTrackVariationsView();
    controllersPage = CreateTrackControllersView();
    routingPage = CreateTrackRoutingView();
    tabs->AddTab("General", generalPage, nullptr);
    tabs->AddTab("Variations", variationsPage, nullptr);
    tabs->AddTab("MIDI CC's", controllersPage, nullptr);
    tabs->AddTab("Note Forwarding", routingPage, nullptr);
    if (const standalone_hooks& hooks = TrackStandaloneHooks(); hooks.createFXPage)
    {
        fxPage = hooks.createFXPage(*this);
        if (fxPage != nullptr)
        {
            fxPage->SetMargins(pageMargin, pageMargin, pageMargin, pageMargin);
            tabs->AddTab("FX", fxPage, nullptr);
        }
    }
    tabs->tabChangeFunction = [this](UITabGroup* group)
    {
        selected_property_tab = group->GetSelectedTab();
        SetStateInt32("selected_property_tab", selected_property_tab);
    };
    if (selected_property_tab >= 0 && selected_property_tab < tabs->CountTabs())
        tabs->SelectTab(selected_property_tab, true);
    AddViewButton("Properties", kPropertiesKind, FourCC("lst2"), ScrollingView(tabs));

    actionsView = new UIElement(VERTICAL, "track actions", 0, 0);
    actionsView->SetGroupKind(2);
    actionsView->SetMargins(pageMargin, pageMargin, pageMargin, pageMargin);
    AddViewButton("Actions", kActionsKind, FourCC("gear"), ScrollingView(actionsView));

    for (const char* topic :
         {"TrackPropertiesChanged", "TrackSelectionChanged", "SongStructureChanged", "PhraseSelected"})
        Subscribe(topic);
    AddNotification("TrackPropertiesChanged");
    AddNotification("TrackSelectionChanged");

    // The 'trak' shortcuts come here at once, on the window thread.
    if (fEditor != nullptr)
        fEditor->GetShortcutReceivers().trackInspector = [this](PMessage& message)
        { MessageReceived(&message); };

    UpdateTrackActionsView();
    UpdateTrackProperties();
}

UITrackInspector::~UITrackInspector()
{
    if (fEditor != nullptr) fEditor->GetShortcutReceivers().trackInspector = nullptr;
    selected_property_tab = tabs != nullptr ? tabs->GetSelectedTab() : selected_property_tab;
    SaveBindings(EffectiveState());
    if (PMessage* state = EffectiveState(); state != nullptr)
        for (const track_stored_text& text : kTrackStoredTexts)
        {
            state->RemoveName(text.key);
            state->AddString(text.key, this->*text.member);
        }
}

Song* UITrackInspector::CurrentSong() const
{
    if (fEditor == nullptr) return nullptr;
    auto hold = fEditor->HoldSongPointer();
    return fEditor->GetSong();
}

bool UITrackInspector::IsValidTrack(const Track* track) const
{
    Song* song = CurrentSong();
    if (track == nullptr || song == nullptr) return false;
    for (int i = 0; i < song->GetTrackCount(); ++i)
        if (song->GetTrack(i) == track) return true;
    return false;
}

Track* UITrackInspector::CurrentTrack() const
{
    Song* song = CurrentSong();
    if (!fHasTrack || song == nullptr) return nullptr;
    return song->GetTrackByID(fTrackId);
}

Track* UITrackInspector::CommandTrack() const
{
    if (Track* track = CurrentTrack()) return track;
    Song* song = CurrentSong();
    return song != nullptr ? song->GetSelectedTrack(0) : nullptr;
}

void UITrackInspector::SetCurrent(Track* track)
{
    fHasTrack = track != nullptr;
    fTrackId = track != nullptr ? track->id : 0;
}

void UITrackInspector::Record(const char* format, ...)
{
    if (fEditor == nullptr) return;
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    fEditor->Do("%s", text);
}

void UITrackInspector::CopyToAllTracks(const std::function<void(Track& other, Track& current)>& copy,
                                       const char* label)
{
    Track* track = CurrentTrack();
    if (track == nullptr) return;
    UIWindowBase* window = fEditor != nullptr ? fEditor->GetWindow() : nullptr;
    if (!LockWindowForEdit(window, "The song is busy: nothing was copied.")) return;
    Song* song = fEditor != nullptr ? fEditor->LockSong() : nullptr;
    if (song != nullptr)
    {
        for (int32_t t = 0; t < song->GetTrackCount(); ++t)
            if (Track* other = song->GetTrack(t); other != nullptr && other != track && other->id != -100)
                copy(*other, *track);
        TESKEditor::UnlockSong(song);
        RefreshSongView(true);
    }
    if (window != nullptr) window->UnlockWindow();
    if (song == nullptr) return;
    BroadcastTrack("SongStructureChanged", nullptr, track, true);
    Record("%s", label);
}

bool UITrackInspector::LockWindowForEdit(UIWindowBase* window, const char* refusal)
{
    // The click came on the window's thread, which holds neither the song's lock nor a database's: the
    // window's other holders (the level meters' thread, a painting) keep it for a moment only, so waiting
    // cannot deadlock, where trying would drop the edit.
    if (window == nullptr || window->LockWindow()) return true;
    // Nothing was changed: nothing is announced or recorded as if it had been.
    window->PostLambda(
        [window, refusal](PMessage*, void*)
        {
            UIWindowBase::ShowErrorFeedback(window, refusal);
            return true;
        });
    return false;
}

void UITrackInspector::BroadcastTrack(const char* name, const char* objectName, Track* track,
                                      bool includeSelf)
{
    Broadcast(name, objectName, track, 0, nullptr, includeSelf);
}

void UITrackInspector::Reshow()
{
    if (displayer.IsOpen()) displayer.Go(displayer.window, PPoint(0, 0), kTrackReshowFlags);
}

void UITrackInspector::ShowTrack(Track* track)
{
    UIWindowBase* window = displayer.window;
    // A panel never shown (or an editor without a window) is still brought up to date.
    const bool locked = window != nullptr && window->IsValid() && window->LockWindow();
    if (window != nullptr && !locked) return;
    if (locked) window->AdjustUpdateCounter(-1);
    SetCurrent(IsValidTrack(track) ? track : nullptr);
    UpdateTrackActionsView();
    UpdateTrackProperties();
    if (fxPage != nullptr && tabs != nullptr)
    {
        const standalone_hooks& hooks = TrackStandaloneHooks();
        const bool shown = hooks.showTrackFX && hooks.showTrackFX(*this, CurrentTrack());
        const int index = tabs->FindTab("FX");
        if (ui_tab_record* record = tabs->TabAt(index); record != nullptr)
        {
            record->tabHidden = !shown;
            if (!shown && tabs->GetSelectedTab() == index) tabs->SelectTab(0, true);
        }
    }
    if (locked)
    {
        const int32_t counter = window->AdjustUpdateCounter(1);
        window->UnlockWindow();
        if (counter >= 0) window->RedrawAll();
    }
}

bool UITrackInspector::MessageReceived(PMessage* message)
{
    if (message == nullptr) return false;
    const uint32_t code = message->what;
    if (code == kContextEventCode)
    {
        HandleEvent(message);
        return UIInspector::MessageReceived(message);
    }
    if (code == FourCC("open"))
    {
        Open(message);
        return true;
    }
    if (code == kDeferredShow)
    {
        if (displayer.IsOpen())
        {
            ShowTrack(CurrentTrack());
            Reshow();
        }
        return true;
    }
    if (const standalone_hooks& hooks = TrackStandaloneHooks();
        code == FourCC("VSTa") || code == FourCC("VSTi") || code == FourCC("Ovst"))
    {
        // Only the standalone program hosts instrument plug-ins: its hook saves their states and opens their
        // editors. Without it 'Ovst' opens nothing and the other two go to the base.
        Track* track = CommandTrack();
        if (hooks.message && track != nullptr && hooks.message(*this, track, code)) return true;
        if (code == FourCC("Ovst")) return true;
        return UIInspector::MessageReceived(message);
    }
    Track* track = CommandTrack();
    if (VariationMessage(code, message, CurrentTrack())) return true;
    if (ControllerMessage(code, message, CurrentTrack())) return true;
    if (PropertiesMessage(code, message, track)) return true;
    if (FillMessage(code, message, track)) return true;
    if (ActionMessage(code, message, track)) return true;
    if (InstrumentMessage(code, message, track))
    {
        // The program and output choices finish without a result of their own.
        if (code == FourCC("GM!!") || code == FourCC("GMNo") || code == FourCC("MidO") ||
            code == FourCC("TCSe") || code == FourCC("TASe") || code == FourCC("TArt"))
            UIInspector::MessageReceived(message);
        return true;
    }
    return UIInspector::MessageReceived(message);
}

void UITrackInspector::HandleEvent(PMessage* message)
{
    const char* topic = nullptr;
    message->FindString("name", &topic);
    void* object = nullptr;
    message->FindPointer("object", &object);
    auto* track = static_cast<Track*>(object);
    // An object that is not a track of the song is no object: it may be gone already.
    if (!IsValidTrack(track)) track = nullptr;
    const bool open = displayer.IsOpen();

    if (TrackTopicIs(topic, "TrackSelectionChanged"))
    {
        if (open)
            ScheduleShow(track);
        else
            SetCurrent(track);
        return;
    }
    if (TrackTopicIs(topic, "TrackPropertiesChanged"))
    {
        if (!open)
        {
            if (track != nullptr) SetCurrent(track);
            return;
        }
        ScheduleShow(track != nullptr ? track : CurrentTrack());
        return;
    }
    if (TrackTopicIs(topic, "SongStructureChanged") || TrackTopicIs(topic, "SongChanged"))
    {
        if (!open)
        {
            if (CurrentTrack() == nullptr) SetCurrent(nullptr);
            return;
        }
        ScheduleShow(CurrentTrack());
        return;
    }
    if (TrackTopicIs(topic, "PhraseSelected") && open) ScheduleShow(CurrentTrack());
}

void UITrackInspector::ScheduleShow(Track* track)
{
    // The topic may come from a control of the page itself (a kind button, the instrument selector), still
    // inside its own handler: the page is rebuilt from the window's queue, never under that control.
    SetCurrent(track);
    UIWindowBase* window = displayer.window;
    if (window != nullptr && window->PostMessage(kDeferredShow, this) == 0) return;
    ShowTrack(CurrentTrack());
    Reshow();
}

void UITrackInspector::Open(PMessage* message)
{
    PPoint point;
    message->FindPoint("pos", &point);
    void* object = nullptr;
    message->FindPointer("track", &object);
    void* windowPointer = nullptr;
    message->FindPointer("window", &windowPointer);
    int32_t controller = 0;
    message->FindInt32("open_controller", &controller);
    if (controller == 1) displayer.SelectButtonOfKind(4);
    if (controller == 2) displayer.SelectButtonOfKind(6);
    UIWindowBase* window = UILayerDisplayer::LiveWindowOf(windowPointer);
    if (window == nullptr && fEditor != nullptr) window = fEditor->GetWindow();
    // Built before the panel has its window; the redraw hold applies from the next show on.
    ShowTrack(static_cast<Track*>(object));
    if (window != nullptr) displayer.Go(window, point, kTrackReshowFlags);
}

void RegisterTrackInspector(TESKEditor& editor)
{
    editor.GetPanelRegistry().Fill(
        "UITrackInspector",
        [](TESKEditor& owner, PanelBuildOutput&)
        {
            Context* bus = owner.GetBusContext();
            if (bus == nullptr) return false;
            if (bus->FindChild(kTrackInspectorName) == nullptr) new UITrackInspector(bus, &owner);
            return true;
        },
        false);
    RegisterInspectorToggle(editor);
}
