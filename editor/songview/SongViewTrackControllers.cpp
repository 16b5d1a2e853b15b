#include "editor/TESKEditor.h"
#include "editor/songview/MiniElementInfo.h"
#include "editor/songview/SongView.h"
#include "editor/songview/SongViewHeaderCallbacks.h"
#include "framework/PFontManager.h"
#include "framework/PFormattedText.h"
#include "library/Instrument.h"
#include "model/song/Track.h"
#include "ui/controls/UILightWeightSlider.h"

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

void SongView::AddTrackControllersToMiniElementList(TObjectList<mini_element_info*>& list, Track* track)
{
    if (track == nullptr) return;
    const bool levelsShown =
        editor == nullptr || editor->Preferences().add_audio_level_and_peak_to_tracks != 0;
    if (!levelsShown || !SoundsInside(*track)) return;

    auto* meter = new mini_element_info(FourCC("vume"), track, DrawVolumeMeter, 0, 0);
    SetSliderGeometry(*this, *meter);
    meter->height = 2 * std::floor(PFontManager::ScaleSize(1.0f) * 0.125f) + 1;
    meter->index = -3;
    list.AddItem(meter);

    auto* gain = new mini_element_info(FourCC("slid"), track, nullptr, 0, 0);
    SetSliderGeometry(*this, *gain);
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
    slider.changeCallback = [this](UILightWeightSlider*, int, float) { Invalidate(); };
    list.AddItem(gain);
}
