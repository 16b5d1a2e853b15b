#include "editor/songview/SongEditorContext.h"

#include "editor/EditorCoreCommands.h"

#include "ai/midigen/ModelFiles.h"
#include "editor/EditorPanelRegistry.h"
#include "editor/TESKEditor.h"
#include "editor/TimelineTheme.h"
#include "editor/ai/AIChat.h"
#include "editor/chords/ChordPreviewStopper.h"
#include "editor/chords/UIChordSettings.h"
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/songview/BrowsersWindow.h"
#include "editor/songview/SongEditorTheme.h"
#include "editor/songview/SongView.h"
#include "editor/songview/SongViewHost.h"
#include "editor/songview/SongViewTheme.h"
#include "editor/timeline/ActiveTimelineSettings.h"
#include "editor/timeline/CurveEditorTheme.h"
#include "editor/timeline/TimeFormat.h"
#include "editor/timeline/TimelineSettings.h"
#include "editor/timeline/UITimecodeView2.h"
#include "editor/timeline/UITimelineInspector.h"
#include "framework/FourCC.h"
#include "framework/PApplication.h"
#include "framework/PFontManager.h"
#include "framework/PLock.h"
#include "framework/PMessage.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UIElementWindow.h"
#include "ui/toolkit/UIScrollGroup.h"
#include "ui/toolkit/UITabGroup.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

namespace
{
constexpr const char* kSubscriptions[] = {"Structure:ActiveViewChanged",
                                          "FragmentDataChanged",
                                          "FragmentDataChanged/SongViewChordChanged",
                                          "FragmentSelectionChanged",
                                          "SongStructureChanged",
                                          "TrackContentsChanged",
                                          "TrackPropertiesChanged",
                                          "TimelineRangeChanged",
                                          "TimelinePositionChanged",
                                          "PhraseSelectionChanged",
                                          "NoteSelectionChanged",
                                          "BrowserClosed",
                                          "BrowserOpened",
                                          "PhraseSelected",
                                          "ProgressionSelected"};
constexpr uint32_t kIdeaErrorColour = 0xae0000;
constexpr const char* kIdeaNotGenerated =
    "The idea was not generated: the song view is busy. Please try again.";
constexpr const char* kNotifications[] = {"PhraseSelectionChanged", "NoteSelectionChanged",
                                          "TimelinePositionChanged"};

// Broadcast topics arrive as "<sender>:<name>"; the name is what follows the sender's part.
bool NameIs(const char* topic, std::string_view name)
{
    const std::string_view text(topic);
    if (text == name) return true;
    return text.size() > name.size() && text.substr(text.size() - name.size()) == name &&
           text[text.size() - name.size() - 1] == ':';
}

void BroadcastWithEditor(Context* sender, const char* name, void* object, PhraseEditorElement2* editor)
{
    if (sender == nullptr) return;
    PMessage data(FourCC("data"));
    data.AddPointer("editor", editor);
    sender->Broadcast(name, nullptr, object, 0, &data, true);
}

} // namespace

SongEditorContext* SongEditorContext::Of(TESKEditor* editor)
{
    Context* bus = editor != nullptr ? editor->GetBusContext() : nullptr;
    return bus != nullptr ? dynamic_cast<SongEditorContext*>(bus->FindChild("songeditor")) : nullptr;
}

SongView* SongEditorContext::SongViewOf(TESKEditor* editor)
{
    SongEditorContext* context = Of(editor);
    return context != nullptr ? context->GetSongView() : nullptr;
}

