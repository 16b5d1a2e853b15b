#include "model/song/Song.h"

#include <string>

namespace
{
// Each view-state field with its key, in the order the editor hands them over.
template <typename Visit> void ForEachViewField(Visit&& visit, auto& state)
{
    visit("loop_mode", state.loopMode);
    visit("region_mode", state.regionMode);
    visit("range_start", state.rangeStart);
    visit("range_stop", state.rangeStop);
    visit("timeline_position", state.timelinePosition);
    visit("primary_timeformat", state.primaryTimeFormat);
    visit("secondary_timeformat", state.secondaryTimeFormat);
    visit("playback_speed", state.playbackSpeed);
    visit("songview_pixels_per_beat", state.pixelsPerBeat);
    visit("songview_dataposition_x", state.dataPositionX);
    visit("songview_dataposition_y", state.dataPositionY);
    visit("songview_datarectangle_left", state.dataRectLeft);
    visit("songview_datarectangle_top", state.dataRectTop);
    visit("songview_datarectangle_right", state.dataRectRight);
    visit("songview_datarectangle_bottom", state.dataRectBottom);
    visit("enable_loop_regeneration", state.loopRegeneration);
    visit("master_track_height", state.masterTrackHeight);
    visit("active_view_path", state.activeViewPath);
}

std::string PreviewKey(int kind, const char* suffix)
{
    return std::string(kPreviewPrefixes[kind]) + "_preview_" + suffix;
}
} // namespace

void Song::SetViewState(const SongViewState& state)
{
    ForEachViewField([this](const char* key, const auto& value) { viewState.Set(key, KeyedValue(value)); },
                     state);
}

SongViewState Song::GetViewState() const
{
    SongViewState state;
    ForEachViewField([this](const char* key, auto& value)
                     { value = viewState.Get<std::decay_t<decltype(value)>>(key, value); },
                     state);
    return state;
}

void Song::SetPreviewSettings(const std::array<PreviewSetting, kPreviewKinds>& settings)
{
    for (int kind = 0; kind < kPreviewKinds; ++kind)
    {
        previewSettings.SetText(PreviewKey(kind, "group"), settings[kind].group);
        previewSettings.SetText(PreviewKey(kind, "name"), settings[kind].name);
        previewSettings.Set(PreviewKey(kind, "ch"), KeyedValue(settings[kind].channel));
    }
}

std::array<PreviewSetting, kPreviewKinds> Song::GetPreviewSettings() const
{
    std::array<PreviewSetting, kPreviewKinds> settings;
    for (int kind = 0; kind < kPreviewKinds; ++kind)
    {
        settings[kind].group = previewSettings.Get<PString>(PreviewKey(kind, "group"), PString());
        settings[kind].name = previewSettings.Get<PString>(PreviewKey(kind, "name"), PString());
        settings[kind].channel = previewSettings.Get<int32_t>(PreviewKey(kind, "ch"), 0);
    }
    return settings;
}
