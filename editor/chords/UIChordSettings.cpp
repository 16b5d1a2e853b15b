/*
 * Holds the values behind the chord options and a registry of chord-button lists keyed by code,
 * and saves or loads the values as eight 32-bit words. The registry owns its entries but not the
 * lists they point to, so a list must be unregistered or replaced before it is destroyed, or
 * UpdateAllColors would walk freed memory.
 */
#include "editor/chords/UIChordSettings.h"

#include "editor/chords/UIChordButton.h"
#include "framework/PBuffer.h"

UIChordSettings::~UIChordSettings()
{
    for (chord_button_info* info : registry)
        delete info;
}

void UIChordSettings::RegisterButtonList(uint32_t code, TList<UIChordButton*>* list)
{
    for (chord_button_info* info : registry)
        if (info->code == code)
        {
            info->list = list;
            return;
        }
    registry.AddItem(new chord_button_info{code, list});
}

void UIChordSettings::UnregisterButtonList(uint32_t code, TList<UIChordButton*>*)
{
    // Runs from the end because RemoveAt shifts the later entries down, which a forward loop would
    // then skip.
    for (int32_t i = registry.CountItems() - 1; i >= 0; --i)
        if (registry.ItemAt(i)->code == code) delete registry.RemoveAt(i);
}

void UIChordSettings::UpdateAllColors()
{
    for (chord_button_info* info : registry)
    {
        if (info->list == nullptr) continue;
        for (UIChordButton* button : *info->list)
            if (button != nullptr) button->UpdateColor();
    }
}

void UIChordSettings::SetVoicingName(const PString& name)
{
    if (&name == &voicingName) return;
    voicingName = name;
}

void UIChordSettings::Flatten(PBuffer* out) const
{
    out->AddUInt32(kTag);
    out->AddInt32(kVersion);
    // The block carries no field names, so this order has to match the field list in Unflatten.
    out->AddInt32(ColorMode());
    out->AddInt32(PreviewOptions());
    out->AddInt32(AllowNameEntry());
    out->AddInt32(SelectNextForMidiIn());
    out->AddInt32(AddNewAtEnd());
    out->AddInt32(MidiInEnabled());
}

int32_t UIChordSettings::Unflatten(PBuffer* in)
{
    uint32_t tag = 0;
    if (!in->ReadUInt32(&tag) || tag != kTag) return -1;
    int32_t version = 0;
    if (!in->ReadInt32(&version) || version != kVersion) return -1;
    // A shorter block from an older writer: what it lacks reads as 0.
    for (int32_t* field :
         {&colorMode, &previewOptions, &allowNameEntry, &selectNextForMidiIn, &addNewAtEnd, &midiInEnabled})
        if (!in->ReadInt32(field)) *field = 0;
    return 0;
}

UIChordSettings* ChordPaletteSettings()
{
    static UIChordSettings settings;
    return &settings;
}
