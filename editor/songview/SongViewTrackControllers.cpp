#include "editor/TESKEditor.h"
#include "editor/songview/ControllerOutputEvent.h"
#include "editor/songview/MiniElementInfo.h"
#include "editor/songview/SongView.h"
#include "editor/songview/SongViewHeaderCallbacks.h"
#include "framework/PFontManager.h"
#include "framework/PFormattedText.h"
#include "library/Instrument.h"
#include "model/controller/PhraseController.h"
#include "model/curves/MIDICCCurveList.h"
#include "model/curves/MIDICCNames.h"
#include "model/song/Track.h"
#include "playback/AudioRenderer.h"
#include "ui/controls/UILightWeightSlider.h"
#include "ui/controls/UISliderControl2.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <cmath>

namespace
{
// Tracks that sound inside the program: through a hosted instrument or the synthesiser, or audio.
bool SoundsInside(Track& track)
{
    if (track.type == Track::kTypeAudio) return true;
    const bool instrumentTrack = track.type == Track::kTypeMIDI || track.type == Track::kTypePercussion ||
                                 track.type == Track::kTypeGuitarChords ||
                                 track.type == Track::kTypeGuitarTab;
    const int32_t kind = track.GetInstrument().kind;
    return instrumentTrack && (kind == InstrumentKind::kVSTInstrument || kind == InstrumentKind::kSoundFont ||
                               kind == InstrumentKind::kVST3Instrument);
}

// The common geometry of a slider row: it stretches to the header less a margin, up to the width its
// widest text needs.
void SetSliderGeometry(SongView& view, mini_element_info& item)
{
    item.width = static_cast<float>(view.header_width) - 44;
    item.width_adjust = -PFontManager::ScaleSize(3.2f);
    PFormattedText widest("Audio Gain: +0.0 dB", nullptr, 0xFF000000);
    item.max_width = std::max(PFontManager::ScaleSize(13.333333f), static_cast<float>(widest.GetWidth()));
}
} // namespace

void HeaderSliders::AddTrackControllersToMiniElementList(TObjectList<mini_element_info*>& list, Track* track)
{
    if (track == nullptr) return;
    const bool levelsShown =
        fView.editor == nullptr || fView.editor->Preferences().add_audio_level_and_peak_to_tracks != 0;
    if (levelsShown && SoundsInside(*track)) AddLevelAndGain(list, track);
    AddProcessorAndControllerSliders(list, track);
}

void HeaderSliders::AddLevelAndGain(TObjectList<mini_element_info*>& list, Track* track)
{

    auto* meter = new mini_element_info(FourCC("vume"), track, DrawVolumeMeter, 0, 0);
    SetSliderGeometry(fView, *meter);
    meter->height = 2 * std::floor(PFontManager::ScaleSize(1.0f) * 0.125f) + 1;
    meter->index = -3;
    list.AddItem(meter);

    auto* gain = new mini_element_info(FourCC("slid"), track, nullptr, 0, 0);
    SetSliderGeometry(fView, *gain);
    gain->height = PFontManager::Get()->GetFontHeight() - 1;
    gain->index = -2;
    gain->slider = std::make_unique<UILightWeightSlider>("Audio Gain", "%.2f");
    UILightWeightSlider& slider = *gain->slider;
    slider.minimum = 0;
    slider.maximum = 4.0f;
    slider.value = track->volume;
    slider.barColor = 0x1E0000;
    slider.fillColor = 0x4F0000;
    slider.textColor = 0x370000;
    slider.Bind([track] { return track->volume; }, [track](float value) { track->SetVolume(value); });
    slider.changeCallback = [this](UILightWeightSlider*, int, float) { fView.InvalidateIfShown(); };
    // The other button resets the gain to unity.
    slider.otherButtonCallback = [this, track](UILightWeightSlider* reset, int, float)
    {
        reset->value = 1.0f;
        track->SetVolume(1.0f);
        fView.InvalidateIfShown();
    };
    list.AddItem(gain);
}

void SongView::InvalidateIfShown()
{
    if (Window() != nullptr) Invalidate();
}