SongEditorContext::SongEditorContext(TESKEditor* editor, Context* parent, SongViewHost* host)
    : Context(parent, "songeditor"), fEditor(editor), fHost(host)
{
    if (fHost == nullptr)
    {
        fOwnedHost = std::make_shared<StandaloneSongViewHost>();
        fHost = fOwnedHost.get();
    }
    // The stopper is shared with the chord palette: the last of the two to go ends it.
    StartPreviewTimeoutThread(editor);
    // The local generator's files lie in the editor's "pref_models_folder", by default the data folder's
    // "Models". A host already lent (a test's) is left in place.
    if (editor != nullptr && !HasModelFileHost())
    {
        ModelFileHost models;
        models.modelsFolderSetting = &editor->Preferences().pref_models_folder;
        models.dataFolder = []
        {
            PApplication* application = PApplication::Current();
            return application != nullptr ? application->GetDataFolder() : PString();
        };
        SetModelFileHost(std::move(models));
        fLentModelFileHost = true;
    }
    // The assistant's "Set to..." of a scale or a progression changes the song under the window's lock: the
    // song view of the editor then lays itself out again. Found by name at each call, as the view may go
    // first.
    if (editor != nullptr)
        AIChat::Of(*editor).services.rebuildSongView = [editor]
        {
            Context* bus = editor->GetBusContext();
            auto* context =
                bus != nullptr ? dynamic_cast<SongEditorContext*>(bus->FindChild("songeditor")) : nullptr;
            if (context != nullptr && context->GetSongView() != nullptr)
                context->GetSongView()->RebuildLayout();
        };
    // A theme loaded later finds the timeline's entries and can override them.
    timeline_theme::RegisterEntries();
    SetActiveTimelineSettings(&fTimeline);
    BindInt32(this, &browsers_config, 4, "browsers_config", 1);
    BindInt32(this, &browsers_labels, 4, "browsers_labels", 1);
    BindFloat(this, &browsers_width, 4, "browsers_width", 200.0f);
    BindFloat(this, &browsers_height, 4, "browsers_height", 400.0f);
    const PPoint unplaced(-1.0f, -1.0f);
    BindPoint(this, &browsers_window_place, 8, "browsers_window_place", &unplaced);
    BindFloat(this, &browsers_window_height, 4, "browsers_window_height", 0.0f);
    BindFloat(this, &last_tonnetz_width, 4, "last_tonnetz_width", 400.0f);
    BindFloat(this, &last_tonnetz_height, 4, "last_tonnetz_height", 200.0f);
    const struct
    {
        int32_t* member;
        const char* key;
        int32_t value;
    } longs[] = {{&jump_to_next_chord, "jump_to_next_chord", 1},
                 {&scale_suggestions_group_state, "scale_suggestions_group_state", 0},
                 {&show_borrowed_chords, "show_borrowed_chords", 1},
                 {&show_substituted_chords, "show_substituted_chords", 1},
                 {&show_chords_on_scale, "show_chords_on_scale", 1},
                 {&show_chord_builder, "show_chord_builder", 0},
                 {&show_passing_chords, "show_passing_chords", 0},
                 {&show_bass_pedal_chords, "show_bass_pedal_chords", 0},
                 {&show_pedal_chords, "show_pedal_chords", 0},
                 {&show_chromatic_mediant_chords, "show_chromatic_mediant_chords", 0},
                 {&show_pivot_chords, "show_pivot_chords", 0},
                 {&show_chord_builder_in_cof, "show_chord_builder_in_cof", 1},
                 {&show_chord_voicing_editor, "show_chord_voicing_editor", 0},
                 {&dont_show_quick_suggestions_when_palette_is_open,
                  "dont_show_quick_suggestions_when_palette_is_open", 0},
                 {&co5th_show_flats, "co5th_show_flats", 1},
                 {&co5th_show_parallel_minor, "co5th_show_parallel_minor", 1},
                 {&co5th_show_major_minor_rings, "co5th_show_major_minor_rings", 0},
                 {&co5th_color_scheme, "co5th_color_scheme", 1},
                 {&co5th_set_scale_option, "co5th_set_scale_option", 0}};
    for (const auto& entry : longs)
        BindInt32(this, entry.member, 4, entry.key, entry.value);
    BindFloat(this, &songview_pe_height, 4, "songview_pe_height", 2.0f);
    BindFloat(this, &songview_chordsbar_height, 4, "songview_chordsbar_height", 1.5f);
    BindInt8(this, &songview_preview_chord_for_click, 1, "songview_preview_chord_for_click", 1);
    BindInt8(this, &song_view_right_click, 1, "song_view_right_click", 1);
    BindInt8(this, &song_view_shift_right_click, 1, "song_view_shift_right_click", 2);
    BindInt8(this, &song_view_ctrl_right_click, 1, "song_view_ctrl_right_click", 0);
    LoadBindings(EffectiveState());
    if (browsers_width < 16) browsers_width = 16;

    for (const char* name : kSubscriptions)
        Subscribe(name);
    for (const char* name : kNotifications)
    {
        bool declared = false;
        for (int i = 0; i < CountNotifications(); ++i)
            declared = declared || std::strcmp(NotificationAt(i), name) == 0;
        if (!declared) AddNotification(name);
    }
    // The views' own defaults first, so that they keep the colours they are drawn in; then every entry of
    // the page, under its name on the colour page (a theme loaded before keeps its colours).
    song_theme::RegisterEntries();
    curve_theme::RegisterEntries();
    song_editor_theme::RegisterEntries(*UIColorManager::Get());
    if (fEditor != nullptr)
    {
        fEditor->SetSongReplacedHook([this](Song* song) { SetSong(song); });
        fEditor->SetSongViewStateGiver(
            [this](SongViewState& state)
            {
                if (fSongView == nullptr || fSong == nullptr) return;
                // Asked on the editor's threads (a composition opened at start-up, a save on the window's
                // looper), while the main thread draws the view under the window's lock: the scroll bars'
                // drawing keeps the scroll position inside the data. Refused, the held state stays as it was.
                UIElementWindow* window = fSongView->Window();
                if (window != nullptr && !window->LockWindow()) return;
                fSongView->GiveViewState(state);
                // The formats are chosen on the window's thread, which holds the lock while it does.
                const TimelineSettings& timeline = Timeline();
                state.primaryTimeFormat = timeline.primaryFormat;
                state.secondaryTimeFormat = timeline.secondaryFormat;
                if (window != nullptr) window->UnlockWindow();
            });
        fEditor->PageHooks().SetActiveViewSwitch([this](bool play) { SwitchActiveView(play); });
        fEditor->PageHooks().SetSongViewDropFallback([this](PMessage* message, PPoint point)
                                                     { return DropInSongViewArea(message, point); });
        fEditor->PageHooks().SetSongViewPreviewDrop(
            [this](PMessage* message)
            { return fSongView != nullptr && fSongView->DropIntoPreview(message); });
        fEditor->PageHooks().SetSongViewZoomToFit(
            [this]
            {
                // Asked once the opened composition's structure is worked out: the window's thread may be
                // reading the song for its first history snapshot, so the fit lays out the view alone.
                if (fSongView != nullptr) fSongView->fWidthFit.ZoomToFit(nullptr, false);
            });
        // Positions the editor names in its texts (the merge dialog's insertion point) follow the timeline.
        fEditor->SetPositionFormatter(
            [](int32_t tick)
            {
                char text[kSongPositionTextSize];
                const char* shown = FormatSongPosition(text, tick, ActiveTimelineSettings().primaryFormat);
                return PString(shown, static_cast<int>(std::strlen(shown)));
            });
        InstallAIViewHooks();
        fEditor->SetAICompositionLauncher({[this]
                                           {
                                               UIWindowBase* window = fEditor->GetWindow();
                                               if (window != nullptr && file_menu_layer != 0)
                                                   window->CloseLayer(file_menu_layer, true, true);
                                               file_menu_layer = 0;
                                           },
                                           [this]
                                           {
                                               if (fAIButton != nullptr) fAIButton->Invoke(1);
                                           }});
    }
    // Not bound: read once, added with their defaults when missing, written back by the destructor.
    allowret = GetStateInt32("allowret", 1);
    expectm = GetStateInt32("expectm", 0);
    SetStateInt32("allowret", allowret);
    SetStateInt32("expectm", expectm);
}

