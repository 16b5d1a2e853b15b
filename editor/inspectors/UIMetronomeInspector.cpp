/*
 * Keeps a metronome's instrument, channel, accent notes and velocities in the inspector's message
 * state, builds the panel that edits them and carries each edit into playback. A shared base reads
 * the state into members, builds the rows and writes the members back; its two subclasses decide
 * what a change does to playback. The song's metronome publishes to the editor's playback options
 * and works on the song's metronome track, while the phrase editor's adds a tempo and signature
 * and works on the hub's preview and recording renderers. Subclass constructors load the settings
 * and subclass destructors store them, after which the base destructor saves the hosted plug-in's
 * state and lets its instance go.
 */
#include "editor/inspectors/UIMetronomeInspector.h"

#include "editor/ChannelMenus.h"
#include "editor/EditorPanelRegistry.h"
#include "editor/TESKEditor.h"
#include "editor/inspectors/UIInstrumentController.h"
#include "framework/PFontManager.h"
#include "framework/PLock.h"
#include "framework/PMessage.h"
#include "library/InstrumentDB.h"
#include "model/controller/PhraseController.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "ui/controls/UISliderControl2.h"
#include "ui/controls/UIValueSelector.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIMenuSelector.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UIString.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <cmath>

namespace
{
// Each role goes with its inspector's instrument into the instrument copy, the hosted plug-in hook
// and the instrument controller, which tells the two metronomes apart there. The hex beside each
// is its low 32 bits: the constant is a negative 64-bit number, so comparing it with a positive
// 0xFFFF1005 fails.
constexpr int64_t kSongMetronomeRole = -61435;   // 0xFFFF1005
constexpr int64_t kPhraseMetronomeRole = -61434; // 0xFFFF1006
// End of the range marked dirty when a velocity changes, counted from 0, so one mark covers the
// whole metronome track.
constexpr int32_t kWholeMetronomeSpan = 0x7FFFFF;

// Widths come from the current font rather than from constants, so the panel's columns follow the
// font in use.
float MetronomeTextWidth(const char* text)
{
    int32_t width = 0, height = 0;
    PFontManager::Get()->StringWidth(text, &width, &height, nullptr);
    return float(width);
}

// The caption's minimum and maximum width are equal, which lines up the controls of all rows built
// with the same labelWidth. The row is already in the view on return; the caller just adds its
// controls to it.
UIElement* MetronomeRow(UIElement* view, const char* label, float labelWidth)
{
    auto* row = new UIElement(HORIZONTAL, label, 0, 0.5f);
    row->SetSpacing(4);
    auto* caption = new UIString(label, false);
    caption->SetSizeLimits(labelWidth, labelWidth, 2, 64000, -2, 0.5f);
    row->AddChild(caption);
    view->AddChild(row);
    return row;
}

// Finds the track by its reserved id, not by position or name. Null means no editor, no song or no
// such track yet, and callers have to expect all three.
Track* SongMetronomeTrack(TESKEditor* editor)
{
    Song* song = editor != nullptr ? editor->GetSong() : nullptr;
    return song != nullptr ? song->GetTrackByID(Track::kPreviewTrackId) : nullptr;
}

// Asks the hub's first renderer alone; a phrase preview running on another renderer does not count
// as the song playing.
bool SongIsPlaying(TESKEditor* editor)
{
    RTSongRendererHandler* hub = editor != nullptr ? editor->PlaybackHub() : nullptr;
    RTSongRenderer* first = hub != nullptr ? hub->GetRenderer(0) : nullptr;
    return first != nullptr && first->IsPlaying();
}
} // namespace

// Loads nothing itself: each subclass calls ReadSettings from its own constructor, at the point
// that suits it. The editor may be null, and the methods that use it test for that.
UIMetronomeInspectorBase::UIMetronomeInspectorBase(Context* parent, TESKEditor* editor, const char* name,
                                                   int baseKind, int64_t role)
    : UIInspector(parent, name, baseKind), roleCode(role), fEditor(editor)
{
}

