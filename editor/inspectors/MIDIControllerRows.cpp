/*
 * Builds the list of a track's controller curves, note-on velocity left out, and sends slider
 * movements to the renderer as MIDI messages. AddMIDIControllersV4 makes a caption row and a panel
 * for a curve and ties their handlers to it by pointer. A slider change is written into the curve
 * under the song's lock and then goes through SendControllerLive. ControllerSliderMaximum sets the
 * range for both, so the slider's scale and the split into message bytes agree. The callbacks run
 * after the curve has changed.
 */
#include "editor/inspectors/MIDIControllerRows.h"

#include "editor/TESKEditor.h"
#include "framework/FourCC.h"
#include "framework/PDrawSurface.h"
#include "framework/PFontManager.h"
#include "framework/PLock.h"
#include "framework/PMessage.h"
#include "library/Instrument.h"
#include "model/curves/MIDICCCurve.h"
#include "model/curves/MIDICCCurveList.h"
#include "model/curves/MIDICCNames.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "playback/AudioRenderer.h"
#include "ui/controls/UISliderControl2.h"
#include "ui/toolkit/UIBackground.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UICheckBox.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UIElementWindow.h"
#include "ui/toolkit/UIList.h"
#include "ui/toolkit/UIListItem.h"
#include "ui/toolkit/UITextListItems.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace
{
// Bits of a curve's Flags(). Either of the two mute bits counts as muted; muting sets 0x20 alone,
// and unmuting clears both.
constexpr uint8_t kCurveSingle = 0x1;
constexpr uint8_t kCurveShown = 0x2;
constexpr uint8_t kCurveFromSlider = 0x4;
constexpr uint8_t kCurveMuted = 0x20;
constexpr uint8_t kCurveMutedToo = 0x40;
// Numbers above 127 are not MIDI controllers: pitch bend and channel pressure go out with status
// bytes of their own.
constexpr int kNoteOnVelocity = 129;
constexpr int kPitchBend = 128;
constexpr int kChannelPressure = 131;
constexpr uint32_t kMuteBoxToken = 0xC00000;
constexpr uint32_t kCurveButtonToken = 0xA30000;
constexpr const char* kControllerHelp = "Set MIDI controller value.\n7-bit controller values are between 0 "
                                        "to 127 (center: 64),\n14-bit controller "
                                        "values are between 0 and 16383 (center: 8192).";

UIElement* ControllerGap(float width)
{
    auto* gap = new UIElement(HORIZONTAL, "gap", 0, 0);
    gap->SetSizeLimits(width, width, 1, 1, NO_RESIZE, 0);
    return gap;
}

UIButton* CurveButton(const char* text, uint32_t icon, const char* help, bool pressed)
{
    auto* button = new UIButton(text, static_cast<const PMessage*>(nullptr), nullptr);
    button->SetName(icon == FourCC("curv") ? "envelope" : "show");
    // Icon and corners follow the font: a line height of 20 passes 15 for the icon and 10 for the
    // rounding.
    const float line = PFontManager::Get()->GetLineHeight();
    button->SetupAsIconButton(icon, icon, false, help, static_cast<int>(std::lround(line * 0.75f)), 0.8f,
                              kCurveButtonToken, kCurveButtonToken);
    button->SetRounded(kCurveButtonToken, static_cast<int>(line / 2), false);
    button->SetState(pressed ? 1 : 0);
    return button;
}

// The track's phrases take the mute state of the track's curve on their first curve of its controller.
void MutePhraseCurves(Track* track, int controller, bool muted)
{
    for (int32_t i = 0; i < track->GetPhraseCount(); ++i)
    {
        PhraseInstance* phrase = track->GetPhrase(i);
        MIDICCCurveList* curves = phrase != nullptr ? phrase->definition.curves.get() : nullptr;
        if (curves == nullptr) continue;
        // Held for this phrase alone: the lock goes at the end of the pass, before the next
        // phrase's list is locked.
        PAutoLock lock(curves->Lock());
        for (int c = 0; c < curves->CountCurves(); ++c)
            if (MIDICCCurve* curve = curves->CurveAt(c);
                curve != nullptr && curve->Controller() == controller)
            {
                curve->SetFlags(muted
                                    ? static_cast<uint8_t>(curve->Flags() | kCurveMuted)
                                    : static_cast<uint8_t>(curve->Flags() & ~(kCurveMuted | kCurveMutedToo)));
                break;
            }
    }
}
} // namespace

int32_t ControllerSliderMaximum(int controller)
{
    // The range test comes first, so IsMIDICC14Bit is asked about 0 to 127 only; channel pressure,
    // 131, ends up with 127.
    return controller == kPitchBend || (controller >= 0 && controller < 128 && IsMIDICC14Bit(controller))
               ? 16383
               : 127;
}

void SendControllerLive(TESKEditor* editor, Track* track, int controller, int32_t value)
{
    if (editor != nullptr) SendControllerLive(editor->GetAudioRenderer(), track, controller, value);
}

