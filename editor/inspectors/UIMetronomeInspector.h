#pragma once

#include "editor/ChannelMenus.h"
#include "editor/inspectors/UIInspector.h"
#include "framework/FourCC.h"
#include "framework/PString.h"
#include "library/Instrument.h"

#include <cstdint>
#include <functional>
#include <vector>

class TESKEditor;
class UIButton;
class UIElement;
class UIInstrumentController;
class UIMenuField;
class UIMenuSelector;

// What both metronomes keep: the click notes and velocities, the instrument that plays them (by its group
// and preset name, resolved at construction) and the output channel of a MIDI instrument. Each is a named
// inspector whose state message holds the settings across runs; its options view edits them.
class UIMetronomeInspectorBase : public UIInspector
{
public:
    static constexpr uint32_t kChannelCode = channel_menu_code::kMetronome;
    static constexpr uint32_t kMetronomeCode = FourCC("Metr");
    static constexpr uint32_t kInstrumentCode = FourCC("inst");
    static constexpr const char* kDefaultGroup = "VQClick.sf2";
    static constexpr const char* kDefaultName = "Click";

    // What only the standalone program does when the metronome's instrument is a hosted plug-in: the
    // metronome plays on an instance of its own, loaded for the instrument resolved at construction with the
    // stored state and gain, and for a plug-in preset chosen later; its state and gain are handed back for
    // storing ("metronomestate", "metronomegain") when the inspector goes, and the instance is let go when
    // the metronome takes another instrument or the inspector goes. The plug-in deliverable leaves all
    // empty, and the keys are only kept.
    struct hosted_instrument_hooks
    {
        // A plug-in instrument without an instance gets one for the role, with the state (size 0: its
        // preset's own) and the gain; one with an instance takes them. False when a plug-in instrument could
        // not be loaded; true for any other instrument.
        std::function<bool(Instrument&, int64_t role, const void* state, int32_t size, float gain)> apply;
        // False when the instrument is not a hosted plug-in (nothing is stored then).
        std::function<bool(const Instrument&, std::vector<uint8_t>* state, float* gain)> collect;
        std::function<void(uint32_t instance)> release;
    };
    static void SetHostedInstrumentHooks(hosted_instrument_hooks hooks);

    UIMetronomeInspectorBase(Context* parent, TESKEditor* editor, const char* name, int baseKind,
                             int64_t role);
    ~UIMetronomeInspectorBase() override;

    // A new options view each time (a vertical group the caller's modal layer takes over).
    UIElement* PrepareMetronomePropertiesView();
    bool MessageReceived(PMessage* message) override;

    bool enabled = false;
    int16_t strongNote = 50;
    int16_t weakNote = 49;
    int32_t strongVelocity = 127;
    int32_t weakVelocity = 60;
    PString instrumentGroup;
    PString instrumentName;
    Instrument instrument;
    int32_t channel = 1;
    int64_t roleCode;

    UIInstrumentController* instrumentController = nullptr;
    UIMenuSelector* strongSelector = nullptr;
    UIMenuSelector* weakSelector = nullptr;
    UIMenuField* channelMenu = nullptr;

protected:
    // Reads the keys both have, after the subclass's own; resolves the instrument.
    void ReadSettings();
    void WriteSettings();
    void BindInstrumentChannel();
    // After the instrument changed: the plug-in instance it played before is let go.
    void KeepInstance();
    // A row the subclass adds first (the phrase editor's signature); none by default.
    virtual void AddLeadingRows(UIElement*, float) {}
    virtual void VelocityChanged(bool) {}
    // A click note changed: it reaches a metronome track when the track is next built.
    virtual void SettingsChanged() {}
    virtual void InstrumentChanged() {}
    // fromMessage: a 'Metr' message, which mutes or unmutes only what is playing.
    virtual void SetEnabledFromButton(bool on, bool fromMessage) = 0;

    TESKEditor* fEditor; // not owned
    // The plug-in instance the metronome holds a reference on (0: none).
    uint32_t fHeldInstance = 0;
};

// The song's metronome ("Metronome"): its toggle button sits in the song editor's toolbar, a right click on
// it opens the options; the editor rebuilds the song's metronome track from these settings at every start
// of playback and mutes it unless the metronome is on.
class UIMetronomeInspector : public UIMetronomeInspectorBase
{
public:
    UIMetronomeInspector(Context* parent, TESKEditor* editor);
    ~UIMetronomeInspector() override;

    // The toolbar group with the Metronome button, made once; the inspector keeps both.
    UIElement* CreateMetronomeView();
    // The side of the metronome button's square and of the icon drawn in it, at the UI font.
    static int ButtonSize();
    static int ButtonIconSize();
    // Opens the options at the button as a modal layer; false without the button's window.
    bool OpenOptions();
    // What the editor's playback start reads.
    void PublishSettings();

    UIElement* toolbarView = nullptr;
    UIButton* metronomeButton = nullptr;

protected:
    void VelocityChanged(bool strong) override;
    void SettingsChanged() override { PublishSettings(); }
    void InstrumentChanged() override;
    void SetEnabledFromButton(bool on, bool fromMessage) override;
};

// The phrase editor page's metronome ("PhraseEditorMetronome"), with a tempo and a signature of its own.
class UIMetronomeInspectorPE : public UIMetronomeInspectorBase
{
public:
    UIMetronomeInspectorPE(Context* parent, TESKEditor* editor);
    ~UIMetronomeInspectorPE() override;

    float tempo = 120.0f;
    uint8_t signatureNumerator = 4;
    uint8_t signatureDenominator = 4;

    // The signature rule of the stored keys: numerator 1 to 16 over 1, 2, 4, 8 or 16, or 0/0.
    static bool IsAcceptedSignature(int32_t numerator, int32_t denominator);

    // The hub's key of the phrase editor page's preview renderer (its Preview button), set by the page; only
    // compared, never followed. The recording metronome's renderer is keyed by the inspector itself.
    void* previewKey = nullptr;
    void* RecordingKey() { return this; }

protected:
    void AddLeadingRows(UIElement* view, float labelWidth) override;
    void SetEnabledFromButton(bool on, bool fromMessage) override;
};

// Fills the editor window's two metronome slots: the inspectors become children of the editor's bus context.
void RegisterMetronomeInspectors(TESKEditor& editor);