namespace
{
// One set of hooks serves every metronome inspector. Being a local static, it is built at first
// use, so installing hooks does not depend on the order in which globals are initialised.
UIMetronomeInspectorBase::hosted_instrument_hooks& MetronomeHostedHooks()
{
    static UIMetronomeInspectorBase::hosted_instrument_hooks hooks;
    return hooks;
}
} // namespace

// Install the hooks before an inspector is created: the saved plug-in state is applied once, in
// ReadSettings, and is not applied again later. Any hook may be left empty, and each use tests for
// it.
void UIMetronomeInspectorBase::SetHostedInstrumentHooks(hosted_instrument_hooks hooks)
{
    MetronomeHostedHooks() = std::move(hooks);
}

// Runs after the subclass destructor has written the ordinary settings. The plug-in's state has to
// be collected while its instance is still held, so the release comes last.
UIMetronomeInspectorBase::~UIMetronomeInspectorBase()
{
    std::vector<uint8_t> saved;
    float gain = 1.0f;
    const hosted_instrument_hooks& hooks = MetronomeHostedHooks();
    PMessage* state = EffectiveState();
    // When collect is not installed or returns false, the stored state and gain stay as they were.
    // When it succeeds with no bytes, the old state is removed and nothing replaces it, but the
    // gain is still written.
    if (state != nullptr && hooks.collect && hooks.collect(instrument, &saved, &gain))
    {
        state->RemoveName("metronomestate");
        if (!saved.empty())
            state->AddData("metronomestate", message_type::Raw, saved.data(), static_cast<int>(saved.size()));
        state->RemoveName("metronomegain");
        state->AddFloat("metronomegain", gain);
    }
    if (fHeldInstance != 0 && hooks.release) hooks.release(fHeldInstance);
    fHeldInstance = 0;
}

// Call after the instrument may have changed its plug-in instance. With 7 held and 9 now on the
// instrument, 7 is released and 9 is held; with 0 on the instrument, 7 is released and nothing is
// held. The same instance on both sides is left alone, so it is never released while still
// playing.
void UIMetronomeInspectorBase::KeepInstance()
{
    if (instrument.pluginInstance == fHeldInstance) return;
    const hosted_instrument_hooks& hooks = MetronomeHostedHooks();
    if (fHeldInstance != 0 && hooks.release) hooks.release(fHeldInstance);
    fHeldInstance = instrument.pluginInstance;
}

// Fills the members from the stored state, clamping numbers to what the controls can hold: a
// stored strong_note of 200 becomes 127. A missing group or name is replaced by its default both
// in the member and in the state. Find calls report success as 0.
void UIMetronomeInspectorBase::ReadSettings()
{
    PMessage* state = EffectiveState();
    channel = std::clamp(state->GetInt32("vst_channel", 1), 0, 255);
    strongNote = int16_t(std::clamp(state->GetInt32("strong_note", 50), 0, 127));
    weakNote = int16_t(std::clamp(state->GetInt32("weak_note", 49), 0, 127));
    strongVelocity = std::clamp(state->GetInt32("strong_velocity", 127), 0, 127);
    weakVelocity = std::clamp(state->GetInt32("weak_velocity", 60), 0, 127);
    const char* text = nullptr;
    if (state->FindString("instr_grp", &text) != 0 || text == nullptr)
    {
        state->RemoveName("instr_grp");
        state->AddString("instr_grp", kDefaultGroup);
        text = kDefaultGroup;
    }
    instrumentGroup.SetTo(text);
    text = nullptr;
    if (state->FindString("instr_nam", &text) != 0 || text == nullptr)
    {
        state->RemoveName("instr_nam");
        state->AddString("instr_nam", kDefaultName);
        text = kDefaultName;
    }
    instrumentName.SetTo(text);
    // The gain and the saved state serve a hosted metronome plug-in, which only the standalone plays.
    const float gain = state->GetFloat("metronomegain", 1.0f);
    // Without stored data the hook below gets a null pointer and size 0, yet still receives the
    // gain.
    const void* savedState = nullptr;
    uint32_t savedSize = 0;
    if (state->FindData("metronomestate", &savedState, &savedSize) != 0) savedState = nullptr;

    // When the stored names are not in the library the default instrument plays instead, but
    // instrumentGroup and instrumentName keep the stored names. Writing the settings back
    // therefore does not lose the choice if that instrument is missing just for this session.
    InstrumentDB* database = GetInstrumentDB();
    const Instrument* found = nullptr;
    if (database != nullptr)
    {
        found = database->FindInstrument(instrumentGroup.String(), instrumentName.String());
        if (found == nullptr) found = database->FindInstrument(kDefaultGroup, kDefaultName);
    }
    // The stored channel is the instrument's from the start, not only after the next choice.
    instrument.CopyFrom(found, roleCode);
    // Has to follow the copy, because the instrument's kind decides whether the channel is bound.
    BindInstrumentChannel();
    if (const hosted_instrument_hooks& hooks = MetronomeHostedHooks(); hooks.apply)
        hooks.apply(instrument, roleCode, savedState,
                    savedState != nullptr ? static_cast<int32_t>(savedSize) : 0, gain);
    // Takes over whatever instance the hook left on the instrument, without releasing an earlier
    // one. This suits construction, when nothing is held yet; later changes go through
    // KeepInstance.
    fHeldInstance = instrument.pluginInstance;
}