void SendControllerLive(AudioRenderer* renderer, Track* track, int controller, int32_t value)
{
    if (renderer == nullptr || track == nullptr || track->GetInstrument().pluginInstance != 0) return;
    // The synthesiser has 64 slots; a sound-font track outside them has no sound to change.
    if (track->GetInstrument().kind == InstrumentKind::kSoundFont &&
        (track->GetChannel() < 0 || track->GetChannel() >= 64))
        return;
    // Clamped before the cast, which would otherwise wrap: 300 becomes 127, where the bare cast
    // would give 44.
    const auto seven = [](int32_t v) { return static_cast<uint8_t>(std::clamp(v, 0, 127)); };
    if (controller == kPitchBend)
    {
        // Fourteen bits go out as two data bytes of seven, the low one first: the centre 8192
        // gives 0 and 64. Without the clamp, 16384 would give a high byte of 128, and MIDI keeps
        // the top bit for status bytes.
        value = std::clamp(value, 0, 16383);
        renderer->SendTrackMessage(track, 0xE0, static_cast<uint8_t>(value & 0x7F),
                                   static_cast<uint8_t>(value >> 7));
    }
    else if (controller == kChannelPressure)
        renderer->SendTrackMessage(track, 0xD0, seven(value), 0);
    else if (controller >= 0 && controller < 128)
    {
        if (ControllerSliderMaximum(controller) > 127)
        {
            // The coarse value first: a receiver clears its fine value when the coarse one arrives.
            value = std::clamp(value, 0, 16383);
            renderer->SendTrackMessage(track, 0xB0, static_cast<uint8_t>(controller),
                                       static_cast<uint8_t>(value >> 7));
            // Value 8193 goes out as 64 on the controller and 1 on its partner; without a valid
            // partner the coarse value goes alone.
            const int partner = GetMIDICCLSBPartner(controller);
            if (partner >= 0 && partner < 128)
                renderer->SendTrackMessage(track, 0xB0, static_cast<uint8_t>(partner),
                                           static_cast<uint8_t>(value & 0x7F));
        }
        else
            renderer->SendTrackMessage(track, 0xB0, static_cast<uint8_t>(controller), seven(value));
    }
}

