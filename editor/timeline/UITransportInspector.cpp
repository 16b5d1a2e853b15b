/*
 * Builds the transport bar and its option panels and carries out what buttons, shortcuts and the
 * renderer's end notice ask for. Most left clicks become a message with a four-character code,
 * which MessageReceived turns into calls on the transport model, the editor or the renderer; a
 * click on another thread than the window's goes through that window's looper first. The buttons
 * mirror state held elsewhere, so code changes the model or editor first and then sets the button.
 * They exist once CreateTransportView has run, and the methods that can run earlier check them for
 * null.
 */
#include "editor/timeline/UITransportInspector.h"

#include "editor/EditorPanelRegistry.h"
#include "editor/HostPlaybackSync.h"
#include "editor/TESKEditor.h"
#include "editor/inspectors/UIMetronomeInspector.h"
#include "editor/timeline/ActiveTimelineSettings.h"
#include "editor/timeline/UITimecodeView2.h"
#include "editor/timeline/UITimelineInspector.h"
#include "framework/FourCC.h"
#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "platform/os/OsThread.h"
#include "playback/RTSongRenderer.h"
#include "ui/controls/UIUniversalControllerT.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/UIFlowRow.h"
#include "ui/toolkit/UIMenuSelector.h"
#include "ui/toolkit/UIString.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// The tokens are lookup keys for the theme, not colours; ResolveColorToken turns one into a
// colour. kRecordingRed is a finished value with its alpha in the top byte.
constexpr uint32_t kHoverToken = 0xA30000;
constexpr uint32_t kIconToken = 0xA00000;   // "SVG button color (restart)"
constexpr uint32_t kIconOnToken = 0xA10000; // "SVG button selected color (restart)"
constexpr uint32_t kPlayToken = 0x500000;   // "PLAY button color"
constexpr uint32_t kStopToken = 0x510000;   // "STOP button color"
constexpr uint32_t kLoopToken = 0x520000;   // "LOOP button color"
constexpr uint32_t kRecordToken = 0x530000; // "RECORD button color"
constexpr uint32_t kWindToken = 0x540000;   // "FF/REW button color"
constexpr uint32_t kPanicToken = 0xAE0000;  // "Error message background"
constexpr uint32_t kRecordingRed = 0xFFFF0000;
// Compared for equality, not tested as a bit: a buttons value of 3 takes the left-click path.
constexpr int32_t kRightButton = 2;
constexpr int32_t kFolderTrack = 4;

// The same hue at full saturation: the lowest channel goes to 0 and the middle one keeps its place between.
uint32_t FullySaturated(uint32_t colour)
{
    const int r = (colour >> 16) & 0xFF;
    const int g = (colour >> 8) & 0xFF;
    const int b = colour & 0xFF;
    const int high = std::max({r, g, b});
    const int low = std::min({r, g, b});
    // Greys have no hue to stretch, and the division below would be by zero.
    if (high == low) return colour;
    // For 0xFFBAFFBF the channels 186, 255 and 191 become 0, 255 and 5 * 255 / 69 = 18, so the
    // result is 0xFF00FF12. The highest channel keeps its value and the alpha is untouched.
    const auto stretch = [&](int c) { return static_cast<uint32_t>((c - low) * high / (high - low)); };
    return (colour & 0xFF000000u) | stretch(r) << 16 | stretch(g) << 8 | stretch(b);
}

// A theme that names no colour for a transport button gets the program's default for it.
uint32_t ThemedColour(uint32_t token)
{
    const uint32_t colour = ResolveColorToken(token);
    // Getting the token itself back is the sign that the theme has no colour for it.
    if (colour != token) return colour;
    switch (token)
    {
    case kPlayToken:
        return 0xFFBAFFBF;
    case kStopToken:
        return 0xFF9ED3FF;
    case kRecordToken:
        return 0xFFFFCCCC;
    // The loop and wind buttons have no default of their own and take the plain icon colour.
    default:
        return ResolveColorToken(kIconToken);
    }
}

// What sets one bar button apart from the next. The label doubles as the element's name, and
// colourToken counts only while colour icons are switched on; otherwise the button uses
// kIconToken.
struct BarButton
{
    const char* label;
    uint32_t icon;
    float iconFactor;
    uint32_t colourToken;
    const char* help;
};

constexpr BarButton kBack{
    "Back", FourCC("SBCK"), 0.7f, kWindToken,
    "Click once to jump to the beginning of timeline selection.\nA second click will jump "
    "to the beginning of composition."};
constexpr BarButton kForw{
    "Forw", FourCC("SFRW"), 0.7f, kWindToken,
    "Click once to jump to the end of timeline selection.\nA second click will jump to the "
    "end of composition."};
constexpr BarButton kStopButton{
    "Stop", FourCC("STOP"), 0.7f, kStopToken,
    "Stop playback.\nJump to the beginning if already stopped.\nRight-click: PANIC!"};
constexpr BarButton kPlayButton{
    "Play", FourCC("PLAY"), 0.8f, kPlayToken,
    "Start playback from the current timeline position\ntill the end of the composition. When timeline "
    "region\nexists only the region will be played back.\n\nRight click will open the transport inspector "
    "with "
    "more options."};