// The instrument is given the member's address, not its value, so later writes to channel need no
// new binding. A newly chosen instrument does need one, as its kind may differ.
void UIMetronomeInspectorBase::BindInstrumentChannel()
{
    // A sound font plays on the metronome's own synthesiser channel; any other instrument on the stored one,
    // from the start and not only after the next choice.
    if (instrument.kind != InstrumentKind::kSoundFont) instrument.BindChannel(&channel);
}

// The edit handlers change members, and the subclass destructors call this to put them into the
// state. Each key is removed before it is added, so the new value takes the old one's place.
// Plug-in state and gain are left to the base destructor.
void UIMetronomeInspectorBase::WriteSettings()
{
    PMessage* state = EffectiveState();
    const auto putInt = [state](const char* key, int32_t value)
    {
        state->RemoveName(key);
        state->AddInt32(key, value);
    };
    putInt("vst_channel", channel);
    putInt("strong_note", strongNote);
    putInt("weak_note", weakNote);
    putInt("strong_velocity", strongVelocity);
    putInt("weak_velocity", weakVelocity);
    state->RemoveName("instr_grp");
    state->AddString("instr_grp", instrumentGroup);
    state->RemoveName("instr_nam");
    state->AddString("instr_nam", instrumentName);
}

// Builds a new view on every call and points the control members at the newest one. Controls start
// from the inspector's members and write back through callbacks that capture this, so a view must
// not be used after its inspector is gone. The subclass's rows come first, then instrument,
// channel, strong accent and weak accent.
UIElement* UIMetronomeInspectorBase::PrepareMetronomePropertiesView()
{
    auto* view = new UIElement(VERTICAL, "metronome options", 0, 0);
    view->SetMargins(16, 0, 0, 0);
    view->SetSpacing(4);
    view->SetContext(this);
    // Sample texts set the column widths: a long caption, a long note name and a full velocity
    // readout, each with some padding. The label width is also handed to the subclass's rows so
    // that they align.
    const float labelWidth = MetronomeTextWidth("Strong Accent:") + 12;
    const float noteWidth = MetronomeTextWidth("C#-1/Db-1") + 24;
    const float sliderWidth = MetronomeTextWidth("XXXX Velocity: 100 XXXX") + 24;
    AddLeadingRows(view, labelWidth);

    // The controller edits the inspector's own instrument; the row's caption is the controller's.
    instrumentController = new UIInstrumentController("", "Instrument:", 3, roleCode, nullptr);
    instrumentController->SetSizeLimits(10, 300, instrumentController->MinHeight(),
                                        instrumentController->MaxHeight(), 0, 0);
    instrumentController->SetHelpText("Select metronome instrument");
    // The controller works directly on the member, so a choice is already in instrument when the
    // handlers below run; they only have to derive names, channel and playback from it.
    instrumentController->instrument = &instrument;
    instrumentController->borrowed = true;
    instrumentController->Refresh();
    instrumentController->SetLabelWidth(labelWidth);
    // A plug-in preset chosen from the library plays on an instance of the metronome's own.
    instrumentController->loadChosen = [this](Instrument& target, PString* error)
    {
        // Succeeds if the target already has an instance, if no hook is installed, or if the hook
        // loads the plug-in; only a failing hook gives the error. A fresh choice passes no saved
        // state and a gain of 1, since the stored ones belong to the earlier plug-in.
        const hosted_instrument_hooks& hooks = MetronomeHostedHooks();
        // Another preset of the plug-in already playing stays on its instance.
        if (target.pluginInstance != 0 || !hooks.apply || hooks.apply(target, roleCode, nullptr, 0, 1.0f))
            return true;
        *error = PString::Format("The plug-in \"%s\" could not be loaded.", target.file.String());
        return false;
    };
    instrumentController->onChange = [this](UIInstrumentController*)
    {
        // The order matters: the replaced instance is let go first, then the names follow the new
        // instrument, and the channel is bound before InstrumentChanged passes the instrument on
        // to playback.
        KeepInstance();
        PString group = UIInstrumentController::GroupName(&instrument);
        instrumentGroup = group;
        instrumentName = PString(instrument.name.String(), instrument.name.Length());
        BindInstrumentChannel();
        InstrumentChanged();
        // The channel can be edited for MIDI instruments alone, although BindInstrumentChannel
        // binds it for every kind except sound fonts. The menu is created further down, so it may
        // not exist yet.
        if (channelMenu != nullptr) channelMenu->SetEnabled(instrument.kind == InstrumentKind::kMIDI);
    };
    view->AddChild(instrumentController);

    {
        UIElement* row = MetronomeRow(view, "Channel:", labelWidth);
        auto* popUp = new UIPopUp();
        FillChannelMenu(popUp, channel);
        // The chosen item's message goes through MessageReceived, so a channel picked here and one
        // arriving as a message are handled by the same code.
        channelMenu = new UIMenuField("", "Select", 0, popUp, UIMF_MARK_CHOSEN | UIMF_SHOW_MARKED,
                                      [this](UIMenuField*, UIMenuItem* item)
                                      {
                                          if (item != nullptr && item->Message() != nullptr)
                                              MessageReceived(item->Message());
                                      });
        channelMenu->SetName("Channel");
        channelMenu->SetSizeLimits(10, 300, channelMenu->MinHeight(), channelMenu->MaxHeight(), 0, 0.5f);
        channelMenu->SetHelpText("Select MIDI channel for the metronome instrument.");
        channelMenu->UpdateLabel();
        channelMenu->SetEnabled(instrument.kind == InstrumentKind::kMIDI);
        row->AddChild(channelMenu);
    }

    // Two passes, 1 for the strong accent and 0 for the weak one, build matching rows. The
    // callbacks copy strong and the note pointer, so each row keeps editing its own members after
    // the loop ends.
    for (int32_t strong = 1; strong >= 0; --strong)
    {
        UIElement* row = MetronomeRow(view, strong != 0 ? "Strong Accent:" : "Weak Accent:", labelWidth);
        int16_t* note = strong != 0 ? &strongNote : &weakNote;
        auto* selector = new UIMenuSelector(
            [this, note](UIMenuSelector* changed)
            {
                *note = int16_t(std::clamp(changed->GetIntValue(), 0, 127));
                SettingsChanged();
            });
        selector->SetName(strong != 0 ? "strong note" : "weak note");
        selector->SetBuiltinList128();
        selector->SetIntValue(*note);
        selector->SetSizeLimits(noteWidth, noteWidth, selector->MinHeight(), selector->MaxHeight(), 0, 0.5f);
        selector->SetHelpText(strong != 0 ? "Set MIDI note for strong accent beats."
                                          : "Set MIDI note for weak accent beats.");
        (strong != 0 ? strongSelector : weakSelector) = selector;
        auto* slider = new UISliderControl2("Velocity", "%.0f", 0, 127, "0", "127", 0);
        slider->SetName(strong != 0 ? "strong velocity" : "weak velocity");
        slider->SetSizeLimits(sliderWidth, sliderWidth, slider->MinHeight(), slider->MaxHeight(), 0, 0.5f);
        slider->SetValue(float(strong != 0 ? strongVelocity : weakVelocity));
        slider->SetHelpText(strong != 0 ? "Strong accent velocity." : "Weak accent velocity.");
        // Rounding matters here: a slider at 99.6 shows 100 and stores 100, where plain truncation
        // would store 99.
        slider->changeCallback = [this, strong](UISliderControl2* moved, ui_action)
        {
            // The slider shows whole numbers ("%.0f"), so the stored velocity is the one shown.
            const int32_t velocity = std::clamp(int32_t(std::lround(moved->GetValue())), 0, 127);
            (strong != 0 ? strongVelocity : weakVelocity) = velocity;
            VelocityChanged(strong != 0);
        };
        row->AddChildren(selector, slider);
    }
    return view;
}

