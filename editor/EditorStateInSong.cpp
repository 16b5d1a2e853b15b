#include "editor/TESKEditor.h"

#include "ai/AIHelper.h"
#include "editor/EditorSceneBar.h"
#include "editor/timeline/TimelineSettings.h"
#include "framework/FourCC.h"
#include "framework/PBuffer.h"
#include "framework/PLock.h"
#include "framework/PMessage.h"

#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "playback/RTSongRenderer.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <utility>
#include <variant>

namespace
{
// Any numeric value as a double (a bool as 0 or 1); absent, text, point, rectangle or bytes: nothing.
bool ReadNumber(const KeyedValueTable& table, const char* key, double* out)
{
    const KeyedValue* value = table.Find(key);
    if (value == nullptr) return false;
    bool numeric = false;
    std::visit(
        [&](const auto& v)
        {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_arithmetic_v<T>)
            {
                *out = static_cast<double>(v);
                numeric = true;
            }
        },
        *value);
    if (!numeric) *out = 0; // present, but reads as 0
    return true;
}

// Values from a file may be anything: each lands inside the range its reader can use.
int32_t ClampedInt(double value, int32_t low, int32_t high)
{
    if (!std::isfinite(value)) return low < 0 && high > 0 ? 0 : low;
    return static_cast<int32_t>(std::clamp(std::trunc(value), double(low), double(high)));
}

float ClampedFloat(double value, float low, float high, float fallback)
{
    if (!std::isfinite(value)) return fallback;
    return static_cast<float>(std::clamp(value, double(low), double(high)));
}

constexpr int32_t kMaxTick = Song::kWholeSongEnd;
// Above every format code: a larger stored value names none.
constexpr int32_t kMaxTimeFormat = 1000;
constexpr int32_t kMaxPlaybackSpeed = 16;
constexpr float kMaxPixelsPerBeat = 4096.0f;
constexpr float kMaxViewCoordinate = 1.0e7f;
// The range the preference store allows for "virtual_keyboard_size".
constexpr float kMinKeyboardSize = 1.0f;
constexpr float kMaxKeyboardSize = 32.0f;

// Where each preview the editor chooses stands among the song's preview kinds.
constexpr std::pair<PreviewRole, int> kPreviewRoleKinds[] = {
    {PreviewRole::Chord, 0}, {PreviewRole::Rhythm, 1}, {PreviewRole::Scale, 2},
    {PreviewRole::Bass, 3},  {PreviewRole::Guitar, 7},
};
} // namespace

void TESKEditor::WriteEditorState(Song* song)
{
    if (song == nullptr) return;
    // Cursor, selection, loop, region and speed are the transport model's; zoom, scroll, the viewed fragment
    // and the time formats come from the song view's page (the formats are the timeline's).
    GatherSongViewState();
    const EditorTransportModel& transport = fTransportModel;
    SongViewState state = fHeldViewState;
    state.loopMode = transport.Loop() ? 1 : 0;
    state.regionMode = transport.Region() ? 1 : 0;
    state.rangeStart = transport.SelectionStart();
    state.rangeStop = transport.SelectionEnd();
    state.timelinePosition = transport.Cursor();
    state.playbackSpeed = transport.Speed();
    state.loopRegeneration = 0;
    // No page gave the timeline's formats and no composition brought any: the timeline's first ones.
    if (state.primaryTimeFormat < 0) state.primaryTimeFormat = TimelineSettings{}.primaryFormat;
    if (state.secondaryTimeFormat < 0) state.secondaryTimeFormat = TimelineSettings{}.secondaryFormat;
    if (state.activeViewPath.IsEmpty()) state.activeViewPath.SetTo("/");
    song->SetViewState(state);

    KeyedValueTable& table = song->viewState;
    const EditorPreferences& keyboard = Preferences();
    table.Set("kb_open", KeyedValue(fKeyboard.IsKeyboardOpen()));
    table.Set("kb_midiin", KeyedValue(keyboard.enable_midi_in_for_keyboard != 0));
    table.Set("kb_srctrk", KeyedValue(keyboard.source_track_id));
    table.Set("kb_minnote", KeyedValue(keyboard.virtual_keyboard_minnote));
    table.Set("kb_maxnote", KeyedValue(keyboard.virtual_keyboard_maxnote));
    table.Set("kb_size", KeyedValue(keyboard.virtual_keyboard_size));
    table.Set("kb_pos", KeyedValue(keyboard.virtual_keyboard_position));
    table.Set("kb_toggle", KeyedValue(keyboard.virtual_keyboard_chord_mode != 0));

    PBuffer scenes;
    fScenes.Write(&scenes);
    table.Set("scenes", KeyedValue(KeyedByteBlock(scenes.Data(), scenes.Data() + scenes.Length())));

    // The chat travels with the composition only when the user keeps it there.
    if (keyboard.ai_restore_last_chat_messages == 2)
    {
        const PBuffer chat = AIHelper::Get().SaveChat();
        table.Set("ai_chat", KeyedValue(KeyedByteBlock(chat.Data(), chat.Data() + chat.Length())));
    }

    // The five previews the editor chooses; the metronomes' instruments travel as they were read.
    std::array<PreviewSetting, kPreviewKinds> previews = fHeldPreviews;
    for (const auto& [role, kind] : kPreviewRoleKinds)
    {
        const PreviewInstrumentSetting& chosen = Options().previews[static_cast<size_t>(role)];
        previews[static_cast<size_t>(kind)] = PreviewSetting{chosen.group, chosen.instrument, chosen.channel};
    }
    song->SetPreviewSettings(previews);

    for (const auto& [page, state] : fPageHooks.PanelSongStates())
        if (state.write) state.write(table);
}