SongEditorContext::~SongEditorContext()
{
    // Normally docked already by the editor's end, while the page's tree still stands.
    DockBrowsers();
    // The editor refreshes the buttons after every history change: not those of a page that has gone.
    if (fEditor != nullptr && fEditor->UndoButton() == fUndoButton && fUndoButton != nullptr)
        fEditor->SetUndoRedoButtons(nullptr, nullptr);
    // The keyboard panel outlives the page whose button it tells; a later panel is made without one.
    if (fEditor != nullptr && fKeyboardButton != nullptr)
    {
        if (VirtualKeyboardLink* keyboard = fEditor->Keyboard().GetVirtualKeyboard(false))
            keyboard->onShownChanged = {};
        fEditor->Keyboard().SetVirtualKeyboardFactory({});
    }
    if (&ActiveTimelineSettings() == &fTimeline) SetActiveTimelineSettings(nullptr);
    // The setting it points at goes with the editor.
    if (fLentModelFileHost) SetModelFileHost({});
    StopPreviewTimeoutThread(fEditor);
    // The palette's settings outlive this context: they must not keep its button lists.
    UIChordSettings* settings = ChordPaletteSettings();
    for (int i = settings->CountRegistrations() - 1; i >= 0; --i)
    {
        const chord_button_info* info = settings->RegistrationAt(i);
        if (info != nullptr &&
            (info->list == &chord_tools.quickGroup.buttons || info->list == &chord_tools.slashGroup.buttons))
            settings->UnregisterButtonList(info->code, info->list);
    }
    if (fEditor != nullptr)
    {
        fEditor->SetSongReplacedHook(nullptr);
        fEditor->SetSongViewStateGiver(nullptr);
        fEditor->PageHooks().SetActiveViewSwitch(nullptr);
        fEditor->PageHooks().SetSongViewDropFallback(nullptr);
        fEditor->PageHooks().SetSongViewPreviewDrop(nullptr);
        fEditor->PageHooks().SetSongViewZoomToFit(nullptr);
        fEditor->SetPositionFormatter(nullptr);
        fEditor->AI().SetAIViewHooks({});
        fEditor->SetAICompositionLauncher({});
    }
    for (const char* name : kNotifications)
        RemoveNotification(name);
    SaveBindings(EffectiveState());
    SetStateInt32("allowret", allowret);
    SetStateInt32("expectm", expectm);
}