// Channel and instrument messages update the members first and then go on to UIInspector, so its
// handling sees the new values. The metronome switch ends here. A null message is refused.
bool UIMetronomeInspectorBase::MessageReceived(PMessage* message)
{
    if (message == nullptr) return false;
    if (message->what == kChannelCode)
    {
        // A message without a channel field selects channel 0. The mask below keeps the value
        // within 0 to 255, the range ReadSettings allows, so 256 wraps to 0.
        int32_t chosen = 0;
        message->FindInt32("channel", &chosen);
        // The instrument reads the channel through its binding, so the change reaches it at once.
        channel = chosen & 0xFF;
        return UIInspector::MessageReceived(message);
    }
    if (message->what == kInstrumentCode)
    {
        // The selector has copied its preset in already: the stored names follow it.
        KeepInstance();
        // An instrument without a library record leaves the stored names alone, so an unresolved
        // choice does not erase them.
        if (instrument.record != nullptr)
        {
            instrumentGroup = UIInstrumentController::GroupName(&instrument);
            instrumentName = PString(instrument.name.String(), instrument.name.Length());
        }
        return UIInspector::MessageReceived(message);
    }
    if (message->what == kMetronomeCode)
    {
        // Missing fields read as 0, which counts as an ordinary click that switches the metronome
        // off.
        int32_t buttons = 0, state = 0;
        message->FindInt32("buttons", &buttons);
        message->FindInt32("state", &state);
        // A right click opens the options from the button's own handler.
        if (buttons != 2) SetEnabledFromButton(state != 0, true);
        return true;
    }
    return UIInspector::MessageReceived(message);
}