void HeaderSliders::AddProcessorAndControllerSliders(TObjectList<mini_element_info*>& list, Track* track)
{
    // A folder plays nothing of its own: the processor it is made with has nothing to act on.
    if (track == nullptr || track->type == Track::kTypeFolder) return;
    for (PhraseController* processor : track->processors)
    {
        if (processor == nullptr) continue;
        for (size_t p = 0; p < processor->parameters.size(); ++p)
        {
            const PhraseParameter& parameter = processor->parameters[p];
            const bool onHeader = (parameter.flags & PhraseParameter::kSingleValue) != 0 &&
                                  (parameter.flags & PhraseParameter::kEnvelopeShown) != 0 &&
                                  (parameter.flags & PhraseParameter::kHidden) == 0;
            if (!onHeader || (parameter.kind != parameter_kind::kSlider &&
                              parameter.kind != parameter_kind::kHighlightSlider))
                continue;
            auto* item = new mini_element_info(FourCC("slid"), track, nullptr, 0, 0);
            SetSliderGeometry(fView, *item);
            item->height = PFontManager::Get()->GetFontHeight() - 1;
            item->index = static_cast<int32_t>(p);
            item->slider =
                std::make_unique<UILightWeightSlider>(parameter.label.String(), parameter.format.String());
            UILightWeightSlider& slider = *item->slider;
            slider.minimum = parameter.min;
            slider.maximum = parameter.max;
            slider.value = processor->GetParamValue(static_cast<int32_t>(p));
            slider.fillColor = 0x4E0000;
            const auto index = static_cast<int32_t>(p);
            // The processor and the index are looked up at every move: a parameter list that shrank since the
            // header was built takes nothing.
            slider.changeCallback = [this, track, processor, index](UILightWeightSlider*, int, float value)
            { ParameterSliderMoved(track, processor, index, value); };
            list.AddItem(item);
        }
    }
    if (track->ccCurves == nullptr) return;
    for (int c = 0; c < track->ccCurves->CountCurves(); ++c)
    {
        MIDICCCurve* curve = track->ccCurves->CurveAt(c);
        if (curve == nullptr || (curve->Flags() & MIDICCCurve::kSingleValue) == 0 ||
            (curve->Flags() & MIDICCCurve::kShown) == 0)
            continue;
        auto* item = new mini_element_info(FourCC("slid"), track, curve, nullptr, 0, 0);
        SetSliderGeometry(fView, *item);
        item->height = PFontManager::Get()->GetFontHeight() - 1;
        item->index = c;
        item->slider =
            std::make_unique<UILightWeightSlider>(GetMIDICCShortName(curve->Controller()), "%1F%%");
        UILightWeightSlider& slider = *item->slider;
        slider.minimum = 0;
        slider.maximum = 1;
        slider.value = curve->Value();
        slider.fillColor = 0x4E0000;
        slider.changeCallback = [this, track, c](UILightWeightSlider*, int, float value)
        { ControllerSliderMoved(track, c, value); };
        list.AddItem(item);
    }
}

namespace
{
// The open inspector's slider of the parameter, found in the window's tree by the parameter's control
// address: a control whose inspector closed is no longer in the tree, and is never touched.
UISliderControl2* ShownParameterSlider(UIElement* root, const void* control)
{
    if (root == nullptr) return nullptr;
    if (dynamic_cast<void*>(root) == control) return dynamic_cast<UISliderControl2*>(root);
    for (int i = 0; i < root->CountChildren(); ++i)
        if (UISliderControl2* found = ShownParameterSlider(root->ChildAt(i), control)) return found;
    return nullptr;
}

void RefreshInspectorSlider(UIElementWindow* anyWindow, const PhraseParameter& parameter)
{
    auto* window = dynamic_cast<UIWindowBase*>(anyWindow);
    if (window == nullptr || parameter.control == nullptr) return;
    if (parameter.kind != parameter_kind::kSlider && parameter.kind != parameter_kind::kHighlightSlider)
        return;
    if (!window->LockWindow()) return;
    UISliderControl2* slider = ShownParameterSlider(window->GetRootElement(), parameter.control);
    for (int i = 0; slider == nullptr && i < window->CountLayers(); ++i)
        slider = ShownParameterSlider(window->LayerAt(i)->element, parameter.control);
    if (slider != nullptr) slider->SetValue(parameter.value);
    window->UnlockWindow();
}
} // namespace

void HeaderSliders::ParameterSliderMoved(Track* track, PhraseController* processor, int32_t index,
                                         float value)
{
    if (track == nullptr || processor == nullptr || index < 0 ||
        static_cast<size_t>(index) >= processor->parameters.size())
        return;
    bool present = false;
    for (PhraseController* each : track->processors)
        present |= each == processor;
    if (!present) return;
    PhraseParameter& parameter = processor->parameters[static_cast<size_t>(index)];
    parameter.value = value;
    parameter.flags |= PhraseParameter::kChanged;
    track->MarkDirty(0, SongView::kWholeSongEnd, true);
    track->Update();
    if ((parameter.flags & PhraseParameter::kRegeneratesTrack) != 0)
        fView.BroadcastChange("TrackContentsChanged", nullptr);
    RefreshInspectorSlider(fView.Window(), parameter);
    fView.InvalidateIfShown();
}

void HeaderSliders::ControllerSliderMoved(Track* track, int32_t curveIndex, float value)
{
    MIDICCCurve* curve = track != nullptr ? track->GetCCCurveAt(curveIndex) : nullptr;
    if (curve == nullptr) return;
    value = std::clamp(value, 0.0f, 1.0f);
    curve->SetValue(value);
    curve->SetFlags(static_cast<uint8_t>(curve->Flags() | MIDICCCurve::kResend));
    // A loaded plug-in takes the curve from the track's events; the synthesiser slots stop at 63.
    if (track->GetInstrument().GetLoadedPlugin() != nullptr || track->GetChannel() > 63) return;
    const int controller = curve->Controller();
    const auto channel = static_cast<uint8_t>(track->GetChannel());
    controller_output_event event{channel, controller, 0};
    if (controller < 128)
        event.value = static_cast<int32_t>(std::floor(value * 127));
    else if (controller == kPitchBendController)
        event.value = static_cast<int32_t>(std::floor(value * 16383));
    else if (controller == kChannelPressureController)
        // Channel pressure, as the sound-font branch sends it, for every kind of instrument.
        event.value = static_cast<int32_t>(std::floor(value * 127));
    else
        return;
    if (controller_output)
    {
        controller_output(event);
        return;
    }
    AudioRenderer* audio = fView.editor != nullptr ? fView.editor->GetAudioRenderer() : nullptr;
    if (audio == nullptr) return;
    if (controller < 128) audio->SendControlChange(channel, controller, event.value);
    if (controller == kPitchBendController) audio->SendPitchBend(channel, event.value);
    if (controller == kChannelPressureController) audio->SendChannelPressure(channel, event.value);
}
