#include "standalone/Troubleshooter.h"

#include "editor/EditorOptionValues.h"
#include "editor/StartupFlags.h"
#include "framework/FourCC.h"
#include "framework/PApplication.h"
#include "framework/PFont.h"
#include "framework/PFontManager.h"
#include "framework/PLooper.h"
#include "framework/PMessage.h"
#include "framework/PSemaphore.h"
#include "platform/kit/Platform.h"
#include "ui/toolkit/UIBackground.h"
#include "ui/toolkit/UIBorder.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UICheckBox.h"
#include "ui/toolkit/UIString.h"
#include "ui/window/UIKitWindow.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>

namespace troubleshooter
{
namespace
{
constexpr uint32_t kInfoIcon = FourCC("info");
constexpr uint32_t kInfoColourToken = 0xA30000;
constexpr uint32_t kVersionColour = 0xFFDDDDDD;
constexpr float kTitleSize = 3.4f;
constexpr float kInfoScale = 0.9f;

const char* const kIntro =
    "If you start Velquor with the Caps Lock on, \nthis window opens with start-up options.\n\n"
    "Press '[b]Continue[/b]' to start Velquor.";
const char* const kSkipCompositionInfo =
    "If the program crashes during start-up, enable this option.\nIf you cannot load the composition file, "
    "please send us\nthe file for analysis.\n\n[b]Note[/b]: Alt-clicking on 'Open composition...' will not "
    "load the plug-ins.";
const char* const kSkipAudioInfo =
    "When first used, Velquor may select the wrong audio\ndevice especially if old, obsolete ASIO drivers "
    "are "
    "present.\nAfter the program started, click on [b]Settings[/b] / [b]Audio[/b] \nto set up your audio "
    "device.";
const char* const kRendererInfo =
    "Select this when there are rendering issues with\nthe software renderer. When unchecked, "
    "the software\nrenderer will be used.\n\nPlease quit and restart the application for "
    "changes to take effect.";

UIElement* Spacer()
{
    const float height = UIScale(1);
    return new UIElement(PRect(0, 0, 1, height), nullptr, 0, 1, 64000, height, height, 0, 0);
}

UIElement* FlexibleGap()
{
    return new UIElement(0u, 1.0f);
}

// A small "Info" button whose text opens in a bubble beside it.
UIButton* InfoButton(const char* text)
{
    auto* button =
        new UIButton("Info",
                     [text](UIButton* pressed)
                     {
                         auto* window = dynamic_cast<UIWindowBase*>(pressed->Window());
                         if (window == nullptr) return;
                         const PRect frame = pressed->GetFrame();
                         PString shown;
                         shown.SetTo(text);
                         window->ShowFeedbackBubble(PPoint(frame.right, (frame.top + frame.bottom) / 2), 0,
                                                    shown, 0, true, 0);
                     });
    button->SetupAsIconButton(kInfoIcon, kInfoIcon, true, "Info", 0, kInfoScale, kInfoColourToken,
                              kInfoColourToken);
    button->SetName("Info");
    return button;
}

UIElement* Centred(UIElement* element)
{
    auto* row = new UIElement(HORIZONTAL, nullptr, 0, 0);
    row->AddChild(FlexibleGap());
    row->AddChild(element);
    row->AddChild(FlexibleGap());
    return row;
}

UIElement* Row(UIElement* first, UIElement* second = nullptr)
{
    auto* row = new UIElement(HORIZONTAL, nullptr, 0, 0);
    row->SetSpacing(UIScale(0.5));
    row->AddChild(first);
    if (second != nullptr) row->AddChild(second);
    row->AddChild(FlexibleGap());
    return row;
}

// A check box that flips its start-up flag; the box starts as the flag is.
UICheckBox* FlagBox(const char* label, uint8_t flag)
{
    auto* box = new UICheckBox(label, static_cast<const PMessage*>(nullptr), nullptr, false);
    box->SetState((startup_flag::Get() & flag) != 0 ? 1 : 0);
    box->SetClickHandler([flag](UIButton*) { startup_flag::Set(startup_flag::Get() ^ flag); });
    return box;
}
} // namespace

UIElement* BuildContent(SettingsStore& settings, std::function<void()> saveSettings,
                        std::function<void()> onContinue, float uiScale)
{
    auto* root = new UIBackground(kBackgroundColour, 0);
    root->SetGroupKind(VERTICAL);
    const float margin = UIScale(2);
    root->SetMargins(margin, margin, margin, margin);

    // The header: title, version, a gap.
    auto* header = new UIElement(VERTICAL, "header", 0, 0);
    header->SetSpacing(0);
    PFont* titleFont = PFontManager::Get()->GetFont(kTitleFontFamily, 0, UIScale(kTitleSize), 0);
    auto* title = new UIString("Velquor 6", titleFont, UIString::kTextColor, false);
    if (titleFont != nullptr) titleFont->Release();
    header->AddChild(Centred(title));
    PString versionText = "v";
    versionText += kEditorVersionText;
    auto* version = new UIString(versionText.String(), nullptr, 0, false);
    version->effectColor = kVersionColour;
    version->SetColorOnly(kVersionColour);
    header->AddChild(Centred(version));
    header->AddChild(Spacer());
    root->AddChild(header);

    root->AddChild(
        Row(new UIString("Caps Lock is on, let's begin troubleshooting!", false), InfoButton(kIntro)));
    root->AddChild(Spacer());
    root->AddChild(
        Row(FlagBox("Skip loading the most recently edited composition", startup_flag::kSkipLastComposition),
            InfoButton(kSkipCompositionInfo)));
    root->AddChild(
        Row(FlagBox("Skip audio initialization", startup_flag::kAudioDisabled), InfoButton(kSkipAudioInfo)));
    root->AddChild(Row(FlagBox("Reset window position and size", startup_flag::kIgnoreSavedFrame)));
    root->AddChild(Row(FlagBox("Reset UI color scheme", startup_flag::kResetTheme)));

    // The renderer: stored at once, since it applies at the next start.
    int8_t driver = 0;
    if (settings.FindInt8(kRenderDriverKey, &driver) == 0 && driver == kAlternativeRenderDriver)
        startup_flag::Add(startup_flag::kAlternativeRenderer);
    auto* renderer = new UICheckBox("Use OpenGL rendering\n(['warn'] restart required)",
                                    static_cast<const PMessage*>(nullptr), nullptr, false);
    renderer->SetState((startup_flag::Get() & startup_flag::kAlternativeRenderer) != 0 ? 1 : 0);
    renderer->SetClickHandler(
        [&settings, saveSettings](UIButton* box)
        {
            startup_flag::Set(startup_flag::Get() ^ startup_flag::kAlternativeRenderer);
            settings.SetInt8(kRenderDriverKey, box->GetState() != 0 ? kAlternativeRenderDriver : 0);
            if (saveSettings) saveSettings();
        });
    root->AddChild(Row(renderer, InfoButton(kRendererInfo)));
    root->AddChild(Spacer());

    auto* buttons = new UIElement(HORIZONTAL, nullptr, 0, 0);
    buttons->AddChild(FlexibleGap());
    auto* proceed = new UIButton("Continue",
                                 [onContinue](UIButton*)
                                 {
                                     if (onContinue) onContinue();
                                 });
    proceed->SetName("Continue");
    buttons->AddChild(proceed);
    root->AddChild(buttons);

    auto* border = new UIBorder(kFrameColour);
    border->lineWidth = std::max(1, static_cast<int32_t>(std::lround(2 * uiScale)));
    border->SetName(kWindowName);
    border->AddChild(root);
    return border;
}

void OpenTroubleShooterWindow(Platform* platform, PApplication& application)
{
    // Shared with the window's quit handler, which may run after this call has returned.
    auto done = std::make_shared<PSemaphore>();
    // The window is made at its content's size, centred on the screen, so that no resize of the native
    // window races its first paint.
    constexpr float kScale = 1.0f;
    PFontManager::Get()->SetUIScale(1);
    auto shown = std::make_shared<std::atomic<UIKitWindow*>>(nullptr);
    UIElement* content = BuildContent(
        application.Settings(), [&application] { application.SaveSettings(false); },
        [shown]
        {
            if (UIKitWindow* window = shown->load(std::memory_order_acquire))
                window->PostMessage(looper_code::kQuitRequest);
        },
        kScale);
    content->RecalculateLayout(0, 0);
    const PRect size = content->GetFrame();
    Platform* screenOf = platform != nullptr ? platform : Platform::Current();
    const PPoint screen =
        screenOf != nullptr ? screenOf->MaximumWindowSize() : PPoint(size.Width(), size.Height());
    const float width = std::ceil(size.Width() / kScale);
    const float height = std::ceil(size.Height() / kScale);
    const float left = std::max(0.0f, std::floor((screen.x - width) / 2));
    const float top = std::max(0.0f, std::floor((screen.y - height) / 2));
    // Its main-thread work goes through the platform: the application's own queue is not served yet.
    auto* window = new UIKitWindow(platform, PRect(left, top, left + width, top + height), kWindowName, "", 0,
                                   window_behaviour::kDeferShow, kScale);
    shown->store(window, std::memory_order_release);

    // "Continue" asks the window to quit; that and the window's own close both end the wait, so the start
    // goes on either way.
    window->SetQuitHandler([done](UIWindowBase*) { done->Release(); });
    window->SetRootElement(content, nullptr, true, false);
    window->Run();
    window->OpenWindow();
    done->Acquire();
}

} // namespace troubleshooter