// ---- the song's metronome

UIMetronomeInspector::UIMetronomeInspector(Context* parent, TESKEditor* editor)
    : UIMetronomeInspectorBase(parent, editor, "Metronome", 1, kSongMetronomeRole)
{
    // The settings have to be read before they are published, as publishing copies the accents and
    // decides from the loaded record whether to offer the instrument.
    ReadSettings();
    title = "Metronome";
    PublishSettings();
}

// The playback options hold the address of a member that is about to be destroyed. It is cleared
// only if it is still this inspector's, so an instrument published by someone else survives.
UIMetronomeInspector::~UIMetronomeInspector()
{
    WriteSettings();
    if (fEditor != nullptr && fEditor->GetPlaybackOptions().metronomeInstrument == &instrument)
        fEditor->GetPlaybackOptions().metronomeInstrument = nullptr;
}

// Notes and velocities are copied and need publishing again after each change, whereas the
// instrument is passed by address. The inspector must therefore stay in place while the options
// point to it.
void UIMetronomeInspector::PublishSettings()
{
    if (fEditor == nullptr) return;
    PlaybackOptions& options = fEditor->GetPlaybackOptions();
    options.metronomeStrongNote = strongNote;
    options.metronomeWeakNote = weakNote;
    options.metronomeStrongVelocity = strongVelocity;
    options.metronomeWeakVelocity = weakVelocity;
    // An instrument that nothing resolved stays empty: the track then keeps the editor's default player.
    options.metronomeInstrument = instrument.record != nullptr ? &instrument : nullptr;
}