// The handlers made here keep editor, track and curve as bare pointers, so the rows must not be
// used after one of these is destroyed. The callbacks are copied into the handlers, so the
// caller's struct need not outlive the call.
void AddMIDIControllersV4(TESKEditor* editor, UIList* list, Track* track, const MIDICCCurve* selected,
                          const controller_row_callbacks& callbacks)
{
    if (list == nullptr) return;
    // Switched off while the rows go in and on again below, where one LayoutItems call places them
    // together.
    list->autoLayout = false;
    list->RemoveAllItems();
    MIDICCCurveList* curves = track != nullptr ? track->ccCurves.get() : nullptr;
    UIListItem* remembered = nullptr;
    // The width of a sample text in the default font becomes the least width of the sliders, so it
    // grows with the font.
    const float measure = static_cast<float>(
        PFontManager::Get()->StringWidth("MIN  Backbeat Emphasis: 255   MAX", nullptr, nullptr, nullptr));
    for (int i = 0; curves != nullptr && i < curves->CountCurves(); ++i)
    {
        MIDICCCurve* curve = curves->CurveAt(i);
        if (curve == nullptr || curve->Controller() == kNoteOnVelocity) continue;
        const int controller = curve->Controller();
        auto* panel = new UIBackground(0x20FFDDDD, pixel_mode::Blend);
        panel->SetName("controllerpanel");
        panel->SetSizeLimits(240, 64000, 12, 1024, 1, 0.5f);
        panel->SetGroupKind(VERTICAL);
        panel->SetMargins(4, 6, 0, 6);
        panel->SetSpacing(4);

        auto* mute = new UICheckBox("", static_cast<const PMessage*>(nullptr), nullptr, false);
        mute->SetName("mute");
        mute->SetStyle(51);
        mute->SetSizeLimits(10, 64000, 10, 232, NO_RESIZE, 0);
        mute->SetFillTokens(kMuteBoxToken, kMuteBoxToken, kMuteBoxToken);
        mute->SetHelpText(" Click to mute/unmute MIDI CC");
        // The box is ticked while the curve is unmuted: state 1 means that neither mute bit is
        // set.
        mute->SetState((curve->Flags() & (kCurveMuted | kCurveMutedToo)) == 0 ? 1 : 0);
        auto muted = callbacks.muteToggled;
        mute->SetClickHandler(
            [track, curve, muted](UIButton*)
            {
                // Taken before the flags change, since both the curve's new flags and the state
                // passed to the phrases are derived from the old one.
                const bool wasMuted = (curve->Flags() & (kCurveMuted | kCurveMutedToo)) != 0;
                curve->SetFlags(wasMuted
                                    ? static_cast<uint8_t>(curve->Flags() & ~(kCurveMuted | kCurveMutedToo))
                                    : static_cast<uint8_t>(curve->Flags() | kCurveMuted));
                MutePhraseCurves(track, curve->Controller(), !wasMuted);
                if (muted) muted(track, curve);
            });
        const char* longName = GetMIDICCName(controller);
        auto* row = new UIStringCheckBoxItem(longName != nullptr ? longName : "", mute);
        row->data = curve;

        const int32_t maximum = ControllerSliderMaximum(controller);
        const std::string caption =
            std::string(GetMIDICCShortName(controller) != nullptr ? GetMIDICCShortName(controller) : "") +
            ":";
        auto* slider = new UISliderControl2(caption.c_str(), "%.0f", 0, static_cast<float>(maximum), "0",
                                            maximum > 127 ? "16383" : "127", 0);
        slider->SetName("value");
        slider->SetHelpText(kControllerHelp);
        slider->SetSizeLimits(measure, 64000, 5, 240, 0, 0);
        // The curve holds a fraction of the maximum: 64 of 127 is stored as about 0.504 and comes
        // back as 64.
        slider->SetValue(static_cast<float>(maximum) * curve->Value());
        slider->SetEnabled(curve->IsSingleValue());
        auto changed = callbacks.valueChanged;
        slider->changeCallback =
            [editor, track, curve, maximum, changed](UISliderControl2* s, ui_action action)
        {
            // Rounded to a whole number, so that the curve and the message get the same value, in
            // line with the "%.0f" display.
            const auto value = static_cast<int32_t>(std::lround(s->GetValue()));
            // The curve is rendered from the song's thread: it changes under the song's lock, held briefly.
            Song* song = editor != nullptr ? editor->LockSong() : nullptr;
            curve->SetValue(static_cast<float>(value) / static_cast<float>(maximum));
            curve->SetFlags(static_cast<uint8_t>(curve->Flags() | kCurveFromSlider));
            // Released before the message and the callback, so that neither runs inside this lock.
            // When no song was returned there is nothing to release, and the curve has been
            // written all the same.
            if (song != nullptr) TESKEditor::UnlockSong(song);
            SendControllerLive(editor, track, curve->Controller(), value);
            // The second-value bit is masked out before the comparison, so a finished change is
            // recognised with or without it.
            if (changed) changed(track, curve, (action & ~UI_ACTION_SECOND_VALUE) == UI_ACTION_FINISHED);
        };

        UIButton* envelope =
            CurveButton("Show", FourCC("curv"), "Choose between envelope or a single value per track",
                        !curve->IsSingleValue());
        auto modeChanged = callbacks.envelopeModeChanged;
        envelope->SetClickHandler(
            [track, curve, slider, maximum, modeChanged](UIButton* button)
            {
                if (button->GetState() == 0)
                {
                    // Leaving envelope mode enables the slider and fills it from the curve's
                    // value, then adds kCurveSingle and keeps the other bits.
                    slider->SetEnabled(true);
                    slider->SetValue(static_cast<float>(maximum) * curve->Value());
                    curve->SetFlags(static_cast<uint8_t>(curve->Flags() | kCurveSingle));
                }
                else
                {
                    slider->SetEnabled(false);
                    curve->SetFlags(kCurveShown);
                }
                if (modeChanged) modeChanged(track, curve);
            });
        UIButton* show = CurveButton("Show", FourCC("eye_"), "Show/hide envelope or slider",
                                     (curve->Flags() & kCurveShown) != 0);
        auto shown = callbacks.showToggled;
        show->SetClickHandler(
            [track, curve, shown](UIButton* button)
            {
                curve->SetFlags(button->GetState() != 0
                                    ? static_cast<uint8_t>(curve->Flags() | kCurveShown)
                                    : static_cast<uint8_t>(curve->Flags() & ~kCurveShown));
                if (shown) shown(track, curve);
            });
        auto* line = new UIElement(HORIZONTAL, "line", 0, 0);
        line->SetSpacing(4);
        line->AddChild(ControllerGap(1));
        line->AddChild(envelope);
        line->AddChild(show);
        line->AddChild(slider);
        line->AddChild(ControllerGap(8));
        panel->AddChild(line);

        // The caption row goes in first because the panel is then added as its child.
        list->AddItem(row, nullptr);
        UIListItem* child = list->AddElement(panel, row);
        if (curve == selected)
        {
            // Scrolling has to wait until the layout below has given the items their places, so
            // the panel is only remembered here.
            row->Activate();
            remembered = child;
        }
    }
    list->autoLayout = true;
    // Visibility is settled with the rows in place, then comes the layout, then the scroll to the
    // selected curve's panel. A list without a window skips the layout here.
    for (int i = 0; i < list->CountItems(); ++i)
        list->UpdateSubtreeVisibility(list->ItemAt(i));
    if (list->Window() != nullptr) list->LayoutItems(true);
    if (remembered != nullptr) list->ScrollToItem(remembered);
}
