#include "editor/PreviewSlotChannel.h"
#include "editor/TESKEditor.h"

#include "framework/PMessage.h"
#include "library/InstrumentDB.h"
#include "loader/LibraryLoader.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "playback/RTMidiEventHandler.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"

#include <cstdio>
#include <string>

namespace
{
// The preview targets in menu order: their choice values, roles and texts.
struct preview_target
{
    int32_t choice;
    PreviewRole role;
    const char* leading;
    const char* unset;
};
constexpr preview_target kPreviewTargets[] = {
    {-1, PreviewRole::Chord, "Chord Preview: ", "<No chord preview instrument selected>"},
    {-4, PreviewRole::Bass, "Bass Preview: ", "<No bass preview instrument selected>"},
    {-2, PreviewRole::Scale, "Scale Preview: ", "<No scale preview instrument selected>"},
    {-3, PreviewRole::Rhythm, "Rhythm Preview: ", "<No rhythm preview instrument selected>"},
    {-5, PreviewRole::Guitar, "Guitar Preview: ", "<No guitar preview instrument selected>"},
};

// "[MIDI] Piano", "[VSTi] Synth: Pad", "[SF2] GM.sf2: Strings" after the leading text.
std::string TargetLabel(const char* leading, const Instrument& instrument)
{
    std::string label = leading;
    const std::string preset = instrument.name.String() != nullptr ? instrument.name.String() : "";
    const std::string file = instrument.fileName.String() != nullptr ? instrument.fileName.String() : "";
    switch (instrument.kind)
    {
    case InstrumentKind::kMIDI:
        return label + "[MIDI] " + preset;
    case InstrumentKind::kVSTInstrument:
    case InstrumentKind::kVST3Instrument:
        return label + "[VSTi] " + file + ": " + preset;
    case InstrumentKind::kSoundFont:
        return label + "[SF2] " + file + ": " + preset;
    default:
        return label + preset;
    }
}

UIMenuItem* TargetItem(const std::string& label, const Instrument& instrument, int32_t choice)
{
    PMessage message(TESKEditor::kInstrumentTargetCode);
    message.AddPointer("instr", const_cast<Instrument*>(&instrument));
    message.AddInt32("instr_index", choice);
    return new UIMenuItem(label.c_str(), &message, 0, 0);
}
} // namespace

const Instrument* TESKEditor::GetInstrumentTarget(int choice)
{
    if (choice >= 0)
    {
        auto held = HoldSongPointer();
        Song* song = GetSong();
        if (song != nullptr && choice < song->GetTrackCount())
            if (Track* track = song->GetTrack(choice)) return &track->GetInstrument();
    }
    PreviewRole role = PreviewRole::Chord;
    for (const preview_target& target : kPreviewTargets)
        if (target.choice == choice) role = target.role;
    if (Track* preview = fPreviewSlots.GetPreviewTrack(role)) return &preview->GetInstrument();
    if (Track* chord = fPreviewSlots.GetPreviewTrack(PreviewRole::Chord)) return &chord->GetInstrument();
    // Before the preview step (and in tests without one) a plain instrument keeps callers off null.
    static const Instrument kFallback;
    return &kFallback;
}

void TESKEditor::FillInstrumentTargetMenu(UIPopUp* menu, int current)
{
    if (menu == nullptr) return;
    bool trackMarked = false;
    {
        auto held = HoldSongPointer();
        Song* song = GetSong();
        for (int i = 0; song != nullptr && i < song->GetTrackCount(); ++i)
        {
            Track* track = song->GetTrack(i);
            if (track == nullptr || track->type == Track::kTypeAudio || track->type == Track::kTypeFolder ||
                track->type == Track::kTypeRhythm || track->id == Track::kPreviewTrackId)
                continue;
            const PString& shown = track->GetDisplayName();
            char leading[160];
            std::snprintf(leading, sizeof(leading),
                          "Track '%s': ", shown.String() != nullptr ? shown.String() : "");
            const Instrument& instrument = track->GetInstrument();
            if (instrument.name.IsEmpty())
            {
                menu->AddItem(new UIMenuItem((std::string(leading) + "<instrument not set>").c_str(), nullptr,
                                             0, 0))
                    ->SetEnabled(false);
                continue;
            }
            UIMenuItem* item = menu->AddItem(TargetItem(TargetLabel(leading, instrument), instrument, i));
            if (item != nullptr && current == i)
            {
                item->SetMarked(true);
                trackMarked = true;
            }
        }
    }
    // A track choice that matched no item shows the chord preview as the one that plays.
    const int marked = current >= 0 && !trackMarked ? -1 : current;
    for (const preview_target& target : kPreviewTargets)
    {
        Track* preview = fPreviewSlots.GetPreviewTrack(target.role);
        if (preview == nullptr || preview->GetInstrument().name.IsEmpty())
        {
            menu->AddItem(new UIMenuItem(target.unset, nullptr, 0, 0))->SetEnabled(false);
            continue;
        }
        const Instrument& instrument = preview->GetInstrument();
        UIMenuItem* item =
            menu->AddItem(TargetItem(TargetLabel(target.leading, instrument), instrument, target.choice));
        if (item != nullptr && marked == target.choice) item->SetMarked(true);
    }
}