// Follows the font's line height, cut to a whole number. Very small heights get 8 added: 7 gives
// 15, while 8 stays 8.
int UIMetronomeInspector::ButtonSize()
{
    int32_t base = int32_t(PFontManager::Get()->GetLineHeight());
    if (base < 8) base += 8;
    return base;
}

// Uses the same 0.8 ratio as the toolbar button and rounds to the nearest: a button of 16 gives
// 12.8, so 13.
int UIMetronomeInspector::ButtonIconSize()
{
    return int(float(ButtonSize()) * 0.8f + 0.5f);
}

// The view is built once and later calls return the same one, unlike the options view. A right
// click opens the options and leaves the metronome's state alone; any other click passes on the
// button's new state.
UIElement* UIMetronomeInspector::CreateMetronomeView()
{
    if (toolbarView != nullptr) return toolbarView;
    const int32_t base = ButtonSize();
    toolbarView = new UIElement(HORIZONTAL, "metronome view", 0, 0.5f);
    metronomeButton = new UIButton("Metronome",
                                   [this](UIButton* button)
                                   {
                                       if (button->LastButtons() == 2)
                                       {
                                           OpenOptions();
                                           return;
                                       }
                                       SetEnabledFromButton(button->GetState() != 0, false);
                                   });
    metronomeButton->SetName("Metronome");
    const bool colourIcons = fEditor != nullptr && fEditor->Preferences().use_color_icons != 0;
    // The button's square is the base size and its icon 0.8 of it: sized by the icon, the button would ask
    // its group for less room than the square it is drawn in.
    metronomeButton->SetupAsIconButton(
        FourCC("metr"), FourCC("metr"), false,
        "Enable metronome during recording and playback.\n\nRight click to edit "
        "metronome options.",
        int(base), 0.8f, colourIcons ? 0xA30000u : 0xA00000u, 0xA10000u);
    metronomeButton->SetSizeLimits(float(base), float(base), float(base), float(base), 0, 0.5f);
    toolbarView->AddChild(metronomeButton);
    return toolbarView;
}

// The window is looked up before the view is built, so a button that is not in a window returns
// false without creating a view that nothing would take.
bool UIMetronomeInspector::OpenOptions()
{
    auto* window =
        metronomeButton != nullptr ? dynamic_cast<UIWindowBase*>(metronomeButton->Window()) : nullptr;
    if (window == nullptr) return false;
    UIElement* view = PrepareMetronomePropertiesView();
    window->OpenStandardModalLayer(metronomeButton->GetFrame(), 1, view, "Metronome Options", 0, 0, nullptr);
    return true;
}

// The flag and the transport model always follow. The track's mute follows at once for a click on
// the button, but for a message only while the song is playing.
void UIMetronomeInspector::SetEnabledFromButton(bool on, bool fromMessage)
{
    enabled = on;
    if (fEditor != nullptr) fEditor->GetTransportModel().SetMetronome(on);
    if (fromMessage && !SongIsPlaying(fEditor)) return;
    // A song without a metronome track gets one at the next start of playback.
    if (Track* track = SongMetronomeTrack(fEditor)) track->SetMute(!enabled);
}