void SongEditorContext::InstallAIViewHooks()
{
    ai_view_hooks hooks;
    hooks.relayout = [this]
    {
        if (fSongView == nullptr) return;
        fSongView->UpdateLayout(true);
        fSongView->Invalidate();
    };
    hooks.slotRect = [this](SongFragment* slot, PRect* rect)
    {
        if (fSongView == nullptr) return false;
        const PRect cell = fSongView->GetChordCellRect(slot);
        if (cell.right < cell.left) return false;
        const PPoint topLeft = fSongView->ToWindowPoint(PPoint(cell.left, cell.top));
        *rect = PRect(topLeft.x, topLeft.y, topLeft.x + cell.Width(), topLeft.y + cell.Height());
        return true;
    };
    hooks.fitNewSong = [this]
    {
        if (fSongView != nullptr)
            fSongView->FitTracksToHeight(static_cast<int32_t>(fSongView->GetFrame().Height()));
    };
    fEditor->AI().SetAIViewHooks(std::move(hooks));
}

float SongEditorContext::ToolbarSpacerWidth(int32_t fontSizeDelta)
{
    return fontSizeDelta < 1 ? 32.0f : static_cast<float>(2 * fontSizeDelta + 32);
}

const char* SongEditorContext::NoteEditLabel(int kind)
{
    switch (kind)
    {
    case 3:
        return "Notes deleted";
    case 4:
        return "Notes changed";
    case 13:
        return "Phrase replaced";
    case 18:
        return "MIDI file dropped";
    default:
        return "Note editing";
    }
}

void SongEditorContext::RecordNoteEdit(int kind)
{
    if (fEditor != nullptr) fEditor->Do("%s", NoteEditLabel(kind));
}

void SongEditorContext::SetSong(Song* song)
{
    fSong = song;
    for (UITimecodeView2* view : {fPrimaryTimecode, fSecondaryTimecode})
        if (view != nullptr) view->SetSong(song);
    fActiveView = song != nullptr ? song->GetRootFragment() : nullptr;
    if (fSongView == nullptr) return;
    fSongView->SetActiveViewFragment(fActiveView);
    fSongView->SetSong(song);
    if (TakeHeldViewState()) return;
    fSongView->RebuildLayout();
}

bool SongEditorContext::TakeHeldViewState()
{
    // A composition just opened (or a new one) brings the zoom, scroll and viewed fragment it keeps; a
    // song replaced by an undo step keeps what the view shows.
    if (fEditor == nullptr || fSongView == nullptr || fSong == nullptr ||
        fEditor->HeldViewStateSerial() == fTakenViewState)
        return false;
    fTakenViewState = fEditor->HeldViewStateSerial();
    const SongViewState& held = fEditor->HeldViewState();
    fSongView->TakeViewState(held);
    fActiveView = fSongView->ActiveViewFragment();
    // The composition's time formats become the timeline's; a code no list knows leaves the format shown.
    TimelineSettings& timeline = Timeline();
    const int32_t primary = timeline.primaryFormat;
    const int32_t secondary = timeline.secondaryFormat;
    if (IsTimeFormatCode(held.primaryTimeFormat)) timeline.primaryFormat = held.primaryTimeFormat;
    if (IsTimeFormatCode(held.secondaryTimeFormat)) timeline.secondaryFormat = held.secondaryTimeFormat;
    if (timeline.primaryFormat != primary || timeline.secondaryFormat != secondary) ShowTimeFormats();
    return true;
}

void SongEditorContext::ShowTimeFormats()
{
    // Only the displays are redrawn: the cursor did not move, so no position notice goes out (its listeners
    // would retarget the phrase inspector and the keyboard), and the focused area and selection stay.
    RefreshTimecodeViews();
    if (fEditor != nullptr)
        if (UITimelineInspector* inspector = FindTimelineInspector(*fEditor);
            inspector != nullptr && inspector->displayer.IsOpen())
            inspector->UpdateViews();
    if (fSongView != nullptr && fSongView->Window() != nullptr) fSongView->Invalidate();
}

