#include "framework/PFontManager.h"
#include "platform/kit/HeadlessPlatform.h"
#include "platform/kit/KeyCodes.h"
#include "platform/kit/KitEvent.h"
#include "ui/toolkit/UIElement.h"
#include "ui/window/UIKitWindow.h"

#include <benchmark/benchmark.h>

// Asking a question in the window: the modal layer built, laid out and drawn in its first frame, then
// answered by Return. Goal: the first frame of the layer within 16 ms (one frame at 60 Hz).

namespace
{

// Answers the open question by Return right after the frame that first showed it.
class AnsweringWindow : public UIKitWindow
{
public:
    AnsweringWindow(HeadlessPlatform* platform)
        : UIKitWindow(platform, PRect(0, 0, 1200, 800), "bench", "Question bench"), fPlatform(platform)
    {
    }
    void OnFrame() override
    {
        RunFrame();
        if (OpenQuestionLayers().empty()) return;
        kit_event key;
        key.type = KitEventType::KeyDown;
        key.window = GetNativeWindow();
        key.key = key_code::kReturn;
        fPlatform->Post(key);
    }

private:
    HeadlessPlatform* fPlatform;
};

// The main thread asks: the layer opens, its first frame lays it out and draws it, and the Return queued
// after that frame answers it in the question's own loop.
void BM_QuestionOpenFirstFrameAndAnswer(benchmark::State& state)
{
    PFontManager::Get()->LoadEmbeddedFonts();
    HeadlessPlatform platform;
    auto* window = new AnsweringWindow(&platform);
    window->SetRootElement(new UIElement(0, "root", 0, 0), nullptr, true, false);
    window->RunFrame();
    for (auto _ : state)
    {
        // The question's loop looks at once for a frame to run, without waiting for input first.
        platform.WakeNestedLoop();
        benchmark::DoNotOptimize(window->AskYesNoCancel(
            "Composition Changed", "The composition has not been saved.\nWould you like to save it?"));
    }
    window->Quit();
}
BENCHMARK(BM_QuestionOpenFirstFrameAndAnswer)->Unit(benchmark::kMillisecond);

} // namespace