constexpr BarButton kRecordButton{
    "Record", FourCC("RECO"), 1.1f, kRecordToken,
    "Record a phrase from the MIDI input.\nThe first note ON event starts the "
    "recording,\nwhich ends automatically after all keys are\nreleased and a few "
    "seconds elapsed."};
constexpr BarButton kLoopButton{"Loop", FourCC("REPE"), 0.8f, kLoopToken, "Loop playback"};

int32_t Buttons(const PMessage& message)
{
    return message.GetInt32("buttons");
}

using YesNo = UIUniversalControllerT<int>;

// An option panel's row: a No/Yes choice under its label, writing the bound option when there is one and
// then running the change.
YesNo* YesNoRow(UIElement* panel, const char* label, const char* help, int32_t* bound,
                std::function<void(int32_t)> changed = {})
{
    auto* row = new YesNo(1, UNICTRL_LABEL_IN_CHECKBOX);
    row->SetLabel(label);
    row->AddValue("No", 0)->AddValue("Yes", 1);
    row->SetHelpText(help);
    row->SetName(label);
    // The row writes through this pointer, so the variable has to outlive the panel. The callers
    // bind preferences, editor options and a member of the inspector, never a local.
    if (bound != nullptr) row->BindVariable(bound);
    // Without a change function the bound variable is the row's whole effect. A row with neither a
    // bound variable nor a value set by its caller would not show the current setting.
    if (changed)
        row->fOnAction = [changed = std::move(changed)](YesNo* control, ui_action)
        { changed(control->GetValue()); };
    panel->AddChild(row);
    return row;
}

UIElement* OptionPanel(const char* name)
{
    auto* panel = new UIElement(VERTICAL, name, 0, 0);
    panel->SetMargins(16, 0, 0, 0);
    panel->SetSpacing(2.0f);
    return panel;
}
} // namespace

// The state object gets the renderer and the song through functions, so a call asks the editor for
// its current one instead of using a pointer taken at construction.
UITransportInspector::UITransportInspector(Context* parent, TESKEditor* editor)
    : UIInspector(parent, "Transport", 1), fEditor(editor),
      fState(
          editor->GetTransportModel(), [editor] { return editor->GetMainRenderer(); },
          [editor] { return editor->GetSong(); })
{
    title = "Transport";
    recordToNewTrack = GetStateInt32("rec2newtrk", 0);
    // Handed to the recorder at once, so it follows the stored choice even if the record options
    // are never opened.
    fEditor->Recording().SetRecordToNewTrack(recordToNewTrack != 0);
    // MessageReceived looks for these two names in the messages that carry kContextEventCode.
    Subscribe("TimelineRangeChanged");
    Subscribe("TrackSelectionChanged");
    AddNotification("PlaybackStarted");
    AddNotification("PlaybackStopped");
    // The workspace's Forward and Rewind shortcuts are the bar's buttons.
    fEditor->GetShortcutReceivers().transportInspector = [this](PMessage& message)
    { MessageReceived(&message); };
    // The host's transport starting and stopping (outside LIVE mode) locks and frees the bar.
    fHostLockListener = editor->GetTransportModel().AddListener(
        [this](TransportChange)
        {
            const bool hostPlaying = !fEditor->GetTransportModel().TransportEnabled();
            // Remembered beside the buttons' own state, because a later track selection would
            // otherwise enable Record again while the host is playing.
            controlsEnabled = hostPlaying ? 0 : 1;
            SetTransportLockedByHost(hostPlaying);
        },
        ChangeBit(TransportChange::TransportEnabled));
    // A recording also ends by itself, after its pause: the button follows.
    fRecordStateListener = editor->GetTransportModel().AddListener(
        [this](TransportChange)
        { SetButton(fRecord, fEditor->GetTransportModel().RecordState() != 0 ? 1 : 0); },
        ChangeBit(TransportChange::RecordState));
}

UITransportInspector::~UITransportInspector()
{
    // The shortcut receiver and both listeners hold this inspector's pointer, so they are taken
    // away before it goes.
    fEditor->GetShortcutReceivers().transportInspector = nullptr;
    fEditor->GetTransportModel().RemoveListener(fHostLockListener);
    fEditor->GetTransportModel().RemoveListener(fRecordStateListener);
    // The record options edit this member directly; it is stored here for the constructor to read
    // next time.
    SetStateInt32("rec2newtrk", recordToNewTrack);
    RemoveNotification("PlaybackStarted");
    RemoveNotification("PlaybackStopped");
}