void SongEditorContext::RefreshTimecodeViews()
{
    if (fSongView == nullptr) return;
    const int32_t position = fSongView->timeline_position.load();
    // The formats are the timeline's: a format chosen in the timeline inspector shows here at once.
    const TimelineSettings& timeline = Timeline();
    // The read-outs belong to the window, whose thread sets them too as the cursor moves: this context's
    // thread changes them under the window's lock.
    UIElementWindow* window = fSongView->Window();
    const bool locked = window != nullptr && window->LockWindow();
    if (fPrimaryTimecode != nullptr)
        fPrimaryTimecode->SetTime(position, timeline.primaryFormat, false, false);
    if (fSecondaryTimecode != nullptr)
        fSecondaryTimecode->SetTime(position, timeline.secondaryFormat, false, false);
    if (!locked) return;
    for (UITimecodeView2* view : {fPrimaryTimecode, fSecondaryTimecode})
        if (view != nullptr) view->Invalidate();
    window->UnlockWindow();
}

void SongEditorContext::SetEnvelopeEditing(bool on)
{
    if (fSong == nullptr) return;
    // Tracks without an envelope of their own take a copy of the song's, which the renderer reads.
    PAutoLock guard(fSong->trackLock);
    if (!guard) return;
    fSong->SetGlobalEnvelopeMode(on ? 1 : 0);
}

void SongEditorContext::SetEditingMode(int32_t mode)
{
    SetEnvelopeEditing(mode == 2 || mode == 3);
    // The editor's commands (shortcuts, live input) ask the transport model which mode the view is in.
    // The view refuses a switch without its window (or its lock), and the mode it is in already is no switch
    // for it: the commands then keep the mode it has. The structure notice goes out either way, as the menu's
    // does: the envelope editing may have changed with a mode chosen again.
    if (fSongView != nullptr && fSongView->editing_mode.load() != mode) fSongView->SetEditingMode(mode);
    const int32_t shown = fSongView != nullptr ? fSongView->editing_mode.load() : mode;
    UpdateModeButtonIcon(shown);
    if (fEditor != nullptr) fEditor->GetSongViewPort().SetEditingMode(shown);
    if (fEditor != nullptr && fEditor->GetBusContext() != nullptr)
        fEditor->GetBusContext()->Broadcast("SongStructureChanged", nullptr, nullptr, 0, nullptr, true);
}

void SongEditorContext::TimecodeEntered(PMessage* message, bool primary)
{
    const char* text = nullptr;
    if (message->FindString("tc", &text) != 0 || text == nullptr || fSongView == nullptr) return;
    const UITimecodeView2* view = primary ? fPrimaryTimecode : fSecondaryTimecode;
    const int32_t format = view != nullptr ? view->GetFormat() : TimelineSettings{}.primaryFormat;
    SongPositionContext position = CurrentSongPositionContext();
    if (fSong != nullptr) position.song = fSong;
    // Text without a single number is no position (the parser would read it as bar 0).
    if (std::strpbrk(text, "0123456789") == nullptr) return;
    const int32_t ticks = std::max(ParseSongPosition(text, format, position), 0);
    fSongView->SetTimelinePosition(ticks, false, false);
    RefreshTimecodeViews();
    if (fSongView->Window() != nullptr) fSongView->Invalidate();
}

bool SongEditorContext::DropInSongViewArea(PMessage* message, PPoint point)
{
    if (fSongView == nullptr) return false;
    const UIElement* area = fSongView->Parent() != nullptr ? fSongView->Parent() : fSongView;
    const PRect frame = area->GetFrame();
    if (point.x < frame.left || point.x >= frame.right || point.y < frame.top || point.y >= frame.bottom)
        return false;
    ++drops_taken;
    fSongView->MessageDroppedOnSongView(message);
    return true;
}

