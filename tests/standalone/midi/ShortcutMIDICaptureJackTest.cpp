// The keyboard shortcuts page takes a MIDI note for an action from a real MIDI port: a JACK client of the
// test plays into `jackd -d dummy`, the device manager hands its input to the process's live MIDI hub, and
// the page's capture, listening on the hub, posts the note to the editor's window. A note-off is passed
// over. A note-on of velocity 0, which many keyboards send to release a key, reaches the hub as the note-off
// it means (the MIDI input reads it so for every listener), so a key let go after the layer opened is passed
// over too: only a press assigns. The capture layers are drawn as goldens.
#include "editor/KeyboardFocusHandler.h"
#include "editor/TESKEditor.h"
#include "editor/settings/KeyboardShortcutsSettingsPage.h"
#include "framework/FourCC.h"
#include "platform/kit/HeadlessPlatform.h"
#include "platform/midi/JackMidiBackend.h"
#include "playback/RTMidiEventHandler.h"
#include "standalone/midi/MIDIDeviceManager.h"
#include "tests/editor/PrefsTestEnvironment.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/JackMidiPeer.h"
#include "tests/support/JackServer.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/window/UIKitWindow.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr int32_t kShortcutCtrl = 2;

class ShortcutMIDICaptureJack : public PrefsTest
{
protected:
    void SetUp() override
    {
        if (!server.Start()) VQ_SKIP_WITHOUT_JACK_SERVER(server);
        ASSERT_TRUE(peer.Open("vqshortcutkeys"));
        MIDIDeviceManager::Environment environment;
        environment.applicationExists = [] { return true; };
        environment.hub = &RTMidiEventHandler::Get();
        manager = std::make_unique<MIDIDeviceManager>(std::make_unique<vq::midi::JackMidiBackend>(),
                                                      std::move(environment));
        ASSERT_EQ(manager->SetMIDIInput(peer.OutputName().c_str()), 0);
        ASSERT_TRUE(peer.WaitForOutputConnected());

        colours = UIColorManager::Acquire(nullptr);
        window = new UIKitWindow(&platform, PRect(0, 0, 900, 600), "editorwindow", "Velquor", 0,
                                 window_behaviour::kHideOnClose);
        window->SetRootElement(new UIElement(VERTICAL, "root", 0, 0), nullptr, true, false);
        editor = std::make_unique<TESKEditor>(nullptr, nullptr, nullptr, window);
        editor->LoadEditorPreferences();
        KeyboardFocusHandler* handler = editor->GetFocusHandler();
        handler->AddShortcut(FourCC("edit"), FourCC("tSav"), false, "Save the phrase", 'S', kShortcutCtrl);
        saveRecord = handler->CountShortcuts() - 1;
        handler->AddShortcut(FourCC("edit"), FourCC("tDup"), false, "Duplicate the notes", 'D',
                             kShortcutCtrl);
        duplicateRecord = handler->CountShortcuts() - 1;
        window->RunAndOpen();
        OnWindowThread(
            [this]
            {
                page = GenerateKeyboardShortcutsPanel(*editor);
                page->feedback = [this](const std::string& text, bool error)
                {
                    if (error) errors.push_back(text);
                };
            });
    }

    void TearDown() override
    {
        if (window != nullptr)
        {
            OnWindowThread(
                [this]
                {
                    delete page;
                    page = nullptr;
                    editor.reset();
                });
            window->Quit();
        }
        manager.reset();
        if (colours != nullptr) UIColorManager::Release(nullptr);
    }

