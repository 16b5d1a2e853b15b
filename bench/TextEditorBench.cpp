// One keystroke in the in-place text editor holding a long multi-line text (2,000 lines): the character is
// inserted, the changed line laid out again and the editor's visible part redrawn. A keystroke has to feel
// immediate; the goal is 2 ms.
#include "framework/PDrawSurface.h"
#include "framework/PFontManager.h"
#include "platform/kit/KeyCodes.h"
#include "platform/kit/KitTextEditor.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{
std::string TwoThousandLines()
{
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += "Bar " + std::to_string(i + 1) + ": Cmaj7 Am7 Dm7 G7, a phrase note under each chord\n";
    return text;
}

void BM_EditorKeystrokeInTwoThousandLines(benchmark::State& state)
{
    PFontManager::Get()->LoadEmbeddedFonts();
    KitTextEditor editor(nullptr);
    editor.SetMultiLine(true);
    editor.SetBounds(PRect(0, 0, 480, 320));
    const std::string text = TwoThousandLines();
    editor.SetText(text);
    editor.RequestFocus();
    // The caret in the middle of the text, so that the lines on both sides count.
    const int32_t middle = static_cast<int32_t>(text.size() / 2);
    editor.Select(middle, middle);
    PDrawSurface surface;
    surface.InitFromRect(PRect(0, 0, 480, 320));
    editor.Draw(&surface);
    bool insert = true;
    for (auto _ : state)
    {
        // Typing and taking back in turn keeps the text the same size however long the run.
        if (insert)
            editor.TextInput("x");
        else
            editor.KeyDown(key_code::kBackspace, 0);
        insert = !insert;
        editor.Draw(&surface);
        benchmark::DoNotOptimize(surface.Pixels());
    }
}
BENCHMARK(BM_EditorKeystrokeInTwoThousandLines)->Unit(benchmark::kMicrosecond);
} // namespace
