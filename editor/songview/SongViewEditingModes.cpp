#include "editor/TESKEditor.h"
#include "editor/inspectors/UIInspector.h"
#include "editor/inspectors/UIMetronomeInspector.h"
#include "editor/songview/SongView.h"
#include "editor/timeline/UITransportInspector.h"
#include "framework/Context.h"
#include "framework/FourCC.h"
#include "framework/PFont.h"
#include "framework/PFontManager.h"
#include "framework/PLock.h"
#include "framework/PMessage.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteListRange.h"
#include "model/song/CompositionHistory.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "model/song/TrackViewMode.h"
#include "ui/controls/UIUniversalController2T.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIElementWindow.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/window/UIWindowBase.h"

#include <cmath>

namespace
{
constexpr int32_t kPhraseEditing = 0;
constexpr int32_t kNoteEditing = 1;
constexpr int32_t kEnvelopeEditing = 3;
constexpr int32_t kIdeaTool = 4;
constexpr int32_t kSongViewMode = 5;
constexpr int32_t kDAWView = 6;
constexpr int32_t kLiveMode = 7;
constexpr uint32_t kModeButtonColour = 0xa30000;
constexpr const char* kIdeaBarName = "hidea";

UIElement* ModeSpacer(float width)
{
    return new UIElement(PRect{0, 0, width, 1}, "spacer", 0, width, width, 1, 1, -2, 0);
}

UIElement* ModeGroup(const char* name)
{
    auto* group = new UIElement(HORIZONTAL, name, 0, 0);
    group->SetSpacing(0);
    return group;
}

float ModeHalfLineSpacing()
{
    return std::floor(PFontManager::Get()->GetLineHeight() * 0.5f);
}

// A disabled icon button that labels the control beside it.
UIButton* ModeIconLabel(const char* label, uint32_t icon, const char* help, float scale)
{
    auto* button = new UIButton(label, std::function<void(UIButton*)>{});
    button->SetupAsIconButton(icon, icon, true, help, 0, scale, 0xA00000, 0xA10000);
    button->SetName(label);
    button->SetEnabled(false);
    return button;
}

// Hide and Show count: these keep one hide at most, whatever the mode left.
void Reveal(UIElement* element)
{
    if (element != nullptr && element->IsHidden()) element->Show();
}

void Conceal(UIElement* element)
{
    if (element != nullptr && !element->IsHidden()) element->Hide();
}

// The transport inspector of the editor's bus, when the editor built one.
UITransportInspector* ModeTransportOf(TESKEditor* editor)
{
    Context* bus = editor != nullptr ? editor->GetBusContext() : nullptr;
    return bus != nullptr ? dynamic_cast<UITransportInspector*>(bus->FindChild("Transport")) : nullptr;
}

// The song's metronome switch in the toolbar: LIVE playback has no song tempo to click along with.
void EnableModeMetronome(TESKEditor* editor, bool on)
{
    Context* bus = editor != nullptr ? editor->GetBusContext() : nullptr;
    auto* metronome =
        bus != nullptr ? dynamic_cast<UIMetronomeInspector*>(bus->FindChild("Metronome")) : nullptr;
    if (metronome != nullptr && metronome->metronomeButton != nullptr)
        metronome->metronomeButton->SetEnabled(on);
}

// Tracks a melody can be taken from or generated into: neither percussion nor audio, not the metronome.
bool MelodyCapableTrack(const Track& track)
{
    return track.type != Track::kTypePercussion && track.type != Track::kTypeAudio && track.id != -100;
}

// The editor stores its undo steps through messages to its window: the marks of a note editing run go the
// same way, so that each lands after the steps still on their way. Without the editor's window no step is
// stored, and nothing is marked.
void PostNoteEditingMark(TESKEditor* editor, bool begin)
{
    UIWindowBase* window = editor != nullptr ? editor->GetWindow() : nullptr;
    if (window == nullptr) return;
    PMessage message(FourCC("NEmk"));
    message.handler = [begin](PMessage*, void*)
    {
        CompositionHistory& history = CompositionHistory::Get();
        if (begin)
            history.BeginCollapse();
        else
            history.EndCollapse();
        return true;
    };
    window->PostMessage(&message);
}

// The song's display of incoming live notes follows the mode; the master track's keyboard chord override
// shows its chords through the same switch, so it ends where the switch goes off.
void ShowIncomingNotes(SongView& view, bool on)
{
    if (view.editor == nullptr) return;
    view.editor->Recording().SetRecordingDisplay(on);
    if (view.song != nullptr && view.song->liveChordSwitch == 0)
    {
        view.keyboard_chord_override = 0;
        view.song->keyboardChordInput = 0;
    }
}

void DeselectEveryNote(Song* song)
{
    if (song == nullptr) return;
    for (Track* track : song->tracks)
        for (PhraseInstance* phrase : track->phrases)
        {
            DeselectAll(phrase->definition.notes);
            DeselectAll(phrase->edit_notes);
            DeselectAll(phrase->rendered_notes);
        }
}
} // namespace