UIElement* UITransportInspector::CreateTransportView()
{
    // The bar is made once. A second call has to return the same one, since the button pointers
    // kept here belong to it.
    if (fBar != nullptr) return fBar;
    const float h = PFontManager::Get()->GetLineHeight();
    // One and a half line heights: a line height of 16 gives 24. A very small font gets one line
    // height more: 5 gives 7, which is below 8, so the side becomes 12.
    float side = std::floor(1.5f * h);
    if (side < 8) side += h;
    const bool coloured = fEditor->Preferences().use_color_icons != 0;
    auto make = [&](const BarButton& spec, uint32_t pressedColour, std::function<void(UIButton*)> click)
    {
        auto* button = new UIButton(spec.label, std::move(click));
        const uint32_t colour = coloured ? ThemedColour(spec.colourToken) : kIconToken;
        button->SetupAsIconButton(spec.icon, spec.icon, true, spec.help, static_cast<int>(side),
                                  spec.iconFactor, colour, pressedColour);
        button->SetRounded(kHoverToken, static_cast<int>(std::floor(1.5f * h) / 2), false);
        // The limits are all the same number, which keeps the button a square of that side.
        button->SetSizeLimits(side, side, side, side, 0, 0.5f);
        button->SetName(spec.label);
        return button;
    };
    // Makes the click handler for one code. The handler copies the code, as it runs long after
    // this function has returned, and it passes on which mouse button was used.
    const auto post = [this](uint32_t code)
    {
        return [this, code](UIButton* button)
        {
            PMessage message(code);
            message.AddInt32("buttons", button->LastButtons());
            // The editor window's looper runs the transport's codes, those its commands forward here (the
            // renderer's word that playback ended) among them: a press delivered on the input thread hands
            // its code to that looper rather than change the transport beside it.
            UIWindowBase* window = fEditor->GetWindow();
            if (window != nullptr && window->IsRunning() &&
                window->ThreadId() != vq::os::OsThread::CurrentThreadId())
            {
                // The target brings the message back to this inspector once the window's looper
                // takes it up.
                message.target = this;
                window->PostMessage(&message);
                return;
            }
            // On the window's own thread, or with no running window to post to, the code is
            // carried out before the click returns.
            MessageReceived(&message);
        };
    };
    // With colour icons the pressed shade is the button's own theme colour at full saturation.
    // Record is red when pressed in either mode.
    const uint32_t pressedStop = coloured ? FullySaturated(ThemedColour(kStopToken)) : kIconOnToken;
    const uint32_t pressedPlay = coloured ? FullySaturated(ThemedColour(kPlayToken)) : kIconOnToken;
    fBack = make(kBack, kIconOnToken, post(FourCC("BACK")));
    fForw = make(kForw, kIconOnToken, post(FourCC("FORW")));
    fStop = make(kStopButton, pressedStop, post(FourCC("STOP")));
    // A right click on Play or Record opens its options at the button; the commands' own right-click path
    // ("buttons" = 2 from elsewhere) shows the inspector's panel instead.
    const auto withOptions = [](std::function<void(UIButton*)> left, std::function<void()> right)
    {
        // The mouse button is read at the click, so a right click opens the options without any
        // transport code being sent.
        return [left = std::move(left), right = std::move(right)](UIButton* button)
        {
            if (button->LastButtons() == kRightButton)
                right();
            else
                left(button);
        };
    };
    fPlay =
        make(kPlayButton, pressedPlay, withOptions(post(FourCC("PLAY")), [this] { OpenPlaybackOptions(); }));
    fRecord = make(kRecordButton, kRecordingRed,
                   withOptions(post(FourCC("RECO")), [this] { OpenRecordOptions(); }));
    fLoop = make(kLoopButton, kIconOnToken,
                 [this](UIButton* button)
                 {
                     if (button->LastButtons() == kRightButton)
                     {
                         OpenLoopOptions();
                         return;
                     }
                     // The click's new state is read from the button and the model's region flag
                     // is passed on unchanged. The TLOP code works the other way round: it flips
                     // the model and then sets the button.
                     SetPlayState(button->GetState() > 0, fEditor->GetTransportModel().Region());
                 });
    if (coloured)
    {
        fPlay->SetLabelStyle(ThemedColour(kPlayToken), ThemedColour(kPlayToken));
        fRecord->SetLabelStyle(ThemedColour(kRecordToken), ThemedColour(kRecordToken));
        fLoop->SetLabelStyle(ThemedColour(kLoopToken), ThemedColour(kLoopToken));
    }
    // On one line wherever its row has the room; in a page narrower than the six buttons at a large UI font
    // the last ones go to a further line rather than past the page's edge.
    auto* bar = new UIFlowRow("transport bar", 0, 0);
    // Neighbouring buttons overlap by one pixel.
    bar->SetSpacing(-1.0f);
    for (UIButton* button : {fBack, fForw, fStop, fPlay, fRecord, fLoop})
        bar->AddChild(button);
    bar->SetContext(this);
    // Both buttons are made even when the preference hides them, so ShowOptionalButtons can bring
    // them back without building a new bar. The flag keeps a hidden button from leaving a gap.
    if (fEditor->Preferences().show_ff_rew_buttons == 0)
        for (UIButton* button : {fBack, fForw})
        {
            button->AddFlags(UI_EXCLUDE_FROM_LAYOUT_WHEN_HIDDEN);
            button->Hide();
        }
    SetButton(fLoop, fEditor->GetTransportModel().Loop() ? 1 : 0);
    fBar = bar;
    return bar;
}

void UITransportInspector::SetButton(UIButton* button, int32_t state)
{
    if (button == nullptr) return;
    // The editor window's looper sets the buttons while the input thread paints them: under the window's
    // lock.
    UIElementWindow* window = button->Window();
    // The state is set whether or not the lock was obtained, but only a lock that was obtained is
    // released. A button outside a window needs neither the lock nor a repaint.
    const bool locked = window != nullptr && window->LockWindow();
    button->SetState(state);
    if (locked) window->UnlockWindow();
    if (button->Window() != nullptr) button->Invalidate();
}