bool SongEditorContext::MessageReceived(PMessage* message)
{
    if (message == nullptr) return true;
    switch (message->what)
    {
    case FourCC("DRch"):
    case FourCC("DRin"):
    case FourCC("DRsc"):
    {
        PPoint point;
        if (message->FindPoint("drop_point", &point) != 0) return true;
        if (fSongView == nullptr) return false;
        const PRect frame = fSongView->GetFrame();
        const bool inside =
            point.x >= frame.left && point.x < frame.right && point.y >= frame.top && point.y < frame.bottom;
        if (!inside) return false;
        ++drops_taken;
        fSongView->MessageDroppedOnSongView(message);
        return true;
    }
    case FourCC("DRmo"):
    case FourCC("DRph"):
    case FourCC("DRpr"):
    case FourCC("DRtt"):
        ++drops_taken;
        if (fSongView != nullptr) fSongView->MessageDroppedOnSongView(message);
        return true;
    case core_command::kMasterTrackHeight:
        if (fSongView != nullptr) fSongView->ApplyDefaultMasterTrackHeight(message->GetInt32("height"));
        return true;
    case FourCC("EMch"):
    {
        int32_t mode = 0;
        message->FindInt32("mode", &mode);
        SetEditingMode(mode);
        return true;
    }
    case FourCC("Evnt"):
        HandleEvent(message);
        return true;
    case FourCC("GrpT"):
    {
        int32_t state = 0;
        message->FindInt32("state", &state);
        if (fSong != nullptr) fSong->showCompositeTrack = state != 0 ? 1 : 0;
        if (fEditor != nullptr && fEditor->GetBusContext() != nullptr)
            fEditor->GetBusContext()->Broadcast("SongStructureChanged", nullptr, nullptr, 0, nullptr, true);
        return true;
    }
    case FourCC("Gen!"):
        GenerateIdea();
        return true;
    case FourCC("Keyb"):
        ShowKeyboardShortcutSettings();
        return true;
    case FourCC("Keys"):
        if (fSongView != nullptr) fSongView->ToggleKeyboardHelp();
        return true;
    case FourCC("Rege"):
        if (fSongView != nullptr) fSongView->RebuildLayout();
        fRetiredIdeas.clear();
        return true;
    case FourCC("STOP"):
    {
        int32_t buttons = 0;
        message->FindInt32("buttons", &buttons);
        if (fEditor != nullptr) fEditor->StopPlayback(false, false);
        if (buttons == 2)
        {
            if (fEditor != nullptr) fEditor->Panic();
            ++panics_shown;
        }
        return true;
    }
    case FourCC("Upd2"):
        if (fSongView != nullptr) fSongView->UpdateLayout(true);
        Broadcast("TrackContentsChanged", nullptr, nullptr, 0, nullptr, false);
        return true;
    case FourCC("Upda"):
        if (fSongView != nullptr) fSongView->UpdateLayout(true);
        return true;
    case FourCC("tim1"):
    case FourCC("tim2"):
        TimecodeEntered(message, message->what == FourCC("tim1"));
        return true;
    case FourCC("wrk0"):
    case FourCC("wrk1"):
    case FourCC("wrk2"):
    {
        const int32_t workflow = message->what == FourCC("wrk0")   ? 0
                                 : message->what == FourCC("wrk1") ? 1
                                                                   : 2;
        int32_t melodyTrack = 0;
        message->FindInt32("id", &melodyTrack);
        if (fSongView != nullptr)
        {
            fSongView->ChooseWorkflow(workflow, melodyTrack);
            fSongView->RebuildLayout();
        }
        else if (fSong != nullptr)
        {
            fSong->generatorSettings.workflow = workflow;
            if (workflow != 0) fSong->generatorSettings.melodyTrackId = melodyTrack;
        }
        return true;
    }
    default:
        return true;
    }
}

namespace
{
UITabGroup* FirstTabGroupIn(UIElement* element)
{
    if (element == nullptr) return nullptr;
    if (auto* tabs = dynamic_cast<UITabGroup*>(element)) return tabs;
    for (int i = 0; i < element->CountChildren(); ++i)
        if (UITabGroup* found = FirstTabGroupIn(element->ChildAt(i))) return found;
    return nullptr;
}
} // namespace

void SongEditorContext::ShowKeyboardShortcutSettings()
{
    if (fEditor == nullptr) return;
    UITabGroup* mainTabs = fEditor->MainTabs();
    if (mainTabs == nullptr || !fEditor->SelectMainTab("Settings")) return;
    const int settings = mainTabs->FindTab("Settings");
    const ui_tab_record* record = settings >= 0 ? mainTabs->TabAt(settings) : nullptr;
    UITabGroup* pages = record != nullptr ? FirstTabGroupIn(record->page) : nullptr;
    if (pages == nullptr) return;
    const int shortcuts = pages->FindTab("Keyboard Shortcuts");
    if (shortcuts >= 0) pages->SelectTab(shortcuts, false);
}