void SongView::StoreEditingMode(int32_t mode)
{
    editing_mode = mode;
    // The editor's commands, the live-input display and the virtual keyboard read the mode from the
    // transport model: it changes with the view's, not after the whole switch.
    if (editor != nullptr) editor->GetSongViewPort().SetEditingMode(mode);
}

PString SongView::FormatWorkflowLabel(int32_t workflow, int32_t melodyTrack, Song* targetSong)
{
    const char* format = workflow == 1 ? "Use existing melody track '%s' then harmonize melody then render "
                                         "other tracks"
                         : workflow == 2
                             ? "Generate melody track '%s' then harmonize melody then render other "
                               "tracks"
                             : nullptr;
    if (workflow == 0) return PString("Generate master track and independent tracks");
    if (format == nullptr) return PString();
    Track* track = targetSong != nullptr ? targetSong->GetTrackByID(melodyTrack) : nullptr;
    const PString name = track != nullptr ? track->GetDisplayName() : PString("Invalid");
    // A PString made from a pointer borrows it: the label is formatted into a string of its own.
    return PString::Format(format, name.String());
}

void SongView::ChooseWorkflow(int32_t workflow, int32_t melodyTrack)
{
    if (song == nullptr || workflow < 0 || workflow > 2) return;
    song->generatorSettings.workflow = workflow;
    if (workflow != 0) song->generatorSettings.melodyTrackId = melodyTrack;
    if (workflow_button == nullptr) return;
    workflow_button->SetLabel(
        FormatWorkflowLabel(workflow, song->generatorSettings.melodyTrackId, song).String());
    // One check mark in the whole menu: the entry of the workflow and track now in force.
    UIPopUp* menu = workflow_button->GetPopUp();
    menu->UnmarkAll();
    for (UIMenuItem* item : menu->Items())
    {
        if (item->SubMenu() == nullptr)
        {
            if (workflow == 0 && item->Message() != nullptr && item->Message()->what == FourCC("wrk0"))
                item->SetMarked(true);
            continue;
        }
        for (UIMenuItem* entry : item->SubMenu()->Items())
        {
            PMessage* message = entry->Message();
            if (message == nullptr) continue;
            const uint32_t code = workflow == 1 ? FourCC("wrk1") : FourCC("wrk2");
            if (message->what == code && message->GetInt32("id", -1) == melodyTrack) entry->SetMarked(true);
        }
    }
    workflow_button->Invalidate();
}

namespace
{
UIPopUp* BuildMelodySubmenu(Song* song, uint32_t code, const char* empty)
{
    auto* menu = new UIPopUp();
    menu->AddItems("-Melody Track:");
    bool any = false;
    const CompositionGeneratorSettings& settings = song->generatorSettings;
    for (Track* track : song->tracks)
    {
        if (!MelodyCapableTrack(*track)) continue;
        PMessage message(code);
        message.AddInt32("id", track->id);
        UIMenuItem* item = menu->AddItem(new UIMenuItem(track->GetDisplayName().String(), &message, 0, 0));
        const int32_t workflow = code == FourCC("wrk1") ? 1 : 2;
        if (settings.workflow == workflow && settings.melodyTrackId == track->id) item->SetMarked(true);
        any = true;
    }
    if (!any)
    {
        PString caption("-");
        caption.Append(empty);
        menu->AddItems(caption.String());
    }
    return menu;
}
} // namespace

void SongView::SetDAWView(bool on)
{
    if (song == nullptr || (song->dawView != 0) == on || Window() == nullptr) return;
    if (on)
    {
        const int32_t reset = daw_options.resetTrackSizes;
        if (reset == 2 || (reset == 1 && song->dawSizesSet == 0))
        {
            const int32_t size = std::clamp(daw_options.initialTrackSize, 1, 5);
            const auto initial =
                static_cast<int32_t>(PFontManager::ScaleSize(static_cast<float>(size) * 1.6f));
            for (Track* track : song->tracks)
                track->altLaneHeight = initial > 0 ? initial : track->laneHeight;
            song->dawSizesSet = 1;
        }
        else if (reset == 0 && song->dawSizesSet == 0)
        {
            for (Track* track : song->tracks)
                track->altLaneHeight = track->laneHeight;
            song->dawSizesSet = 1;
        }
        song->dawView = 1;
        TrackViewModeOptions options;
        options.colourByTrackAndVelocity = daw_options.useTrackColours != 0 ? 1 : 0;
        options.clearMarks = daw_options.hideTrackControllers != 0 ? 1 : 0;
        for (Track* track : song->tracks)
            ApplyTrackViewMode(options, track);
    }
    else
    {
        song->dawView = 0;
        RestoreTrackViewMode(song->tracks);
    }
    RebuildLayout();
}

