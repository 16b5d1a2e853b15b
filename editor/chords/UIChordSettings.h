#pragma once

#include "framework/Object.h"
#include "framework/PString.h"
#include "framework/TList.h"

#include <cstdint>

class PBuffer;
class UIChordButton;

// The codes under which the views register their chord-button lists.
namespace chord_list_code
{
inline constexpr uint32_t kProgression = 0x50726F67;      // 'Prog'
inline constexpr uint32_t kList = 0x4C697374;             // 'List'
inline constexpr uint32_t kListSlash = 0x4C73742F;        // 'Lst/'
inline constexpr uint32_t kDegrees = 0x44656772;          // 'Degr'
inline constexpr uint32_t kDegreesSlash = 0x4465672F;     // 'Deg/'
inline constexpr uint32_t kPalette = 0x50616C65;          // 'Pale'
inline constexpr uint32_t kAIResults = 0x41497072;        // 'AIpr'
inline constexpr uint32_t kQuick = 0x71756963;            // 'quic'
inline constexpr uint32_t kSlash = 0x736C7368;            // 'slsh'
inline constexpr uint32_t kSuggestionLevel0 = 0x53756730; // 'Sug0', level n adds n
} // namespace chord_list_code

// Bits of the chord preview option word.
namespace chord_preview_option
{
inline constexpr uint32_t kModeMask = 0x3;
inline constexpr uint32_t kWithPreviewInstrument = 0x1;
inline constexpr uint32_t kWithActiveTrack = 0x2;
inline constexpr uint32_t kWhatMask = 0x7C;
inline constexpr uint32_t kChord = 0x4;
inline constexpr uint32_t kChordAndBass = 0x8;
inline constexpr uint32_t kPhraseEditor = 0x10;
inline constexpr uint32_t kSelectedPhrase = 0x20;
inline constexpr uint32_t kBrowserPhrase = 0x40;
inline constexpr uint32_t kGuitarStrum = 128; // the whole word, not a bit
inline constexpr uint32_t kRootPosition = 0x8000;
inline constexpr uint32_t kAnyPreview = 0xFFF;
} // namespace chord_preview_option

// One registered list of chord buttons; the list lives in a chord group.
struct chord_button_info
{
    uint32_t code = 0;
    TList<UIChordButton*>* list = nullptr;
};

// What all chord buttons of the chord palette and of the song view's chord tools share: the colour mode, the
// preview options, the voicing applied before a preview, the chord entry options, and the lists of buttons
// now shown, so that one change reaches every visible button. Window thread only.
class UIChordSettings : public Object
{
public:
    static constexpr uint32_t kTag = 0x43685374; // 'ChSt'
    static constexpr int32_t kVersion = 1;

    UIChordSettings() = default;
    ~UIChordSettings() override;

    // The registration with that code gets the list; without one a registration is appended.
    void RegisterButtonList(uint32_t code, TList<UIChordButton*>* list);
    // Removes every registration with that code; the list is not consulted.
    void UnregisterButtonList(uint32_t code, TList<UIChordButton*>* list);
    // Recolours every registered button, in registry and list order.
    void UpdateAllColors();
    void SetVoicingName(const PString& name);
    int32_t CountRegistrations() const { return registry.CountItems(); }
    const chord_button_info* RegistrationAt(int32_t index) const { return registry.ItemAt(index); }

    // The 32-byte block: tag, version and the six values, each read through its external storage when set.
    void Flatten(PBuffer* out) const override;
    // -1 (values unchanged) for a wrong tag or version or a block that ends after the tag; a value whose
    // bytes are missing becomes 0.
    int32_t Unflatten(PBuffer* in) override;

    // The values, read and written through their external storage when it is set.
    int32_t ColorMode() const { return Read(colorModeRef, colorMode); }
    void SetColorMode(int32_t value) { Write(colorModeRef, colorMode, value); }
    int32_t PreviewOptions() const { return Read(previewOptionsRef, previewOptions); }
    void SetPreviewOptions(int32_t value) { Write(previewOptionsRef, previewOptions, value); }
    int32_t AllowNameEntry() const { return Read(allowNameEntryRef, allowNameEntry); }
    void SetAllowNameEntry(int32_t value) { Write(allowNameEntryRef, allowNameEntry, value); }
    int32_t SelectNextForMidiIn() const { return Read(selectNextForMidiInRef, selectNextForMidiIn); }
    void SetSelectNextForMidiIn(int32_t value) { Write(selectNextForMidiInRef, selectNextForMidiIn, value); }
    int32_t AddNewAtEnd() const { return Read(addNewAtEndRef, addNewAtEnd); }
    void SetAddNewAtEnd(int32_t value) { Write(addNewAtEndRef, addNewAtEnd, value); }
    int32_t MidiInEnabled() const { return Read(midiInEnabledRef, midiInEnabled); }
    void SetMidiInEnabled(int32_t value) { Write(midiInEnabledRef, midiInEnabled, value); }

    // The chord palette's defaults.
    int32_t colorMode = 2;
    int32_t previewOptions = 9;
    int32_t allowNameEntry = 1;
    int32_t selectNextForMidiIn = 0;
    int32_t addNewAtEnd = 1;
    int32_t midiInEnabled = 0;
    // The Tonnetz's zoom, shared by every Tonnetz the palette's settings serve.
    int32_t tonnetzMode = 6;
    int32_t* colorModeRef = nullptr;
    int32_t* previewOptionsRef = nullptr;
    int32_t* allowNameEntryRef = nullptr;
    int32_t* selectNextForMidiInRef = nullptr;
    int32_t* addNewAtEndRef = nullptr;
    int32_t* midiInEnabledRef = nullptr;
    PString voicingName;
    TList<chord_button_info*> registry;

private:
    static int32_t Read(const int32_t* ref, int32_t own) { return ref != nullptr ? *ref : own; }
    static void Write(int32_t* ref, int32_t& own, int32_t value) { (ref != nullptr ? *ref : own) = value; }
};

// The chord palette's settings, which the song view's chord tools share: one per process, made on first use.
UIChordSettings* ChordPaletteSettings();