void UITransportInspector::SetPlayState(bool loop, bool region)
{
    fState.SetPlayState(loop, region);
    // The region flag has no button in the bar, so the loop flag is the one to show.
    SetButton(fLoop, loop ? 1 : 0);
}

void UITransportInspector::EnableTransport(bool on)
{
    // Playback stops in both directions, when the transport is enabled as well as when it is
    // disabled, which is why Play is set to off below.
    fEditor->StopPlayback(false, true);
    for (UIButton* button : {fBack, fForw, fRecord, fLoop})
        if (button != nullptr) button->SetEnabled(on);
    SetButton(fPlay, 0);
    if (fPlay != nullptr) fPlay->SetEnabled(on);
    // Stop stays usable even when the rest of the bar is disabled.
    if (fStop != nullptr) fStop->SetEnabled(true);
}

void UITransportInspector::SetTransportLockedByHost(bool hostPlaying)
{
    for (UIButton* button : {fLoop, fPlay, fStop, fForw, fBack})
        if (button != nullptr) button->SetEnabled(!hostPlaying);
    if (fRecord == nullptr) return;
    // Record does not simply follow the lock. It stays disabled while the host plays, and
    // afterwards it needs a song with at least one selected track; null entries in the track list
    // are skipped.
    bool selected = false;
    if (const Song* song = fEditor->GetSong(); song != nullptr && !hostPlaying)
        for (const Track* track : song->tracks)
            selected = selected || (track != nullptr && track->GetSelected() != 0);
    fRecord->SetEnabled(selected);
}

void UITransportInspector::StartRecording()
{
    fEditor->Recording().StartRecording();
    // Both buttons are set from what the recorder and the editor report after the start, so a
    // start that did not take hold leaves them off.
    SetButton(fRecord, fEditor->Recording().IsRecording() ? 1 : 0);
    SetButton(fPlay, fEditor->IsSongPlaying() ? 1 : 0);
    Broadcast("PlaybackStarted");
}

void UITransportInspector::Broadcast(const char* name)
{
    // Without a bus there is nobody to tell, and the call does nothing.
    if (Context* context = fEditor->GetBusContext())
        context->Broadcast(name, nullptr, nullptr, 0, nullptr, true);
}

void UITransportInspector::Stop()
{
    fEditor->StopPlayback(false, false);
    SetButton(fPlay, 0);
    SetButton(fRecord, 0);
    Broadcast("PlaybackStopped");
}

void UITransportInspector::Panic()
{
    fEditor->Panic();
    if (UIWindowBase* window = fEditor->GetWindow())
        window->ShowFeedbackMessage(ResolveColorToken(kPanicToken), 0, 0, "Panic! All sounds muted.", 0, 0,
                                    nullptr, 0, 0, true);
}

void UITransportInspector::Back()
{
    EditorTransportModel& model = fEditor->GetTransportModel();
    // With a selection from 1024 to 2048 and the cursor at 1500, the first call goes to 1024. The
    // second finds the cursor no longer beyond the start and goes to 0. A cursor already before
    // the selection goes to 0 at once.
    if (model.HasValidSelection() && model.Cursor() > model.SelectionStart())
    {
        model.SetCursor(model.SelectionStart());
        return;
    }
    model.SetCursor(0);
    model.ShowWholeComposition();
}

void UITransportInspector::Forward()
{
    EditorTransportModel& model = fEditor->GetTransportModel();
    // The mirror of Back: from 1500 in a selection ending at 2048 the first call goes to 2048, and
    // the next one to the end of the composition.
    if (model.HasValidSelection() && model.Cursor() < model.SelectionEnd())
    {
        model.SetCursor(model.SelectionEnd());
        return;
    }
    model.ShowWholeComposition();
    const Song* song = fEditor->GetSong();
    const SongFragment* root = song != nullptr ? song->GetRootFragment() : nullptr;
    // The root fragment's end is its start plus its length. Without a song or a root fragment the
    // cursor goes to 0.
    model.SetCursor(root != nullptr ? root->start + root->length : 0);
}

void UITransportInspector::PlaybackEnded(PMessage* message)
{
    EditorTransportModel& model = fEditor->GetTransportModel();
    int32_t stoppedAt = 0;
    // The model hears of the end only if the message carries a position, and it is told whether
    // the notice is still current. The buttons, the broadcast and the recorder below are handled
    // in either case.
    if (message->FindInt32("newpos", &stoppedAt) == 0)
        model.PlaybackEnded(stoppedAt, !fEditor->EndOfPlaybackIsStale(*message));
    SetButton(fPlay, 0);
    Broadcast("PlaybackStopped");
    SetButton(fRecord, 0);
    if (fEditor->Recording().IsRecording()) fEditor->Recording().StopRecording();
}

void UITransportInspector::ShowPanelAtPlayButton()
{
    if (fPlay == nullptr || fBar == nullptr) return;
    auto* window = dynamic_cast<UIWindowBase*>(fBar->Window());
    if (window == nullptr) return;
    // Goes through the same message that opens the panel from elsewhere, with the lower left
    // corner of Play as the position, so OpenPanel is the one place that decides whether and where
    // to show it.
    PMessage open(FourCC("open"));
    const PRect frame = fPlay->GetFrame();
    open.AddPoint("pos", PPoint(frame.left, frame.bottom));
    open.AddPointer("window", window);
    MessageReceived(&open);
}