// Publishing covers later starts of playback; the rest changes a track that is playing now. It
// relies on the track's first processor being named Expression, with the strong velocity as
// parameter 1 and the weak as parameter 3: a strong velocity of 90 sets parameter 1 to 90.0.
void UIMetronomeInspector::VelocityChanged(bool strong)
{
    PublishSettings();
    if (!SongIsPlaying(fEditor)) return;
    Track* track = SongMetronomeTrack(fEditor);
    if (track == nullptr || track->processors.IsEmpty()) return;
    PhraseController* expression = track->processors.ItemAt(0);
    if (expression == nullptr || expression->name != "Expression") return;
    expression->SetParamValue(strong ? 1 : 3, float(strong ? strongVelocity : weakVelocity));
    // Dragging the slider calls this many times, and a track already dirty over the whole span
    // needs no further mark. One dirty from 0 to 1000 does not pass the test and is marked in
    // full.
    if (track->dirty != 0 && track->dirtyStart <= 0 && track->dirtyEnd >= kWholeMetronomeSpan) return;
    track->MarkDirty(0, kWholeMetronomeSpan, true);
    track->ClearStatus();
}

// The options are updated even when there is no song. With one, the track is looked up after the
// preparation and its mute is set again from enabled, so choosing an instrument does not make a
// switched-off metronome sound.
void UIMetronomeInspector::InstrumentChanged()
{
    PublishSettings();
    Song* song = fEditor != nullptr ? fEditor->GetSong() : nullptr;
    if (song == nullptr) return;
    fEditor->PrepareMetronomeTrack(*song);
    if (Track* track = SongMetronomeTrack(fEditor)) track->SetMute(!enabled);
}

// ---- the phrase editor's metronome

bool UIMetronomeInspectorPE::IsAcceptedSignature(int32_t numerator, int32_t denominator)
{
    // The pair 0/0 is let through as a special case, though 0/4 is not. Otherwise 3/8 passes,
    // while 17/4 and 4/3 are refused.
    if (numerator == 0 && denominator == 0) return true;
    return numerator >= 1 && numerator <= 16 &&
           (denominator == 1 || denominator == 2 || denominator == 4 || denominator == 8 ||
            denominator == 16);
}

UIMetronomeInspectorPE::UIMetronomeInspectorPE(Context* parent, TESKEditor* editor)
    : UIMetronomeInspectorBase(parent, editor, "PhraseEditorMetronome", 2, kPhraseMetronomeRole)
{
    PMessage* state = EffectiveState();
    // The channel comes first in the stored order; ReadSettings reads it again with the rest.
    state->GetInt32("vst_channel", 1);
    tempo = state->GetFloat("tempo", 120.0f);
    // Written as a negated comparison so that a NaN is caught along with zero and negative tempos.
    if (!(tempo > 0)) tempo = 120.0f;
    const int32_t numerator = state->GetInt32("sig_num", 4);
    const int32_t denominator = state->GetInt32("sig_denom", 4);
    // Checked at full width before narrowing to eight bits; a stored numerator of 260 would
    // otherwise turn into 4 and look valid. A refused pair leaves both members at their initial
    // values.
    if (IsAcceptedSignature(numerator, denominator))
    {
        signatureNumerator = uint8_t(numerator);
        signatureDenominator = uint8_t(denominator);
    }
    ReadSettings();
    title = "Phrase Editor Metronome";
}

// Adds the tempo and signature to the shared settings, under the names the constructor reads. The
// base destructor runs next and still adds the plug-in's state.
UIMetronomeInspectorPE::~UIMetronomeInspectorPE()
{
    WriteSettings();
    PMessage* state = EffectiveState();
    state->RemoveName("tempo");
    state->AddFloat("tempo", tempo);
    state->RemoveName("sig_num");
    state->AddInt32("sig_num", signatureNumerator);
    state->RemoveName("sig_denom");
    state->AddInt32("sig_denom", signatureDenominator);
}

