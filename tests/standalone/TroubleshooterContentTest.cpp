// The troubleshooter's content: its check boxes flip the start-up flags, the renderer box is stored at once,
// and its picture.
#include "standalone/Troubleshooter.h"

#include "editor/StartupFlags.h"
#include "framework/PApplication.h"
#include "framework/PMessage.h"
#include "platform/kit/HeadlessPlatform.h"
#include "tests/standalone/settings/SettingsPageWindow.h"
#include "tests/support/GoldenImage.h"
#include "tests/ui/toolkit/TestWindow.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UICheckBox.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/window/UIKitWindow.h"
#include "ui/window/UIWindowBase.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace
{

class TroubleshooterContent : public ::testing::Test
{
protected:
    void SetUp() override
    {
        colours = UIColorManager::Acquire(nullptr);
        startup_flag::Set(0);
    }
    void TearDown() override
    {
        delete content;
        startup_flag::Set(0);
        UIColorManager::Release(nullptr);
    }
    void Build()
    {
        content = troubleshooter::BuildContent(
            settings, [this] { ++saves; }, [this] { ++continues; }, 1.0f);
        window.Adopt(content);
        window.pending = true;
        content->RecalculateLayout(0, 0);
        window.pending = false;
    }
    UIButton* Find(const std::string& label)
    {
        return static_cast<UIButton*>(content->FindIf(
            [&](UIElement* element)
            {
                auto* button = dynamic_cast<UIButton*>(element);
                return button != nullptr && label == button->Label().String();
            }));
    }
    static void Click(UIButton* button)
    {
        const PRect frame = button->GetFrame();
        button->MouseDown(PPoint(frame.left + 2, frame.top + 2), 1, 1, 0);
        button->MouseUp(PPoint(frame.left + 2, frame.top + 2));
    }

    BaseFontScope fonts;
    ThemeScope theme{"Dark V5"};
    UIColorManager* colours = nullptr;
    TestWindow window;
    SettingsStore settings;
    UIElement* content = nullptr;
    int saves = 0;
    int continues = 0;
};

const char* const kRendererBox = "Use OpenGL rendering\n(['warn'] restart required)";

TEST_F(TroubleshooterContent, EachBoxFlipsItsOwnFlagAndNothingIsStored)
{
    Build();
    const struct
    {
        const char* label;
        uint8_t flag;
    } rows[] = {{"Skip loading the most recently edited composition", startup_flag::kSkipLastComposition},
                {"Skip audio initialization", startup_flag::kAudioDisabled},
                {"Reset window position and size", startup_flag::kIgnoreSavedFrame},
                {"Reset UI color scheme", startup_flag::kResetTheme}};
    for (const auto& r : rows)
    {
        UIButton* box = Find(r.label);
        ASSERT_NE(box, nullptr) << r.label;
        EXPECT_EQ(box->GetState(), 0) << r.label;
        Click(box);
        EXPECT_EQ(startup_flag::Get(), r.flag) << r.label;
        Click(box);
        EXPECT_EQ(startup_flag::Get(), 0) << r.label << ": checked and unchecked leaves the bit as it was";
    }
    EXPECT_EQ(saves, 0);
    EXPECT_EQ(settings.CountEntries(), 0);
    Click(Find("Continue"));
    EXPECT_EQ(continues, 1);
}

TEST_F(TroubleshooterContent, TheRendererBoxStartsFromTheSettingAndIsStoredAtOnce)
{
    settings.AddInt8(troubleshooter::kRenderDriverKey, troubleshooter::kAlternativeRenderDriver);
    Build();
    UIButton* box = Find(kRendererBox);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetState(), 1);
    EXPECT_EQ(startup_flag::Get(), startup_flag::kAlternativeRenderer);

    Click(box);
    EXPECT_EQ(settings.GetInt8(troubleshooter::kRenderDriverKey), 0);
    EXPECT_EQ(startup_flag::Get(), 0);
    EXPECT_EQ(saves, 1) << "stored even though the start is not continued";
    Click(box);
    EXPECT_EQ(settings.GetInt8(troubleshooter::kRenderDriverKey), troubleshooter::kAlternativeRenderDriver);
    EXPECT_EQ(saves, 2);
    EXPECT_EQ(continues, 0);
}

TEST_F(TroubleshooterContent, Looks)
{
    Build();
    const PRect frame = content->GetFrame();
    PDrawSurface surface = WindowCanvas(static_cast<int>(frame.Width()), static_cast<int>(frame.Height()));
    UIWindowBase::DrawDetached(content, surface.Bounds(), &surface);
    EXPECT_TRUE(MatchesGolden(surface, "troubleshooter"));
}

} // namespace