void SongView::SetEditingMode(int32_t mode)
{
    if (mode == editing_mode.load()) return;
    UIElementWindow* window = Window();
    if (window == nullptr || !window->LockWindow()) return;
    const int32_t previous = editing_mode.load();
    UITransportInspector* transport = ModeTransportOf(editor);
    bool rebuilt = false;
    // The page changes in many places: nothing is drawn until all of it is done.
    window->AdjustUpdateCounter(-1);

    if (previous == kSongViewMode) fStructureView.LeaveSongViewMode();
    if (editor != nullptr) editor->ShowSceneBar(mode == kLiveMode);
    if (mode == kLiveMode)
    {
        if (transport != nullptr) transport->EnableTransport(false);
        EnableModeMetronome(editor, false);
    }
    else
    {
        if (mode == kEnvelopeEditing && song != nullptr) song->showCompositeTrack = 0;
    }

    bool skipStore = false;
    if (mode == kDAWView)
    {
        StoreEditingMode(mode);
        SetDAWView(true);
        // DAW view moves whole tracks: the phrase transpose of the toolbar does not apply there.
        Conceal(phrase_transpose_label);
        Conceal(phrase_transpose_selector);
        rebuilt = true;
        skipStore = true;
    }
    if (!skipStore)
    {
        StoreEditingMode(mode);
        if (song != nullptr && song->dawView != 0)
        {
            SetDAWView(false);
            rebuilt = true;
        }
    }

    if (song != nullptr)
    {
        if (mode == kLiveMode)
        {
            if (song->rootFragment != nullptr) song->rootFragment->ClearSelection();
            // No key counts as held from before the mode: a section starts only from a new press.
            if (editor != nullptr) editor->GetLiveKeys().fill(0);
            // The keys transpose the tracks through their "Transpose" processors while the mode lasts.
            if (PAutoLock guard(song->trackLock); guard) song->PrepareTransposeProcessors();
        }
        else
        {
            // Only the mode itself sets the marks: other switches leave the processors as they are.
            if (previous == kLiveMode)
            {
                // The live renderer and the right-hand track last only as long as the mode.
                if (editor != nullptr) editor->Live().LeaveLiveMode();
                if (PAutoLock guard(song->trackLock); guard) song->ClearLiveTransposeMarks();
            }
        }
        // The live playback state goes back to idle in every mode.
        song->liveSectionStart = -1;
        song->liveSectionLength = 0;
        song->liveKey = 255;
    }
    if (mode != kLiveMode)
    {
        if (transport != nullptr) transport->EnableTransport(true);
        EnableModeMetronome(editor, true);
    }

    if (previous == kNoteEditing)
    {
        DeselectEveryNote(song);
        // The lanes' working notes become the phrases' own before the lanes stop editing them.
        CommitNoteEdits();
        if (song != nullptr)
            for (Track* track : song->tracks)
                track->RenderPhrases(true);
        Conceal(note_selection_button);
        Conceal(note_mapping_group);
        // The note edits of the run are taken back by one undo.
        PostNoteEditingMark(editor, false);
        // The note inspector shows notes of lanes that stop editing them.
        if (auto* inspector = dynamic_cast<UIInspector*>(note_inspector))
            if (inspector->displayer.IsOpen()) inspector->displayer.Close();
    }
    if (previous == kIdeaTool)
    {
        idea_column_width = 0;
        if (idea_tool_bar != nullptr)
            if (UIElement* bar = idea_tool_bar->FindChild(kIdeaBarName))
                idea_tool_bar->RemoveChild(bar, true); // deletes it
        workflow_button = nullptr;
        master_track_height = static_cast<int32_t>(saved_master_track_height);
        if (song != nullptr)
            for (const auto& [id, height] : saved_track_heights)
                if (Track* track = song->GetTrackByID(id)) track->laneHeight = height;
        saved_track_heights.clear();
    }

    if (mode == kIdeaTool)
    {
        if (Context* phrase = editor != nullptr && editor->GetBusContext() != nullptr
                                  ? editor->GetBusContext()->FindChild("Phrase")
                                  : nullptr)
            phrase->SendMessage(FourCC("dese"), false, 0);
        Conceal(idea_tool_group);
        Conceal(generate_button);
        PFont* font = PFontManager::Get()->GetSystemFont();
        PFormattedText sample("Variations: XXXXXXX Use: 1111", font, 0xFF000000);
        if (font != nullptr) font->Release();
        const float width = 3.0f * static_cast<float>(sample.GetWidth()) + PFontManager::ScaleSize(10) +
                            PFontManager::ScaleSize(3);
        idea_column_width = width;
        saved_idea_column_width = width;
        saved_master_track_height = static_cast<float>(master_track_height);
        saved_track_heights.clear();
        if (song != nullptr)
            for (Track* track : song->tracks)
                saved_track_heights.emplace_back(track->id, track->laneHeight);
        if (idea_tool_bar != nullptr && song != nullptr)
        {
            UIElement* bar = ModeGroup(kIdeaBarName);
            auto* generate = new UIButton("Generate",
                                          [this](UIButton*)
                                          {
                                              if (Context* context = OwningContext())
                                                  context->SendMessage(FourCC("Gen!"), false, 0);
                                          });
            generate->SetupAsIconButton(
                FourCC("flsh"), FourCC("flsh"), true,
                "Generate tracks that participate in generation\n(small lighbulb icon "
                "is highlighted).\nYou can generate individual tracks by clicking "
                "on\nthe small red 'lightning' icon in the track headers.",
                0, 0.9f, 0xFFFF6060, 0xFFFF6060);
            generate->SetRounded(kModeButtonColour, static_cast<int>(ModeHalfLineSpacing()), false);
            generate->SetName("Generate");
            UIElement* workflowGroup = ModeGroup("workflow");
            auto* menu = new UIPopUp();
            PMessage first(FourCC("wrk0"));
            UIMenuItem* entry0 =
                menu->AddItem(new UIMenuItem("Generate master track and independent tracks", &first, 0, 0));
            menu->AddSubMenu("Use existing melody track then harmonize melody then render other tracks",
                             BuildMelodySubmenu(song, FourCC("wrk1"), "<No Suitable Tracks Found>"));
            menu->AddSubMenu("Generate melody track then harmonize melody then render other tracks",
                             BuildMelodySubmenu(song, FourCC("wrk2"), "<No suitable tracks found>"));
            workflow_button = new UIMenuField(menu, 0);
            workflow_button->SetLabel("Select");
            workflow_button->SetHelpText("Select 'Idea Tool' workflow");
            workflow_button->SetName("workflow menu");
            // The choice is handled here, as the menu closes; a dismissed menu changes nothing.
            workflow_button->SetChoiceCallback(
                [this](UIMenuField*, UIMenuItem* item)
                {
                    if (item == nullptr || item->Message() == nullptr) return;
                    const uint32_t what = item->Message()->what;
                    const int32_t id = item->Message()->GetInt32("id", 0);
                    if (what == FourCC("wrk0")) ChooseWorkflow(0, 0);
                    if (what == FourCC("wrk1")) ChooseWorkflow(1, id);
                    if (what == FourCC("wrk2")) ChooseWorkflow(2, id);
                });
            CompositionGeneratorSettings& settings = song->generatorSettings;
            const bool known = settings.workflow >= 0 && settings.workflow < menu->CountItems();
            if (known)
            {
                workflow_button->SetLabel(
                    FormatWorkflowLabel(settings.workflow, settings.melodyTrackId, song).String());
                if (settings.workflow == 0) entry0->SetMarked(true);
            }
            else
            {
                settings.workflow = 0;
                entry0->SetMarked(true);
                workflow_button->SetLabel(entry0->Label().String());
            }
            workflowGroup->AddChildren(ModeIconLabel("Workflow", FourCC("mech"), "Workflow", 0.9f),
                                       workflow_button);
            bar->AddChildren(generate, workflowGroup, ModeSpacer(10));
            idea_tool_bar->AddChild(bar, std::min(5, idea_tool_bar->CountChildren()));
        }
    }

    if (mode == kSongViewMode)
    {
        Conceal(idea_tool_group);
        Conceal(generate_button);
        fStructureView.EnterSongViewMode();
        rebuilt = true;
    }

    if (mode == kPhraseEditing || mode == 2 || mode == kEnvelopeEditing || mode == kDAWView)
    {
        Reveal(idea_tool_group);
        if (mode != kDAWView)
        {
            Reveal(phrase_transpose_label);
            Reveal(phrase_transpose_selector);
        }
        if (show_idea_column != 0) Reveal(generate_button);
        if (!rebuilt) RebuildLayout();
        rebuilt = true;
        // Incoming notes are shown in the arrangement only (the editor decides from the stored mode).
        ShowIncomingNotes(*this, true);
    }
    else if (mode == kNoteEditing)
    {
        Reveal(idea_tool_group);
        Reveal(phrase_transpose_label);
        Reveal(phrase_transpose_selector);
        if (show_idea_column != 0) Reveal(generate_button);
        if (note_mapping_group != nullptr)
            Reveal(note_mapping_group);
        else if (idea_tool_bar != nullptr)
        {
            note_mapping_group = ModeGroup("note mapping");
            auto* selector = new UIUniversalController2T<int32_t>();
            selector->AddValue("Scale relative", 0)
                ->AddValue("Chord relative", 3)
                ->AddValue("Bass relative", 4)
                ->AddValue("Absolute note", 6);
            selector->fBoundVariable = &note_mapping;
            selector->fOnChange = [this](UIUniversalController2T<int32_t>*) { SetNoteMapping(note_mapping); };
            selector->SetHelpText(
                "[m]Note mapping options[/m]\n\nSelect the type of note to insert or\nconvert "
                "the selected notes to another type.");
            selector->SetName("note mapping selector");
            selector->UpdateLabel();
            note_mapping_group->AddChildren(ModeIconLabel("XPose", FourCC("notM"), "Note mapping", 0.75f),
                                            selector, ModeSpacer(ModeHalfLineSpacing()));
            idea_tool_bar->AddChild(note_mapping_group);
        }
        if (note_selection_button != nullptr)
            Reveal(note_selection_button);
        else if (idea_tool_group != nullptr)
        {
            note_selection_button =
                new UIButton("sel", [this](UIButton* button) { OpenNoteSelectionMenu(button); });
            note_selection_button->SetupAsIconButton(FourCC("sele"), FourCC("sele"), true, "Selection", 0,
                                                     0.9f, kModeButtonColour, kModeButtonColour);
            note_selection_button->SetHelpText("[m]Note selection options[/m]");
            note_selection_button->SetName("sel");
            note_selection_button->SetState(0);
            // Two places before the virtual keyboard button when the group has it, else at the end.
            int at = -1;
            if (UIElement* keyboard = idea_tool_group->FindChild("VKey"))
                for (int i = 0; i < idea_tool_group->CountChildren(); ++i)
                    if (idea_tool_group->ChildAt(i) == keyboard) at = std::max(0, i - 2);
            idea_tool_group->AddChild(note_selection_button, at);
            idea_tool_group->AddChild(ModeSpacer(ModeHalfLineSpacing()), at < 0 ? -1 : at + 1);
        }
        SetNoteInspectorTarget(nullptr, nullptr, -1);
        DeselectEveryNote(song);
        if (song != nullptr)
        {
            // The lanes edit a working copy of each phrase's notes, taken now: one left from an earlier
            // rendering may be older than the notes.
            song->SaveTrackPhraseNotes();
            for (Track* track : song->tracks)
            {
                for (PhraseInstance* phrase : track->phrases)
                    phrase->selected = 0;
                // Rendering resolves the working notes' pitches and sounding levels for the lanes.
                track->RenderPhrases(true);
            }
        }
        if (Context* phrase = editor != nullptr && editor->GetBusContext() != nullptr
                                  ? editor->GetBusContext()->FindChild("Phrase")
                                  : nullptr)
            phrase->SendMessage(FourCC("clos"), false, 0);
        RebuildLayout();
        rebuilt = true;
        note_edit_target = nullptr;
        focused_note_index = -1;
        focused_piano_roll = nullptr;
        ShowIncomingNotes(*this, false);
        PostNoteEditingMark(editor, true);
    }

    if (idea_tool_bar != nullptr)
    {
        idea_tool_bar->CalculateLimits();
        const PRect frame = idea_tool_bar->GetFrame();
        idea_tool_bar->LayoutChildren(frame.Width(), frame.Height());
    }
    if (!rebuilt) RebuildLayout();
    // The keys show the LIVE assignment only in LIVE mode.
    if (editor != nullptr) editor->Keyboard().RefreshVirtualKeyboardColours();
    Invalidate();
    if (window->AdjustUpdateCounter(1) >= 0) window->RedrawAll();
    window->UnlockWindow();
}