void SongEditorContext::HandleEvent(PMessage* message)
{
    const char* name = nullptr;
    if (message->FindString("name", &name) != 0 || name == nullptr) return;
    int32_t state = 0;
    message->FindInt32("state", &state);
    void* object = nullptr;
    message->FindPointer("object", &object);

    if (NameIs(name, "Structure:ActiveViewChanged")) ActiveViewChanged(static_cast<SongFragment*>(object));
    if (NameIs(name, "FragmentDataChanged/SongViewChordChanged") && fSongView != nullptr &&
        fSongView->editing_mode != 5)
    {
        fSongView->refill_lanes = 1;
        fSongView->UpdateLayout(true);
    }
    if ((NameIs(name, "FragmentDataChanged") || NameIs(name, "FragmentSelectionChanged")) &&
        fSongView != nullptr)
    {
        if (NameIs(name, "FragmentDataChanged")) fSongView->refill_lanes = 1;
        if (fSongView->editing_mode == 5)
            fSongView->fStructureView.RegenerateSongView();
        else
            fSongView->UpdateLayout(true);
    }
    if (NameIs(name, "SongStructureChanged"))
    {
        SongFragment* root = fSong != nullptr ? fSong->GetRootFragment() : nullptr;
        if (root != nullptr && (fActiveView == nullptr || root->FindInTree(fActiveView) == nullptr))
            fActiveView = root;
        if (fSongView != nullptr)
        {
            fSongView->SetActiveViewFragment(fActiveView);
            if (state == 0) fSongView->RebuildLayout();
        }
        RefreshCompositeBox();
    }
    if ((NameIs(name, "TrackContentsChanged") || NameIs(name, "TrackPropertiesChanged") ||
         NameIs(name, "TimelineRangeChanged")) &&
        fSongView != nullptr)
        fSongView->UpdateLayout(true);
    if (NameIs(name, "PhraseSelectionChanged") && fSongView != nullptr)
        fSongView->PhraseSelectionChanged(static_cast<PhraseInstance*>(object));
    // The timeline inspector moves the playback position through the transport model; the view's cursor
    // follows without announcing it again.
    if (NameIs(name, "Timeline:TimelinePositionChanged") && fSongView != nullptr &&
        state != fSongView->timeline_position.load())
        fSongView->SetTimelinePosition(state, true, false);
    if (NameIs(name, "TimelinePositionChanged")) RefreshTimecodeViews();
    if (NameIs(name, "PhraseSelected"))
        ReplaceSelectedPhrasesWithChosen(state, static_cast<PhraseDef*>(object));
    if (NameIs(name, "ProgressionSelected"))
        WriteChosenProgression(state, static_cast<ChordProgression*>(object));
}

void SongEditorContext::ActiveViewChanged(SongFragment* fragment)
{
    if (fragment == fActiveView) return;
    if (fActiveView != nullptr && fActiveView->level > 0 && fSongView != nullptr)
    {
        fLastSection.section = fActiveView;
        if (fEditor != nullptr)
        {
            TimelinePort& timeline = fEditor->GetTimelinePort();
            fLastSection.rangeStart = timeline.SelectionStart();
            fLastSection.rangeEnd = timeline.SelectionEnd();
            fLastSection.rangeSet = timeline.HasSelectionFlag() ? 1 : 0;
        }
        fLastSection.position = fSongView->timeline_position.load();
        fLastSection.loopSwitch = 1;
        fLastSection.pixelsPerBeat = fSongView->pixels_per_beat;
        if (const ui_data_position* record = fSongView->DataPosition())
        {
            fLastSection.scroll[0] = record->scroll.x;
            fLastSection.scroll[1] = record->scroll.y;
            fLastSection.visible[0] = record->dataRect.left;
            fLastSection.visible[1] = record->dataRect.top;
            fLastSection.visible[2] = record->dataRect.right;
            fLastSection.visible[3] = record->dataRect.bottom;
        }
    }
    fActiveView = fragment;
    if (fragment != nullptr && FindChild("Timeline") != nullptr)
        if (Context* transport = GetRoot()->FindChild("Transport"))
        {
            PMessage loop(FourCC("PLYS"));
            loop.AddInt32("state", fragment->level > 0 ? 1 : 0);
            transport->SendMessage(&loop, false, 0);
        }
    if (fSongView != nullptr)
    {
        fSongView->SetActiveViewFragment(fActiveView);
        fSongView->RebuildLayout();
    }
}

