#pragma once

#include "editor/browsers/LibraryBrowser.h"

#include <cstdint>
#include <span>

class Instrument;
class InstrumentDB;

// The instrument browser: the instrument preset library in the browser skeleton, presets shown or hidden by
// kind (MIDI, sound font, VST, and VST3 where plug-ins are hosted), and a one-click preview that plays the
// selected preset over the chord under the play cursor. A preset reaches a track by being dragged out of the
// list; the browser itself never changes the song.
class UIInstrumentDB : public LibraryBrowser
{
public:
    UIInstrumentDB(Context* parent, InstrumentDB* library, TESKEditor* editor);
    ~UIInstrumentDB() override;

    std::span<const browser_kind_entry> KindEntries() const override;

    bool OneClickPreview() const { return fOneClickPreview != 0; }
    void OnOneClickPreviewButton(UIButton* button);
    const Instrument* CurrentInstrument() const { return fCurrentInstrument; }

    // Ends this browser's one-click preview, then plays the first selected preset over the chord under the
    // play cursor (the cursor clamped into the song); false when nothing was started.
    bool PlayOneClickPreview();
    // The properties' "Preview": stops the button's preview when it sounds, else plays the first selected
    // preset under the button's name (unclamped cursor); the button is switched off when the preview ends.
    bool TogglePropertiesPreview(UIButton* button);
    // The properties' edits of the first selected record; false when nothing changed.
    bool RenameSelectedPreset(const char* name);
    bool RegroupSelectedPreset(const char* group);

protected:
    void AddOwnHeaderButtons(UIElement* row, int size) override;
    void OnListSelection(DatabaseRecord* record, bool selected, bool invoked) override;
    void OnEvent(const char*, PMessage*) override {}
    bool AddRecordProperties(UIElement* group, DatabaseRecord* record) override;
    void AddOwnTokenRows(UIElement* tokens, UIElement* meanings) const override;
    const char* RemoveTooltip(bool several) const override;
    const char* RemoveManyLabel() const override { return "Remove %d instruments"; }

private:
    // Starts the preview song of the preset over the chord at tick, registered in the playback hub under
    // ownerKey; false when nothing was started.
    bool StartPreview(const Instrument* instrument, int32_t tick, bool clamp, void* ownerKey,
                      UIButton* button);

    int32_t fOneClickPreview = 0;
    const Instrument* fCurrentInstrument = nullptr;
};
