// A machine without a sound card, with a JACK server running, and settings that still name the ALSA device a
// sound card once gave: both windows show the start-up alert about the device, then the user opens the Audio
// settings page, finds JACK among the host APIs and chooses it with the keyboard in the open menu. After each
// step the real window shows what its headless twin draws: the page on JACK and its server.
#include "tests/standalone/WindowTwins.h"

#include "framework/PApplication.h"
#include "standalone/settings/AudioSettingsPage.h"
#include "tests/support/JackServer.h"
#include "tests/support/ScratchFolder.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"

#include <alsa/asoundlib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace audio_page_jack_xvfb_test
{
namespace
{

class AudioPageJackTwins : public window_twins::WindowTwins
{
protected:
    // Settings left by a start on a machine that had a sound card: the device is ALSA's default.
    static bool StoreAlsaDevice(const std::string& root)
    {
        PApplication writer("", false);
        writer.SetDataFolder((root + "/VelquorV6").c_str());
        writer.LoadSettings(writer.DefaultSettingsPath().String());
        writer.Settings().SetString("hostapi", "ALSA");
        writer.Settings().SetString("audiodevice", "default");
        return writer.SaveSettings(true) == 0;
    }

    // The twin's Audio page, found in its window's tree. Its window's thread, with the window locked.
    static AudioSettingsPage* TwinAudioPage(UIKitWindow* window)
    {
        return dynamic_cast<AudioSettingsPage*>(window->GetRootElement()->FindIf(
            [](UIElement* element)
            { return dynamic_cast<AudioSettingsPage*>(element) != nullptr && element->HideCount() == 0; }));
    }

    // The host API menu's labels, the marked one and the device menu's marked label in the twin.
    struct page_menus
    {
        std::vector<std::string> apis;
        std::string api;
        std::string device;
        PRect apiFrame;
    };
    page_menus TwinMenus()
    {
        return OnHeadless(
            [](UIKitWindow* window)
            {
                page_menus menus;
                if (!window->LockWindow()) return menus;
                if (AudioSettingsPage* page = TwinAudioPage(window))
                {
                    for (UIMenuItem* item : page->HostAPIMenu()->GetPopUp()->Items())
                        menus.apis.emplace_back(item->IsSeparator() ? "-" : item->Label().String());
                    if (UIMenuItem* marked = page->HostAPIMenu()->GetPopUp()->FindMarkedItem())
                        menus.api = marked->Label().String();
                    if (UIMenuItem* marked = page->DeviceMenu()->GetPopUp()->FindMarkedItem())
                        menus.device = marked->Label().String();
                    menus.apiFrame = page->HostAPIMenu()->GetFrame();
                }
                window->UnlockWindow();
                return menus;
            });
    }
};

TEST_F(AudioPageJackTwins, WithoutASoundCardTheAudioPageOffersTheRunningJackServer)
{
    jack_test::JackServer server;
    if (!server.Start()) VQ_SKIP_WITHOUT_JACK_SERVER(server);
    if (!xvfb::OnPath("jack_lsp")) GTEST_SKIP() << "jack_lsp is not installed";
    // No sound card, whatever the machine has: ALSA's default names a card that is not there.
    const std::string alsaConfig = scratch / "asoundrc";
    WriteTextFile(alsaConfig, "pcm.!default { type hw card 99 }\n");
    ScopedEnv noCard{"ALSA_CONFIG_PATH", alsaConfig};
    snd_config_update_free_global();
    ASSERT_TRUE(StoreAlsaDevice(scratch / "real"));
    ASSERT_TRUE(StoreAlsaDevice(scratch / "drawn"));

    // The start-up alerts are compared while they wait and answered with Return by the twins' start.
    RunTour(
        [&]
        {
            for (const char* tab : {"Settings", "Audio"})
            {
                const PPoint centre = TabCentre(tab);
                ASSERT_GE(centre.x, 0) << "no tab \"" << tab << "\"";
                Click(static_cast<int32_t>(centre.x), static_cast<int32_t>(centre.y));
                MoveTo(880, static_cast<int32_t>(centre.y));
            }
            EXPECT_TRUE(SameWindow("01-audio-page"));
            const page_menus before = TwinMenus();
            ASSERT_TRUE(before.apiFrame.IsValid()) << "no Audio page";
            const auto jack = std::find(before.apis.begin(), before.apis.end(), "JACK");
            ASSERT_NE(jack, before.apis.end()) << "JACK is not offered";
            EXPECT_NE(before.api, "JACK");

            // The menu opens at a click on the field's drop-down; with the pointer off it, Down moves from no
            // row to the first and on, over the separators, and Return chooses.
            Click(static_cast<int32_t>(before.apiFrame.right) - 12,
                  static_cast<int32_t>((before.apiFrame.top + before.apiFrame.bottom) / 2));
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            MoveTo(880, 8);
            const auto downs = std::count_if(before.apis.begin(), jack + 1,
                                             [](const std::string& label) { return label != "-"; });
            for (int i = 0; i < downs; ++i)
                Key("Down", key_code::kDown);
            Key("Return", key_code::kReturn);

            page_menus after = TwinMenus();
            for (int i = 0; i < 100 && after.device != "JACK Server"; ++i)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                after = TwinMenus();
            }
            EXPECT_EQ(after.api, "JACK");
            EXPECT_EQ(after.device, "JACK Server");
            EXPECT_TRUE(SameWindow("02-jack-chosen"));
            // The page's new rows are laid out inside the window, which keeps its size.
            const PRect bounds = OnHeadless([](UIKitWindow* window) { return window->GetBounds(); });
            EXPECT_EQ(bounds.Width(), 1200) << "choosing JACK resized the window";
            EXPECT_EQ(bounds.Height(), 800) << "choosing JACK resized the window";
        },
        {{"ALSA_CONFIG_PATH", alsaConfig}});
    snd_config_update_free_global();
}

} // namespace
} // namespace audio_page_jack_xvfb_test