// Called after the loop options change the selection in the model, so that whatever shows the
// range can follow.
void UITransportInspector::AnnounceRangeChange()
{
    Context::Broadcast("TimelineRangeChanged", nullptr, nullptr, 0, nullptr, false);
}

UIElement* UITransportInspector::PrepareLoopPropertiesView()
{
    EditorTransportModel& model = fEditor->GetTransportModel();
    const int32_t format = ActiveTimelineSettings().primaryFormat;
    const int lineHeight = static_cast<int>(PFontManager::Get()->GetLineHeight());
    auto* view = new UIElement(VERTICAL, "loop options", 0, 0);
    view->SetMargins(16, 0, 0, 0);
    auto* row = new UIElement(HORIZONTAL, "loop region", 0, 0);
    row->SetSpacing(4.0f);

    auto* region = new UIUniversalControllerT<int>(1, UNICTRL_LABEL_IN_CHECKBOX);
    region->SetLabel("Region:");
    region->AddValue("No", 0)->AddValue("Yes", 1);
    region->SetHelpText("Enable region on the timeline");
    // RefreshLoopOptions finds this control and the two time fields by their names; a name changed
    // here has to change there too.
    region->SetName("Region:");
    region->SetValue(model.HasSelectionFlag() ? 1 : 0);
    region->fOnAction = [this](UIUniversalControllerT<int>* control, ui_action)
    {
        // The timeline inspector sets the flag and announces it, as its own check box does.
        const int32_t enabled = control->GetValue() > 0 ? 1 : 0;
        if (UITimelineInspector* timeline = FindTimelineInspector(*fEditor))
        {
            PMessage message(FourCC("EnRa"));
            message.AddInt32("state", enabled);
            timeline->MessageReceived(&message);
            // The timeline inspector has done both steps by now; going on would set the flag and
            // announce the change a second time.
            return;
        }
        EditorTransportModel& transport = fEditor->GetTransportModel();
        // The two bounds are passed back as they are, so only the flag changes.
        transport.SetSelectionState(transport.SelectionStart(), transport.SelectionEnd(), enabled != 0);
        AnnounceRangeChange();
    };
    row->AddChild(region);

    const Song* song = fEditor->GetSong();
    // Makes the field for one end of the range. The change handler copies the start flag because
    // it runs after this function has returned.
    const auto timecode = [&](const char* name, int32_t tick, bool start)
    {
        auto* time = new UITimecodeView2(lineHeight, false, true);
        time->SetSong(song);
        time->SetName(name);
        time->SetTime(tick, format, true, false);
        time->onChange = [this, start](UITimecodeView2* changed)
        {
            EditorTransportModel& transport = fEditor->GetTransportModel();
            const int32_t at = changed->GetPosition();
            // The end not being edited is read from the model at the time of the change, not when
            // the panel was opened. With a range from 1024 to 2048, setting the end field to 3072
            // stores 1024 to 3072 and leaves the region flag alone.
            transport.SetSelectionState(start ? at : transport.SelectionStart(),
                                        start ? transport.SelectionEnd() : at, transport.HasSelectionFlag());
            AnnounceRangeChange();
        };
        return time;
    };
    row->AddChild(timecode("loop start", model.SelectionStart(), true));
    row->AddChild(new UIString("-", true));
    row->AddChild(timecode("loop end", model.SelectionEnd(), false));
    view->AddChild(row);
    return view;
}

