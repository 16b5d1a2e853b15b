#include "editor/ChannelMenus.h"
#include "editor/EditorCommandTable.h"
#include "editor/EditorLiveCommands.h"
#include "editor/PreviewSlotChannel.h"
#include "editor/TESKEditor.h"
#include "framework/FourCC.h"
#include "framework/PMessage.h"
#include "library/Instrument.h"
#include "model/song/Track.h"
#include "ui/toolkit/UIElement.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace
{

struct preview_slot_codes
{
    PreviewRole role;
    uint32_t channelCode;
    uint32_t deviceCode;
    const char* element; // the settings page's control of the slot
};
constexpr preview_slot_codes kPreviewSlots[] = {
    {PreviewRole::Chord, channel_menu_code::kChordPreview, FourCC("DevC"), "chord_preview"},
    {PreviewRole::Scale, channel_menu_code::kScalePreview, FourCC("DevS"), "scale_preview"},
    {PreviewRole::Rhythm, channel_menu_code::kRhythmPreview, FourCC("DevR"), "rhythm_preview"},
    {PreviewRole::Bass, channel_menu_code::kBassPreview, FourCC("DevB"), "bass_preview"},
    {PreviewRole::Guitar, channel_menu_code::kGuitarPreview, FourCC("DevG"), "guitar_preview"},
};

void SetSlotChannel(TESKEditor& editor, PreviewRole role, int32_t channel)
{
    PreviewInstrumentSetting& setting = editor.Options().previews[static_cast<size_t>(role)];
    // The channel the slot's instrument plays on, counted from 0 like the channel menus' items.
    setting.channel = static_cast<uint8_t>(std::clamp(channel, 0, 255));
    if (Track* track = editor.Previews().GetPreviewTrack(role))
        PutPreviewSlotOnChannel(*track, setting.channel);
}

void SetSlotDevice(TESKEditor& editor, PreviewRole role, int32_t id, const char* name)
{
    PreviewInstrumentSetting& setting = editor.Options().previews[static_cast<size_t>(role)];
    std::string text = name != nullptr ? name : "";
    // Cut at a character boundary of the stored length.
    if (text.size() > static_cast<size_t>(kMaxPortNameBytes))
    {
        size_t cut = static_cast<size_t>(kMaxPortNameBytes);
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
            --cut;
        text.resize(cut);
    }
    setting.port = text.c_str();
    if (Track* track = editor.Previews().GetPreviewTrack(role))
    {
        // The shell's ports are opened by name (an empty name is the default output); without a shell the
        // id is taken as it came.
        if (editor.Previews().OpensPreviewPorts() && track->instrument.kind == InstrumentKind::kMIDI)
        {
            editor.Previews().ReopenPreviewPort(role);
            return;
        }
        track->midiOutputDevice = id;
        track->midiOutputDeviceName = setting.port;
    }
}

// The slot's preset was replaced by the settings page's controller: the settings name it from now on, it
// starts on its first channel, and a MIDI output gets its port again.
void TakePreviewChoice(TESKEditor& editor, PreviewRole role, PMessage& message)
{
    PreviewInstrumentSetting& setting = editor.Options().previews[static_cast<size_t>(role)];
    const char* group = message.GetString("group");
    const char* preset = message.GetString("preset");
    setting.group = group != nullptr ? group : "";
    setting.instrument = preset != nullptr ? preset : "";
    // A state kept for another plug-in is not this one's.
    setting.state.clear();
    SetSlotChannel(editor, role, 0);
    Track* track = editor.Previews().GetPreviewTrack(role);
    if (track == nullptr) return;
    const int32_t kind = track->instrument.kind;
    setting.hosted = (kind == InstrumentKind::kVSTInstrument || kind == InstrumentKind::kVST3Instrument) &&
                     track->instrument.pluginInstance != 0;
    if (kind == InstrumentKind::kMIDI)
        editor.Previews().ReopenPreviewPort(role);
    else
        editor.Previews().ReleasePreviewPort(role);
}

} // namespace

void AddPreviewSlotCommands(EditorCommandTable& table)
{
    for (const preview_slot_codes& slot : kPreviewSlots)
    {
        const PreviewRole role = slot.role;
        table.Add(slot.channelCode, [role](TESKEditor& editor, PMessage& message)
                  { SetSlotChannel(editor, role, message.GetInt32("channel")); });
        table.Add(slot.deviceCode, [role](TESKEditor& editor, PMessage& message)
                  { SetSlotDevice(editor, role, message.GetInt32("ID"), message.GetString("Name")); });
    }
    table.Add(FourCC("PIch"),
              [](TESKEditor& editor, PMessage& message)
              {
                  // The settings page names the slot by its role, with the group and preset now chosen.
                  int32_t role = -1;
                  if (message.FindInt32("role", &role) == 0 && role >= 0 && role < kPreviewRoleCount)
                  {
                      TakePreviewChoice(editor, static_cast<PreviewRole>(role), message);
                      editor.SyncWithWindow();
                      return;
                  }
                  // A new instrument chosen for a slot starts on its first channel.
                  void* pointer = nullptr;
                  const auto* controller = message.FindPointer("controller", &pointer) == 0
                                               ? static_cast<const UIElement*>(pointer)
                                               : nullptr;
                  const char* name = controller != nullptr ? controller->GetName() : nullptr;
                  if (name != nullptr)
                      for (const preview_slot_codes& slot : kPreviewSlots)
                          if (std::strcmp(name, slot.element) == 0) SetSlotChannel(editor, slot.role, 0);
                  editor.SyncWithWindow();
              });
}