// Called while the options view is being built, ahead of the instrument row. A 0/0 signature is
// shown as 1/1, the lowest values the controls offer. The unit list matches the denominators
// IsAcceptedSignature takes, and passing 1 as numerator there tests the unit alone.
void UIMetronomeInspectorPE::AddLeadingRows(UIElement* view, float labelWidth)
{
    UIElement* row = MetronomeRow(view, "Signature:", labelWidth);
    auto* beats = new UIValueSelector<int>(0);
    beats->SetName("signature beats");
    beats->Setup(1, 16, 1, 1, "%d", nullptr);
    beats->SetValue(std::max<int>(1, signatureNumerator));
    beats->SetChangeCallback([this](UIValueSelector<int>* changed)
                             { signatureNumerator = uint8_t(std::clamp(changed->GetValue(), 1, 16)); });
    auto* unit = new UIMenuSelector(
        [this](UIMenuSelector* changed)
        {
            const int32_t value = changed->GetIntValue();
            if (IsAcceptedSignature(1, value)) signatureDenominator = uint8_t(value);
        });
    unit->SetName("signature unit");
    for (int32_t value : {1, 2, 4, 8, 16})
        unit->AddEntry(PString::Format("%d", value).String(), value);
    unit->SetIntValue(std::max<int>(1, signatureDenominator));
    row->AddChildren(beats, new UIString("/", false), unit);
}

// Button and message act alike here, so the second argument is ignored. With the renderer lock
// held, the playing preview's metronome track is looked up, and its mute is set after the lock is
// released.
void UIMetronomeInspectorPE::SetEnabledFromButton(bool on, bool)
{
    // The phrase editor page builds its preview's and its recording's metronome from this flag.
    enabled = on;
    RTSongRendererHandler* hub = fEditor != nullptr ? fEditor->PlaybackHub() : nullptr;
    if (hub == nullptr) return;
    // Only tried: a thread tearing playback down holds it, and the switch then changes the flag alone.
    PLock& lock = hub->RendererLock();
    if (!lock.TryLock()) return;
    Track* previewMetronome = nullptr;
    RTSongRenderer* preview = previewKey != nullptr ? hub->FindRenderer(previewKey) : nullptr;
    if (preview != nullptr && preview->IsPlaying() && preview->GetSong() != nullptr)
        previewMetronome = preview->GetSong()->GetTrackByID(Track::kPreviewTrackId);
    // Switching off also removes the recording's renderer from the hub; switching on creates none
    // here.
    if (!enabled)
        if (RTSongRenderer* recording = hub->FindRenderer(RecordingKey())) hub->RemoveRenderer(recording);
    // The lock is released by hand, so any return added between TryLock and this line has to
    // unlock first.
    lock.Unlock();
    // A renderer the hub lets go of is freed seconds later, so its track outlives this call.
    if (previewMetronome != nullptr) previewMetronome->SetMute(!enabled);
}

// Registers a builder for each metronome. A builder fails without a bus context and otherwise
// succeeds, whether it made the inspector or found one there, so running it twice does not create
// a second.
void RegisterMetronomeInspectors(TESKEditor& editor)
{
    EditorPanelRegistry& registry = editor.GetPanelRegistry();
    registry.Fill(
        "UIMetronomeInspector",
        [](TESKEditor& owner, PanelBuildOutput&)
        {
            Context* bus = owner.GetBusContext();
            if (bus == nullptr) return false;
            // The name looked up has to match the one the inspector's constructor passes to its
            // base; if they differ, each run would make another inspector.
            if (bus->FindChild("Metronome") == nullptr) new UIMetronomeInspector(bus, &owner);
            return true;
        },
        false);
    registry.Fill(
        "UIMetronomeInspectorPE",
        [](TESKEditor& owner, PanelBuildOutput&)
        {
            Context* bus = owner.GetBusContext();
            if (bus == nullptr) return false;
            if (bus->FindChild("PhraseEditorMetronome") == nullptr) new UIMetronomeInspectorPE(bus, &owner);
            return true;
        },
        false);
}
