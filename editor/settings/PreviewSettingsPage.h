#pragma once

#include "editor/EditorOptionValues.h"
#include "editor/settings/MiscellaneousSettingsPage.h"
#include "ui/toolkit/UIScrollGroup.h"

#include <array>
#include <cstdint>
#include <memory>

class TESKEditor;
class UIInstrumentController;
class UIMenuField;
class UISliderControl;
class UIString;
class UIUniversalController;

inline constexpr const char* kPreviewPageName = "Preview";

// The "Preview" settings page: how chords are auditioned (with which instrument, playing what, in root
// position or not), the preview velocities, the chord preview's octave and the bass note's range, the guitar
// strum style, and each preview slot's instrument with its MIDI device and channel. Every control writes its
// setting at once; the chord options live in the chord palette's settings word, of which each control
// changes only its own bits.
class PreviewSettingsPage : public UIScrollGroup
{
public:
    PreviewSettingsPage(TESKEditor& editor, SettingsDeliverable deliverable);
    ~PreviewSettingsPage() override;

    // Reads the chord palette's option word again into the three chord option controls.
    void RefreshChordPreviewOptions();

    // The shown values the option word gives, and the words a choice writes (only the named bits change).
    static int32_t InstrumentChoiceOf(int32_t word);
    static int32_t PhraseChoiceOf(int32_t word);
    static int32_t WithInstrumentChoice(int32_t word, int32_t choice);
    static int32_t WithPhraseChoice(int32_t word, int32_t choice);
    static int32_t WithRootPosition(int32_t word, bool root);

    UIUniversalController* InstrumentChoice() const { return fUseInstrument; }
    UIUniversalController* PhraseChoice() const { return fUsePhrase; }
    UIUniversalController* RootPositionChoice() const { return fRootPosition; }
    UIUniversalController* OctaveChoice() const { return fOctave; }
    UIUniversalController* BassRangeChoice() const { return fBassRange; }
    UISliderControl* VelocitySlider() const { return fVelocity; }
    UISliderControl* GuitarVelocitySlider() const { return fGuitarVelocity; }
    UIElement* StrumChoice() const { return fStrum; }
    UIMenuField* DeviceMenu(PreviewRole role) const { return fDevices[size_t(role)]; }
    UIMenuField* ChannelMenu(PreviewRole role) const { return fChannels[size_t(role)]; }
    // The slot's instrument name when the editor has no preview players yet, else null.
    UIString* InstrumentText(PreviewRole role) const { return fInstruments[size_t(role)]; }
    // The slot's instrument controller once the editor has its preview players, else null.
    UIInstrumentController* InstrumentController(PreviewRole role) const
    {
        return fControllers[size_t(role)];
    }

private:
    UIUniversalController* AddChoice(UIElement* ground, const char* caption,
                                     std::initializer_list<std::pair<const char*, int32_t>> choices,
                                     const char* help);
    UISliderControl* AddVelocity(UIElement* ground, int32_t* velocity, const char* help);
    void AddSlot(UIElement* ground, PreviewRole role, const char* name, const char* caption,
                 uint32_t channelCode, const char* help, SettingsDeliverable deliverable);
    // The slot's channel menu for its instrument's kind, with current marked.
    void FillSlotChannels(PreviewRole role, int32_t current);
    // The device and channel menus shown as the slot's instrument needs.
    void ShowSlotMenus(PreviewRole role);
    void PreviewInstrumentChosen(PreviewRole role, UIInstrumentController* controller);

    TESKEditor& fEditor;
    // The editor's refresh of the chord option controls asks this first: the page may go before the editor.
    std::shared_ptr<bool> fAlive = std::make_shared<bool>(true);
    float fCaptionWidth = 0;
    UIUniversalController* fUseInstrument = nullptr;
    UIUniversalController* fUsePhrase = nullptr;
    UIUniversalController* fRootPosition = nullptr;
    UIUniversalController* fOctave = nullptr;
    UIUniversalController* fBassRange = nullptr;
    UISliderControl* fVelocity = nullptr;
    UISliderControl* fGuitarVelocity = nullptr;
    UIElement* fStrum = nullptr;
    std::array<UIMenuField*, kPreviewRoleCount> fDevices{};
    std::array<UIMenuField*, kPreviewRoleCount> fChannels{};
    std::array<uint32_t, kPreviewRoleCount> fChannelCodes{};
    std::array<UIString*, kPreviewRoleCount> fInstruments{};
    std::array<UIInstrumentController*, kPreviewRoleCount> fControllers{};
};

// Builds the page; the settings window owns it.
PreviewSettingsPage* GeneratePreviewSettingsPanel(TESKEditor& editor, SettingsDeliverable deliverable);
