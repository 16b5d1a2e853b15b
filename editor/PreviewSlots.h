#pragma once

#include "editor/EditorOptionValues.h"
#include "editor/MIDIOutputChoices.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class DatabaseRecord;
class PString;
class RTMidiEventHandler;
class Track;
class Instrument;

// The five preview slots (chord, scale, rhythm, bass, guitar): the track outside any song each one plays on,
// and the shell's hooks that give a slot its MIDI port or hosted plug-in instance. The slots' instruments
// are made from the settings at start and written back at every store, so the tracks, their stand-ins and
// the hooks are one concept apart from the editor's song.
class PreviewSlots
{
public:
    // options holds the slots' settings, which the store reads back from here; input gives the live input,
    // which lets go of a slot's preset before it goes.
    PreviewSlots(EditorOptionValues& options, std::function<RTMidiEventHandler&()> input);
    ~PreviewSlots();

    // Opens (or shares) a MIDI output port by its name for a preview slot that plays on a MIDI device: the
    // port's id, or -1. The standalone installs its device manager's; without one such a slot has no port.
    void SetPreviewPortOpener(std::function<int32_t(const char*)> opener)
    {
        fPreviewPortOpener = std::move(opener);
    }
    bool OpensPreviewPorts() const { return static_cast<bool>(fPreviewPortOpener); }
    // Releases one use of a port the opener gave: a device stays open only while a slot plays on it.
    void SetPreviewPortCloser(std::function<void(int32_t)> closer) { fPreviewPortCloser = std::move(closer); }
    // The MIDI outputs the shell knows, asked each time a preview slot's device menu is filled; none without
    // a lister (the plug-in).
    void SetMIDIOutputLister(std::function<midi_output_choices()> lister)
    {
        fMIDIOutputLister = std::move(lister);
    }
    midi_output_choices MIDIOutputChoices() const
    {
        return fMIDIOutputLister ? fMIDIOutputLister() : midi_output_choices{};
    }
    // Loads a hosted plug-in instance for a preview slot whose preset plays on a plug-in (kinds VST2 and
    // VST3): the preset, the slot's target code (its context), the state the settings kept for the slot
    // (empty for none) and its gain. The instance's id, or 0 when nothing was loaded. The standalone
    // installs its host's; without one such a slot has no instance.
    using PreviewInstanceLoader = std::function<uint32_t(const Instrument& preset, int64_t slot,
                                                         const std::vector<uint8_t>& state, float gain)>;
    void SetPreviewInstanceLoader(PreviewInstanceLoader loader)
    {
        fPreviewInstanceLoader = std::move(loader);
    }
    // Reads a preview slot's instance's current state for the settings; false when there is none.
    using PreviewStateReader = std::function<bool(uint32_t instance, std::vector<uint8_t>* state)>;
    void SetPreviewStateReader(PreviewStateReader reader) { fPreviewStateReader = std::move(reader); }

    // The start-up job's preview step: each preview slot gets the instrument its settings name (else the
    // default piano), a slot on a MIDI device its output port, and a slot on a hosted plug-in its instance
    // with the state and gain the settings kept.
    void InitPreviewInstruments(const std::function<void(const char* text, int kind)>& log);
    // Opens the slot's MIDI output port again by the name its settings keep (after its preset changed),
    // releasing the one it had.
    void ReopenPreviewPort(PreviewRole role);
    // The slot no longer plays on a MIDI device: its port is released.
    void ReleasePreviewPort(PreviewRole role);
    // Gives a preset just chosen for the slot (copied into target) what it needs to play beyond the copy: a
    // plug-in preset its own instance, through the loader the standalone installs, at the slot's gain.
    // False, with *error telling why, when the plug-in could not be loaded; true for every other preset and
    // where nothing hosts plug-ins.
    bool LoadPreviewChoice(PreviewRole role, Instrument& target, PString* error);
    // The track outside any song whose instrument a preview plays on; null before the preview step ran.
    Track* GetPreviewTrack(PreviewRole role) const { return fPreviewTracks[static_cast<size_t>(role)].get(); }
    // The slots' chosen instrument records back into their group and instrument texts of the settings.
    void TakeBackPreviewChoices();
    // The current states of the slots that play on hosted instances, for the settings.
    void TakeBackPreviewStates();
    // The live input lets go of every slot's preset (before the slots go).
    void ForgetPreviewInstruments();

private:
    EditorOptionValues& fOptions;
    std::function<RTMidiEventHandler&()> fInput;
    std::function<int32_t(const char*)> fPreviewPortOpener;
    std::function<void(int32_t)> fPreviewPortCloser;
    std::function<midi_output_choices()> fMIDIOutputLister;
    PreviewInstanceLoader fPreviewInstanceLoader;
    PreviewStateReader fPreviewStateReader;
    std::array<std::unique_ptr<Track>, kPreviewRoleCount> fPreviewTracks;
    // The stand-in record a slot got because its own preset was not in the library; null when it found its
    // own. Kept so that the store does not turn a stand-in nobody chose into the slot's texts.
    std::array<const DatabaseRecord*, kPreviewRoleCount> fPreviewStandIns{};
};