void SongEditorContext::SwitchActiveView(bool play)
{
    if (fActiveView == nullptr || fSong == nullptr) return;
    if (fEditor != nullptr && fEditor->GetAudioRenderer() != nullptr && fEditor->IsSongPlaying())
        fEditor->StopPlayback(false, false);
    SongFragment* root = fSong->GetRootFragment();
    const auto announce = [this](SongFragment* fragment)
    {
        // The structure inspector tells every panel; the view itself follows at once either way.
        if (Context* structure = GetRoot()->FindChild("Structure"))
            structure->Broadcast("ActiveViewChanged", nullptr, fragment, 0, nullptr, true);
        ActiveViewChanged(fragment);
    };
    if (fActiveView->level != 0 && root != nullptr)
    {
        announce(root);
        if (fSongView != nullptr) fSongView->SetTimelinePosition(root->start, false, false);
        if (fEditor != nullptr)
        {
            fEditor->GetSongViewPort().SetTimelinePosition(root->start);
            fEditor->GetTimelinePort().SetSelection(root->start, root->start + root->length);
            fEditor->GetTimelinePort().ClearSelection();
            fEditor->GetTransportPort().SetPlayButton(0);
            fEditor->GetTransportPort().SetLoop(false);
            fEditor->GetTransportModel().ShowWholeComposition();
        }
    }
    else if (fLastSection.section != nullptr && root != nullptr &&
             root->FindInTree(fLastSection.section) != nullptr)
    {
        const last_section remembered = fLastSection;
        announce(remembered.section);
        if (fSongView != nullptr) fSongView->SetTimelinePosition(remembered.position, false, false);
        if (fEditor != nullptr)
        {
            fEditor->GetSongViewPort().SetTimelinePosition(remembered.position);
            TimelinePort& timeline = fEditor->GetTimelinePort();
            timeline.SetSelection(remembered.rangeStart, remembered.rangeEnd);
            if (remembered.rangeSet == 0) timeline.ClearSelection();
            fEditor->GetTransportPort().SetPlayButton(remembered.playSwitch);
            fEditor->GetTransportPort().SetLoop(remembered.loopSwitch != 0);
        }
        if (fSongView != nullptr)
        {
            fSongView->pixels_per_beat = std::max(1.0f, remembered.pixelsPerBeat);
            if (ui_data_position* record = fSongView->DataPosition();
                record != nullptr && remembered.scroll[0] >= 0.0f)
            {
                record->scroll = PPoint(remembered.scroll[0], remembered.scroll[1]);
                if (remembered.visible[2] > remembered.visible[0])
                    record->dataRect = PRect(remembered.visible[0], remembered.visible[1],
                                             remembered.visible[2], remembered.visible[3]);
            }
            fSongView->RebuildLayout();
        }
    }
    if (play && fEditor != nullptr) fEditor->PlaySong(nullptr);
}

void PostPhraseSelectionChanged(Context* sender, void* object, PhraseEditorElement2* editor)
{
    BroadcastWithEditor(sender, "PhraseSelectionChanged", object, editor);
}

void PostTrackContentsChanged(Context* sender, void* object, void* editor)
{
    BroadcastWithEditor(sender, "TrackContentsChanged", object, static_cast<PhraseEditorElement2*>(editor));
}

void SongEditorContext::GenerateIdea()
{
    generation_feedback.SetTo("");
    UIElementWindow* window = fSongView != nullptr ? fSongView->Window() : nullptr;
    if (fSong == nullptr || fSongView == nullptr) return;
    // The generation rewrites the tracks the window draws and edits: it runs only while this thread holds the
    // window. A refused lock generates nothing and says so; the follow-ups run either way, so the views and
    // the history hear of the command as after a generation, and the cursor goes to the start.
    int32_t position = 0;
    if (window == nullptr || !window->LockWindow())
    {
        generation_feedback.SetTo(kIdeaNotGenerated);
        if (auto* base = dynamic_cast<UIWindowBase*>(window))
            base->ShowFeedbackMessage(kIdeaErrorColour, 0, 0, kIdeaNotGenerated, 0, 0, nullptr, 0, 0, true);
    }
    else
    {
        int32_t start = 0;
        int32_t end = -1;
        if (fEditor != nullptr)
        {
            TimelinePort& timeline = fEditor->GetTimelinePort();
            if (timeline.HasSelectionFlag())
            {
                start = timeline.SelectionStart();
                end = timeline.SelectionEnd();
            }
        }
        SongFragment* newPart = nullptr;
        bool ran = false;
        const PString status = fSong->GeneratePart(&position, start, end, fActiveView, &newPart, &ran);
        if (!ran)
        {
            // Refused before anything changed: the reason is shown, and there is nothing to redraw or undo.
            generation_feedback = status;
            if (auto* base = dynamic_cast<UIWindowBase*>(window))
                base->ShowFeedbackMessage(kIdeaErrorColour, 0, 0, status.String(), 0, 0, nullptr, 0, 0, true);
            window->UnlockWindow();
            return;
        }
        if (newPart != nullptr)
        {
            fActiveView = newPart;
            fSongView->SetActiveViewFragment(newPart);
            fSongView->RebuildLayout();
        }
        if (!status.IsEmpty())
        {
            generation_feedback = status;
            if (auto* base = dynamic_cast<UIWindowBase*>(window))
                base->ShowFeedbackMessage(kIdeaErrorColour, 0, 0, status.String(), 0, 0, nullptr, 0, 0, true);
        }
        fSongView->RebuildLayout();
        window->UnlockWindow();
        ++ideas_generated;
    }

    PostTrackContentsChanged(this, nullptr, nullptr);
    Broadcast("SongStructureChanged", nullptr, nullptr, 0, nullptr, false);
    fSongView->SetTimelinePosition(position, false, false);
    if (fEditor != nullptr) fEditor->Do("%s", "Idea generated");
    fSongView->show_idea_column = 1;
}