UIElement* UITransportInspector::PreparePlaybackPropertiesView()
{
    EditorPreferences& preferences = fEditor->Preferences();
    UIElement* panel = OptionPanel("playback options");
    // Rows that use this write their preference first and then have the editor apply the whole
    // set.
    const auto apply = [this](int32_t) { fEditor->ApplyPlaybackPreferences(); };

    YesNo* sync = YesNoRow(panel, "Sync playback to host",
                           "When host playback starts, Velquor will also starts playing\nThis is the default "
                           "behaviour, but you can override that.",
                           nullptr, [](int32_t value) { SetSyncPlaybackToHost(value != 0 ? 1 : 0); });
    // This setting is reached through functions rather than a variable, so nothing is bound and
    // the row's value has to be set by hand.
    sync->SetValue(GetSyncPlaybackToHost() != 0 ? 1 : 0);
    YesNoRow(panel, "Return to Start on Stop",
             "When playback stops, position will be set where playback started.",
             &preferences.cursor_jumps_to_playback_start_when_stopped, apply);
    YesNoRow(panel, "Start playback from timeline selection",
             "When a timeline range is selected, playback can be started at the beginning of the selection.",
             &preferences.start_playback_from_timeline_selection, apply);
    YesNoRow(
        panel, "Stop playback at the end of timeline selection",
        "When a timeline range is selected, playback can be stopped at the end of the selection.\n\nWhen "
        "in LOOP mode, this setting is ignored, and playback returns to the beginning of loop.",
        &preferences.stop_playback_at_the_end_of_timeline_selection, apply);
    YesNoRow(panel, "Snap playback position to nearest beat when stopped",
             "When the playback stops the position can be set to the nearest beat.",
             &fEditor->Options().snapCursor);

    auto* phrases = new UIUniversalControllerT<int>(1, UNICTRL_MENU);
    phrases->SetLabel("Play Phrases:");
    phrases->AddValue("All", 0)->AddValue("Selected Phrases", 1)->AddValue("Unselected Phrases", 2);
    phrases->SetHelpText("Play back all phrases, or only the selected/unselected ones.");
    phrases->SetName("Play Phrases:");
    if (const Song* song = fEditor->GetSong()) phrases->SetValue(song->playPhrases);
    phrases->fOnAction = [this](UIUniversalControllerT<int>* control, ui_action)
    {
        // The song is looked up again at each change, as the editor may have another one by then,
        // or none.
        if (Song* song = fEditor->GetSong()) song->playPhrases = control->GetValue();
    };
    panel->AddChild(phrases);

    auto* speedRow = new UIElement(HORIZONTAL, "playback speed", 0, 0);
    speedRow->SetSpacing(4.0f);
    speedRow->AddChild(new UIString("Playback Speed:", true));
    auto* speed = new UIMenuSelector([this](UIMenuSelector* selector)
                                     { fState.ApplyPlaybackSpeed(selector->GetIntValue()); });
    // Negative values stand for fractions and positive ones for multiples: -4 is a quarter of the
    // normal speed, 1 is normal and 4 is four times as fast. There is no entry for 0 or -1.
    for (const auto& [text, value] : std::initializer_list<std::pair<const char*, int32_t>>{
             {"1/4", -4}, {"1/3", -3}, {"1/2", -2}, {"1x", 1}, {"2x", 2}, {"3x", 3}, {"4x", 4}})
        speed->AddEntry(text, value);
    speed->SetIntValue(fEditor->GetTransportModel().Speed());
    speed->SetHelpText("Playback speed setting");
    speed->SetName("Playback Speed:");
    speedRow->AddChild(speed);
    panel->AddChild(speedRow);

    YesNoRow(panel, "Show Backward/Forward Buttons",
             "Display forward and rewind buttons among the transport buttons",
             &preferences.show_ff_rew_buttons, [this](int32_t) { ShowOptionalButtons(); });
    YesNoRow(panel, "Show Metronome", "Display metronome among the transport buttons",
             &preferences.show_metronome_button, [this](int32_t) { ShowOptionalButtons(); });
    return panel;
}

UIElement* UITransportInspector::PrepareRecordPropertiesView()
{
    EditorOptionValues& options = fEditor->Options();
    UIElement* panel = OptionPanel("record options");
    // The row writes the inspector's own member, and the change function passes the value to the
    // recorder, which keeps its own setting.
    YesNoRow(
        panel, "Start Recording to New Track When Loop Ends",
        "If you set 'loop' during MIDI recording you can decide\nto create a new track each time the loop "
        "ends\nand you can continue recording in the new track.\nPrevious tracks are muted.",
        &recordToNewTrack, [this](int32_t value) { fEditor->Recording().SetRecordToNewTrack(value != 0); });

    auto* conversion = new UIElement(VERTICAL, "conversion options", 0, 0);
    conversion->SetMargins(28, 0, 0, 0);
    conversion->SetSpacing(2.0f);
    auto* mapping = new UIUniversalControllerT<int>(1, UNICTRL_MENU);
    mapping->SetLabel("Mapping:");
    mapping->AddValue("Scale Note Relative", 0)->AddValue("Chord Note Relative", 3);
    mapping->SetHelpText(
        "Set note conversion options.\nThere are two choices:\n\u2022 [b]Scale Note Relative[/b]: notes will "
        "be "
        "relative to scale notes.\n   If necessary a semitone offset is applied for non-scale notes.\n\u2022 "
        "[b]Chord Note Relative[/b]: notes will be expressed in chord notes+scale steps.\n   If necessary a "
        "semitone offset is applied for non-scale notes.");
    mapping->SetName("Mapping:");
    // The menu knows 0 and 3. Any other stored value is shown as 0, and the option itself is not
    // rewritten until the user picks an entry.
    mapping->SetValue(options.recordAlgorithm == 3 ? 3 : 0);
    mapping->fOnAction = [this](UIUniversalControllerT<int>* control, ui_action)
    { fEditor->Options().recordAlgorithm = control->GetValue() == 0 ? 0 : 3; };
    conversion->AddChild(mapping);
    YesNo* replace =
        YesNoRow(conversion, "Replace Master Track Chords",
                 "Master track chords will be replaced\nby chords detected in the phrase\nUse with "
                 "caution.",
                 &options.recordReplaceMatching);
    YesNo* nearest = YesNoRow(conversion, "Set Notes To Nearest Scale/Chord Note",
                              "When enabled, all recorded notes will be converted to scale or chord notes,\n"
                              "depending on the mapping above. Use with caution.",
                              &fEditor->Preferences().set_notes_to_nearest_scale_chord_notes);
    // Copies the three pointers, since the row's change function keeps this lambda after the
    // method has returned. The controls and that row sit in the same panel.
    const auto enableConversion = [mapping, replace, nearest](bool on)
    {
        for (UIElement* control : std::initializer_list<UIElement*>{mapping, replace, nearest})
            control->SetEnabled(on);
    };
    YesNoRow(
        panel, "Convert Notes To Relative Form",
        "Detect chords in the recording and\noptionally replace master track chords.\nConvert the notes to "
        "scale or chord relative\nform using the mapping algorithm below.",
        &options.recordConvertToParts, [enableConversion](int32_t value) { enableConversion(value != 0); });
    // The change function runs on a change, so the controls' first state is set here from the
    // stored option.
    enableConversion(options.recordConvertToParts != 0);
    panel->AddChild(conversion);
    // An empty element with hardly any size limit, there to take up the spare room below the rows.
    auto* spacer = new UIElement(VERTICAL, "spacer", 0, 0);
    spacer->SetSizeLimits(0, 100000, 0, 100000, 1, 0);
    panel->AddChild(spacer);
    return panel;
}