void TESKEditor::ApplyStoredSpeed(Song* song, int32_t speed)
{
    // The stored speed is the song's as well as the transport's: the tempo map the song plays by is built
    // with it, so the speed shown is the speed heard.
    speed = EditorTransportModel::UsableSpeed(speed);
    RTSongRenderer* renderer = GetMainRenderer();
    const bool playing = renderer != nullptr && renderer->IsPlaying() && renderer->GetSong() == song;
    if (playing) renderer->MarkPosition();
    {
        PAutoLock lock(song->trackLock);
        if (!lock) return; // the song is going away: neither side changes
        song->tempoMapOption = speed;
        song->UpdateTempoMap();
    }
    fTransportModel.SetSpeed(speed);
    if (playing) renderer->SeekToMark();
}

void TESKEditor::ReadEditorState(Song* song)
{
    if (song == nullptr || song->viewState.IsEmpty()) return;
    const KeyedValueTable& table = song->viewState;
    SongViewState& state = fHeldViewState;
    double value = 0;

    EditorTransportModel& transport = fTransportModel;
    int32_t start = transport.SelectionStart();
    int32_t end = transport.SelectionEnd();
    if (ReadNumber(table, "range_start", &value)) start = ClampedInt(value, -1, kMaxTick);
    if (ReadNumber(table, "range_stop", &value)) end = ClampedInt(value, -1, kMaxTick);
    const bool selection = start >= 0 && end >= 1 && start < end;
    transport.SetSelection(start, end);
    if (!selection) transport.ClearSelection();

    // A composition without scenes leaves the eight scenes as they were.
    if (const KeyedValue* stored = table.Find("scenes"))
        if (const KeyedByteBlock* block = std::get_if<KeyedByteBlock>(stored);
            block != nullptr && !block->empty())
        {
            PBuffer reading = PBuffer::Borrow(block->data(), static_cast<int32_t>(block->size()));
            if (fScenes.Read(&reading)) RefreshEditorSceneButtons(*this);
        }

    double loop = 0;
    double region = 0;
    if (ReadNumber(table, "loop_mode", &loop) && ReadNumber(table, "region_mode", &region))
    {
        transport.SetLoop(loop != 0);
        transport.SetRegion(region != 0 && selection);
    }
    if (ReadNumber(table, "playback_speed", &value))
        ApplyStoredSpeed(song, ClampedInt(value, -kMaxPlaybackSpeed, kMaxPlaybackSpeed));
    if (ReadNumber(table, "timeline_position", &value)) transport.SetCursor(ClampedInt(value, 0, kMaxTick));
    // The song view's page hands the formats to the timeline when it takes this state, and keeps a format
    // for a code that names none.
    if (ReadNumber(table, "primary_timeformat", &value))
        state.primaryTimeFormat = ClampedInt(value, -1, kMaxTimeFormat);
    if (ReadNumber(table, "secondary_timeformat", &value))
        state.secondaryTimeFormat = ClampedInt(value, -1, kMaxTimeFormat);
    if (ReadNumber(table, "songview_pixels_per_beat", &value))
        state.pixelsPerBeat = ClampedFloat(value, 1.0f, kMaxPixelsPerBeat, 1.0f);

    double x = 0;
    double y = 0;
    if (ReadNumber(table, "songview_dataposition_x", &x) && ReadNumber(table, "songview_dataposition_y", &y))
    {
        state.dataPositionX = ClampedFloat(x, -kMaxViewCoordinate, kMaxViewCoordinate, 0);
        state.dataPositionY = ClampedFloat(y, -kMaxViewCoordinate, kMaxViewCoordinate, 0);
    }
    double rect[4] = {};
    if (ReadNumber(table, "songview_datarectangle_left", &rect[0]) &&
        ReadNumber(table, "songview_datarectangle_top", &rect[1]) &&
        ReadNumber(table, "songview_datarectangle_right", &rect[2]) &&
        ReadNumber(table, "songview_datarectangle_bottom", &rect[3]))
    {
        state.dataRectLeft = ClampedFloat(rect[0], -kMaxViewCoordinate, kMaxViewCoordinate, 0);
        state.dataRectTop = ClampedFloat(rect[1], -kMaxViewCoordinate, kMaxViewCoordinate, 0);
        state.dataRectRight = ClampedFloat(rect[2], -kMaxViewCoordinate, kMaxViewCoordinate, -1);
        state.dataRectBottom = ClampedFloat(rect[3], -kMaxViewCoordinate, kMaxViewCoordinate, -1);
    }

    // A path that names no fragment of this song leaves the viewed fragment as it was.
    if (const KeyedValue* path = table.Find("active_view_path"))
        if (const PString* text = std::get_if<PString>(path))
            if (song->rootFragment != nullptr && song->rootFragment->FindByPath(text->String()) != nullptr)
                state.activeViewPath = *text;
    // The song view takes what arrived when it shows the song.
    ++fHeldViewStateSerial;

    if (table.Find("kb_open") != nullptr)
    {
        EditorPreferences& keyboard = Preferences();
        auto number = [&](const char* key)
        {
            double read = 0;
            ReadNumber(table, key, &read);
            return read;
        };
        const bool open = number("kb_open") != 0;
        fKeyboard.SetKeyboardOpen(open);
        keyboard.enable_midi_in_for_keyboard = number("kb_midiin") != 0 ? 1 : 0;
        keyboard.source_track_id = ClampedInt(number("kb_srctrk"), INT32_MIN, INT32_MAX);
        keyboard.virtual_keyboard_minnote = static_cast<int16_t>(ClampedInt(number("kb_minnote"), 0, 127));
        keyboard.virtual_keyboard_maxnote = static_cast<int16_t>(ClampedInt(number("kb_maxnote"), 0, 127));
        if (keyboard.virtual_keyboard_maxnote < keyboard.virtual_keyboard_minnote)
            std::swap(keyboard.virtual_keyboard_minnote, keyboard.virtual_keyboard_maxnote);
        keyboard.virtual_keyboard_size =
            ClampedFloat(number("kb_size"), kMinKeyboardSize, kMaxKeyboardSize, kMinKeyboardSize);
        keyboard.virtual_keyboard_position = PPoint(0, 0);
        if (const KeyedValue* where = table.Find("kb_pos"))
            if (const PPoint* point = std::get_if<PPoint>(where))
                keyboard.virtual_keyboard_position =
                    PPoint(ClampedFloat(point->x, -kMaxViewCoordinate, kMaxViewCoordinate, 0),
                           ClampedFloat(point->y, -kMaxViewCoordinate, kMaxViewCoordinate, 0));
        keyboard.virtual_keyboard_chord_mode = number("kb_toggle") != 0 ? 1 : 0;
        fLive.PublishRealTimePreferences();
        // The panel itself opens or closes on the window's thread, with the settings just read.
        if (fWindow != nullptr)
        {
            PMessage shown(FourCC("VKop"));
            shown.AddInt32("open", open ? 1 : 0);
            fWindow->PostMessage(&shown);
        }
    }

    if (Preferences().ai_restore_last_chat_messages == 2)
        if (const KeyedValue* chat = table.Find("ai_chat"))
            if (const KeyedByteBlock* bytes = std::get_if<KeyedByteBlock>(chat))
                AIHelper::Get().LoadChat(PBuffer::Borrow(bytes->data(), static_cast<int32_t>(bytes->size())));

    // A preview changes only when the song names both its group and its instrument.
    const std::array<PreviewSetting, kPreviewKinds> stored = song->GetPreviewSettings();
    for (int kind = 0; kind < kPreviewKinds; ++kind)
    {
        const PreviewSetting& preview = stored[static_cast<size_t>(kind)];
        if (preview.group.IsEmpty() || preview.name.IsEmpty()) continue;
        PreviewSetting& held = fHeldPreviews[static_cast<size_t>(kind)];
        held.group = preview.group;
        held.name = preview.name;
        held.channel = std::clamp(preview.channel, 0, 255);
    }
    for (const auto& [role, kind] : kPreviewRoleKinds)
    {
        const PreviewSetting& held = fHeldPreviews[static_cast<size_t>(kind)];
        PreviewInstrumentSetting& chosen = Options().previews[static_cast<size_t>(role)];
        if (held.group.IsEmpty() || held.name.IsEmpty()) continue;
        chosen.group = held.group;
        chosen.instrument = held.name;
        chosen.channel = static_cast<uint8_t>(held.channel);
    }

    for (const auto& [page, panel] : fPageHooks.PanelSongStates())
        if (panel.read) panel.read(table);
}