    void OnWindowThread(const std::function<void()>& fn)
    {
        std::atomic<bool> done{false};
        window->PostLambda(
            [&](PMessage*, void*)
            {
                fn();
                done.store(true);
                return true;
            });
        while (!done.load())
            std::this_thread::yield();
    }
    bool CaptureOpen()
    {
        bool open = false;
        OnWindowThread([&] { open = page->CaptureOpen(); });
        return open;
    }
    // Until the capture has ended, or the time is up.
    bool WaitForTheCaptureToEnd(std::chrono::milliseconds limit)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline)
        {
            if (!CaptureOpen()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    int32_t MIDINoteOf(int record)
    {
        int32_t note = -1;
        OnWindowThread([&] { note = editor->GetFocusHandler()->ShortcutAt(record)->midiNote; });
        return note;
    }
    std::string MIDILabelOf(int record)
    {
        std::string label;
        OnWindowThread([&] { label = page->MIDIButton(record)->Label().String(); });
        return label;
    }
    // The capture layer on top of the window, drawn as the window draws it.
    PDrawSurface TopLayerPicture()
    {
        PDrawSurface surface;
        OnWindowThread(
            [&]
            {
                ASSERT_GT(window->CountLayers(), 0);
                UIElement* content =
                    window->GetLayerElement(window->LayerAt(window->CountLayers() - 1)->id, nullptr, nullptr);
                ASSERT_NE(content, nullptr);
                const PRect frame = content->GetFrame();
                surface = WindowCanvas(int(frame.Width()), int(frame.Height()));
                UIWindowBase::DrawDetached(content, surface.Bounds(), &surface);
            });
        return surface;
    }

    jack_test::JackServer server;
    jack_test::JackMidiPeer peer;
    std::unique_ptr<MIDIDeviceManager> manager;
    UIColorManager* colours = nullptr;
    HeadlessPlatform platform;
    UIKitWindow* window = nullptr;
    std::unique_ptr<TESKEditor> editor;
    KeyboardShortcutsSettingsPage* page = nullptr;
    std::vector<std::string> errors;
    int saveRecord = -1;
    int duplicateRecord = -1;
};
} // namespace

TEST_F(ShortcutMIDICaptureJack, ANoteOnFromTheKeyboardIsTakenAndANoteOffPassedOver)
{
    OnWindowThread([this] { page->StartMIDICapture(saveRecord); });
    EXPECT_TRUE(MatchesGolden(TopLayerPicture(), "shortcut_midi_capture_layer"));

    // Middle C released, as a note-off and as a note-on of velocity 0: the capture keeps waiting.
    peer.Play({0x80, 60, 0});
    peer.Play({0x90, 60, 0});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(CaptureOpen());
    EXPECT_EQ(MIDINoteOf(saveRecord), 0);

    // Pressed on channel 1: status and note make the shortcut, whatever the velocity.
    peer.Play({0x90, 60, 37});
    ASSERT_TRUE(WaitForTheCaptureToEnd(std::chrono::seconds(5)));
    EXPECT_EQ(MIDINoteOf(saveRecord), 0x3C90);
    EXPECT_EQ(MIDILabelOf(saveRecord), "C4");
    EXPECT_TRUE(errors.empty());

    // The same note for another action of the area is refused, and the capture is over either way.
    OnWindowThread([this] { page->StartMIDICapture(duplicateRecord); });
    peer.Play({0x90, 60, 100});
    ASSERT_TRUE(WaitForTheCaptureToEnd(std::chrono::seconds(5)));
    EXPECT_EQ(MIDINoteOf(duplicateRecord), 0);
    EXPECT_EQ(errors.size(), 1u);

    // With no capture open, notes change nothing.
    peer.Play({0x90, 62, 90});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(MIDINoteOf(saveRecord), 0x3C90);
    EXPECT_EQ(MIDINoteOf(duplicateRecord), 0);
}

TEST_F(ShortcutMIDICaptureJack, TheKeyCaptureLayerWaitsForAKeyWithItsCancel)
{
    OnWindowThread([this] { page->StartKeyCapture(saveRecord); });
    EXPECT_TRUE(MatchesGolden(TopLayerPicture(), "shortcut_key_capture_layer"));
    // Notes from the keyboard do not end a key capture.
    peer.Play({0x90, 64, 90});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(CaptureOpen());
    OnWindowThread([this] { page->CancelCapture(); });
    EXPECT_FALSE(CaptureOpen());
    EXPECT_EQ(MIDINoteOf(saveRecord), 0);
}