void UITransportInspector::ShowOptionalButtons()
{
    const EditorPreferences& preferences = fEditor->Preferences();
    for (UIButton* button : {fBack, fForw})
    {
        if (button == nullptr) continue;
        // Needed here too: CreateTransportView adds the flag only when the buttons start out
        // hidden, so buttons that started visible would leave a gap once hidden.
        button->AddFlags(UI_EXCLUDE_FROM_LAYOUT_WHEN_HIDDEN);
        if (preferences.show_ff_rew_buttons != 0)
            button->Show();
        else
            button->Hide();
    }
    // Showing or hiding a button changes the room its neighbours get, so the row is laid out
    // again.
    if (fBar != nullptr) fBar->RequestRelayout();
    Context* bus = fEditor->GetBusContext();
    auto* metronome =
        bus != nullptr ? dynamic_cast<UIMetronomeInspector*>(bus->FindChild("Metronome")) : nullptr;
    // The metronome belongs to another inspector, found by name on the bus. Either it or its
    // button may not exist, and then the work ends with the bar.
    if (metronome == nullptr || metronome->metronomeButton == nullptr) return;
    UIButton* button = metronome->metronomeButton;
    button->AddFlags(UI_EXCLUDE_FROM_LAYOUT_WHEN_HIDDEN);
    if (preferences.show_metronome_button != 0)
        button->Show();
    else
        button->Hide();
    if (button->Parent() != nullptr) button->Parent()->RequestRelayout();
}

uint32_t UITransportInspector::OpenOptions(UIButton* at, UIElement* (UITransportInspector::*prepare)(),
                                           const char* title)
{
    // The window is checked before the panel is prepared, so no panel is built that nothing would
    // take. The result is the new layer's number, and callers read 0 as not opened.
    auto* window = at != nullptr ? dynamic_cast<UIWindowBase*>(at->Window()) : nullptr;
    if (window == nullptr) return 0;
    return window->OpenStandardModalLayer(at->GetFrame(), 1, (this->*prepare)(), title, ModalButtons{}, 0,
                                          nullptr);
}

bool UITransportInspector::OpenPlaybackOptions()
{
    return OpenOptions(fPlay, &UITransportInspector::PreparePlaybackPropertiesView, "Playback Options") != 0;
}

bool UITransportInspector::OpenRecordOptions()
{
    return OpenOptions(fRecord, &UITransportInspector::PrepareRecordPropertiesView, "Record Options") != 0;
}

bool UITransportInspector::OpenLoopOptions()
{
    // This layer's number is kept, unlike those of the other two panels, because the range can
    // change elsewhere while the loop options are open.
    fLoopOptionsLayer = OpenOptions(fLoop, &UITransportInspector::PrepareLoopPropertiesView, "Loop Options");
    return fLoopOptionsLayer != 0;
}

void UITransportInspector::RefreshLoopOptions()
{
    auto* window = fLoop != nullptr ? dynamic_cast<UIWindowBase*>(fLoop->Window()) : nullptr;
    // The number may be that of a layer closed since, so the window is asked whether it still has
    // it.
    if (window == nullptr || !window->HasLayer(fLoopOptionsLayer)) return;
    UIElement* layer = window->GetLayerElement(fLoopOptionsLayer, nullptr, nullptr);
    if (layer == nullptr) return;
    const EditorTransportModel& model = fEditor->GetTransportModel();
    // Each control is looked up and its type checked on its own; one that is not found is passed
    // over and the others are still brought up to date.
    if (auto* region = dynamic_cast<UIUniversalControllerT<int>*>(layer->FindChild("Region:")))
        region->SetValue(model.HasSelectionFlag() ? 1 : 0);
    const int32_t format = ActiveTimelineSettings().primaryFormat;
    if (auto* start = dynamic_cast<UITimecodeView2*>(layer->FindChild("loop start")))
        start->SetTime(model.SelectionStart(), format, true, true);
    if (auto* end = dynamic_cast<UITimecodeView2*>(layer->FindChild("loop end")))
        end->SetTime(model.SelectionEnd(), format, true, true);
}

void UITransportInspector::OpenPanel(PMessage* message)
{
    // An open panel stays where it is; a second request does not move it.
    if (displayer.IsOpen()) return;
    PPoint pos;
    message->FindPoint("pos", &pos);
    void* pointer = nullptr;
    message->FindPointer("window", &pointer);
    // The message carries a bare pointer, so it is not used as a window until LiveWindowOf has
    // turned it into one. If that gives null, the editor's own window is used.
    UIWindowBase* window = UILayerDisplayer::LiveWindowOf(pointer);
    if (window == nullptr && fEditor != nullptr) window = fEditor->GetWindow();
    displayer.Go(window, pos, 25);
}

