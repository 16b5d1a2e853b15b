#pragma once

#include <cstdint>
#include <functional>

class PApplication;
class SettingsStore;
class Platform;
class UIElement;

// The troubleshooter: a small dialog that Caps Lock held at start opens before the main editor exists. Its
// check boxes switch off what usually makes a start fail (the last composition, the audio device, the saved
// window frame and colour scheme) by flipping the process's start-up flags, and choose the alternative
// renderer for the next start, the one choice that is stored at once.
namespace troubleshooter
{
inline constexpr const char* kWindowName = "Troubleshooter";
inline constexpr const char* kRenderDriverKey = "use_other_render_driver";
inline constexpr int8_t kAlternativeRenderDriver = 3;
inline constexpr uint32_t kFrameColour = 0xFFFF0000;
inline constexpr uint32_t kBackgroundColour = 0xFF222222;

// The dialog's content, framed: settings holds "use_other_render_driver", saveSettings writes them, and
// onContinue runs when "Continue" is pressed. The flags it flips are the start-up flags (startup_flag).
UIElement* BuildContent(SettingsStore& settings, std::function<void()> saveSettings,
                        std::function<void()> onContinue, float uiScale);

// Opens the dialog on the platform (null: the current one) and returns once the user pressed "Continue" or
// closed it. The application's settings are the ones the renderer box reads and saves.
void OpenTroubleShooterWindow(Platform* platform, PApplication& application);
} // namespace troubleshooter
