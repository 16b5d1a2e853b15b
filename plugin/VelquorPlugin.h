#pragma once

#include "platform/kit/Platform.h"
#include "platform/vst/PlugShellVST3.h"
#include "playback/MIDIOutputEvent.h"
#include "plugin/HostInputClock.h"
#include "plugin/HostTransportFollower.h"
#include "plugin/VelquorPluginConfig.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class HostEditRelay;
class PApplication;
class PluginNoticeWindow;
class VelquorPluginUnit;

// The plug-in object a host creates: a thin shell over the plug-in unit, which does the work. Only the first
// live object of the process works; every later one is inert for its whole life (it shows a warning in its
// window and leaves its outputs alone). An inert object still keeps the state chunk the host restores into
// it and gives exactly those bytes back when the host saves: a project reopened while another instance
// lives must not lose its song to the single-instance rule.
class VelquorPlugin : public PlugShellVST3
{
public:
    // The records of one block's host MIDI and outgoing events.
    static constexpr int32_t kEventRecords = 2064;
    static constexpr int32_t kMaxIncoming = kEventRecords - 1;

    static constexpr const char* kSecondInstanceText =
        "Only one plug-in instance can be used.\nYou can use 128 channels in most VST3 hosts supporting "
        "multiple MIDI Output Buses.";
    static constexpr const char* kSecondInstanceLabel = "Only one plug-in instance can be used.";

    VelquorPlugin();
    ~VelquorPlugin() override;

    // The host is done with the object: the editor's start-up job ends here, not after the host has moved on
    // (it may be about to unload the module or exit).
    Steinberg::tresult PLUGIN_API terminate() override;

    // The view the host is given answers the editor's saved size fitted to the screen's work area.
    Steinberg::IPlugView* PLUGIN_API createView(Steinberg::FIDString name) override;
    void* OpenWindow(void* parent) override;
    void CloseWindow() override;
    void OnUIClose() override;
    bool OnParentWindowResize(int32_t width, int32_t height) override;
    // Within the configuration's range, the sizes the editor's window itself takes (its page's smallest
    // size, its largest): a host that asks before it resizes never cuts the editor.
    void ConstrainEditorSize(int32_t* width, int32_t* height) const override;

    void ProcessBlock(float** inputs, float** outputs, int32_t nFrames) override;
    void ProcessMidiMsg(const IMidiMsg& message) override;
    void OnReset() override;
    void OnActivate(bool active) override;

    bool SerializeState(IByteChunk& chunk) const override;
    int32_t UnserializeState(const IByteChunk& chunk, int32_t startPos) override;

    int32_t InstanceNumber() const { return fInstanceNumber; }
    VelquorPluginUnit* Unit() const { return fUnit; }
    // The text the window shows instead of the editor (a second instance, or no data folder); empty
    // otherwise.
    const std::string& WindowNotice() const { return fWindowNotice; }
    int32_t StoredEventCount() const { return fEventCount; }

private:
    bool IsInert() const;
    // The editor's saved size as it shows on the screen: fitted to the work area of the screen that holds the
    // host's parent window (the X window id), or of the default screen without one. UI thread.
    EditorSize EditorSizeOnScreen(void* parent);
    // The same on the work area last found (none yet: the saved size, within the configuration's range).
    EditorSize EditorSizeOnKnownScreen() const;
    EditorSize SavedEditorSize() const;
    void SyncStoppedPosition(bool running);
    // The editor's edit, on the host's UI thread: the host is told once the user can have made it (a view
    // was opened and the editor has taken in the host's song), not for the editor's own start-up.
    void EditorChanged();

    VelquorPluginUnit* fUnit = nullptr;
    PApplication* fApplication = nullptr;
    int32_t fInstanceNumber = 0;
    bool fLastRunning = false;
    // The editor's count of cursor moves by the user, as the last block saw it.
    uint32_t fLastCursorMoves = 0;
    std::unique_ptr<MIDIOutputEvent[]> fEvents;
    int32_t fEventCount = 0;
    HostTransportFollower fAudioFollower{HostTransportFollower::Kind::Audio};
    HostTransportFollower fMidiFollower{HostTransportFollower::Kind::Midi};
    HostInputClock fInputClock;
    std::string fWindowNotice;
    std::shared_ptr<HostEditRelay> fEditRelay;
    // An inert object's state: the chunk the host last restored, byte for byte (host threads).
    mutable std::mutex fInertStateMutex;
    std::vector<uint8_t> fInertState;
    bool fWindowOpen = false;
    // The editor's window while it sits in the host's X11 parent window (UI thread).
    kit_window fEmbeddedWindow = 0;
    // An inert object's window while the host's view is open (UI thread).
    std::unique_ptr<PluginNoticeWindow> fNotice;
    // The work area of the screen the last view showed on (written on the UI thread; a state the host gives
    // on another thread reads it).
    mutable std::mutex fWorkAreaMutex;
    PRect fWorkArea;
};

// The creation function the factory registers: a new plug-in object's audio processor, or null.
Steinberg::FUnknown* CreateVelquorPlugin(void* context);