bool UITransportInspector::MessageReceived(PMessage* message)
{
    if (message == nullptr) return false;
    EditorTransportModel& model = fEditor->GetTransportModel();
    switch (message->what)
    {
    case FourCC("PLAY"):
        if (Buttons(*message) == kRightButton)
        {
            ShowPanelAtPlayButton();
            return true;
        }
        fEditor->PlaySong(nullptr);
        // Asks the editor rather than assuming success, so Play stays off if no playback began.
        SetButton(fPlay, fEditor->IsSongPlaying() ? 1 : 0);
        Broadcast("PlaybackStarted");
        return true;
    case FourCC("STOP"):
        Stop();
        // A right click still stops playback first and then silences whatever is sounding.
        if (Buttons(*message) == kRightButton) Panic();
        return true;
    case FourCC("STO2"):
        fEditor->StopPlayback(true, false);
        SetButton(fRecord, 0);
        Broadcast("PlaybackStopped");
        return true;
    case FourCC("Pani"):
        // Stopping depends on a song playing, but the panic itself does not: notes can sound
        // without playback.
        if (fEditor->IsSongPlaying()) Stop();
        Panic();
        return true;
    case FourCC("BACK"):
        Back();
        return true;
    case FourCC("FORW"):
        Forward();
        return true;
    case FourCC("TLOP"):
    {
        model.SetLoop(!model.Loop());
        SetButton(fLoop, model.Loop() ? 1 : 0);
        RTSongRenderer* renderer = fEditor->GetMainRenderer();
        // The end tick is passed back unchanged; the call is there to give the running renderer
        // the new loop flag.
        if (renderer != nullptr && renderer->IsPlaying()) renderer->SetEnd(renderer->EndTick(), model.Loop());
        return true;
    }
    case FourCC("PLYS"):
    {
        if (Buttons(*message) == kRightButton)
        {
            ShowPanelAtPlayButton();
            return true;
        }
        model.SetRegion(message->GetInt32("state") != 0);
        RTSongRenderer* renderer = fEditor->GetMainRenderer();
        // The region flag is stored for any press but a right click, while a renderer already
        // playing is given a new range only when the buttons value is exactly 1.
        if (Buttons(*message) == 1 && renderer != nullptr && renderer->IsPlaying())
        {
            // A region switched on without a valid selection is treated like one switched off, and
            // both give the renderer the range 0, -1.
            if (model.Region() && model.HasValidSelection())
                renderer->SetRange(model.SelectionStart(), model.SelectionEnd());
            else
                renderer->SetRange(0, -1);
        }
        return true;
    }
    case FourCC("Sto0"):
        PlaybackEnded(message);
        return true;
    case FourCC("Sspd"):
        fState.ApplyPlaybackSpeed(TransportState::SpeedOfMessage(*message));
        return true;
    case FourCC("open"):
        OpenPanel(message);
        return true;
    case FourCC("RECO"):
        if (Buttons(*message) == kRightButton)
            ShowPanelAtPlayButton();
        else
            StartRecording();
        return true;
    default:
        break;
    }
    // Context events do not return early as the codes above do; after the handling here they also
    // go to the base class.
    if (message->what == kContextEventCode)
    {
        const char* name = nullptr;
        // The panel and the loop options show the range: they follow the new one.
        if (message->FindString("name", &name) == 0 && name != nullptr &&
            std::strstr(name, "TimelineRangeChanged") != nullptr)
        {
            // Showing the open panel again in the window it is already in makes it take up the new
            // range.
            if (displayer.IsOpen()) displayer.Go(displayer.window, PPoint(0, 0), 25);
            RefreshLoopOptions();
        }
        name = nullptr;
        // Record follows the track named in the event, but not while the host holds the bar or in
        // live mode. No track, or a folder track, disables it.
        if (message->FindString("name", &name) == 0 && name != nullptr &&
            std::strstr(name, "TrackSelectionChanged") != nullptr && fRecord != nullptr &&
            controlsEnabled != 0 && !model.IsLiveMode())
        {
            void* object = nullptr;
            message->FindPointer("object", &object);
            // The cast is unchecked, so a sender of TrackSelectionChanged has to put a Track
            // pointer, or null, under "object".
            const auto* track = static_cast<const Track*>(object);
            fRecord->SetEnabled(track != nullptr && track->GetType() != kFolderTrack);
        }
        // While the host plays, any context event puts Record back to disabled, whatever else may
        // have enabled it.
        if (controlsEnabled == 0 && fRecord != nullptr) fRecord->SetEnabled(false);
    }
    return UIInspector::MessageReceived(message);
}

void RegisterTransportInspector(TESKEditor& editor)
{
    // The builder fails without a bus and adds an inspector only if the bus has none under the
    // name the constructor gives it. Building the panel again therefore keeps the existing
    // inspector and its bar.
    editor.GetPanelRegistry().Fill(
        "UITransportInspector",
        [](TESKEditor& owner, PanelBuildOutput&)
        {
            Context* bus = owner.GetBusContext();
            if (bus == nullptr) return false;
            if (bus->FindChild("Transport") == nullptr) new UITransportInspector(bus, &owner);
            return true;
        },
        false);
}
