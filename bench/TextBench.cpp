// A screen of text on a full-HD window: what a full redraw of a text-heavy panel (a help page, the settings
// window, a long list) costs in glyph blits and in laying out marked-up text. A redraw has to leave room
// inside a 60 Hz frame (16.7 ms).
#include "framework/PDrawSurface.h"
#include "framework/PFont.h"
#include "framework/PFontManager.h"
#include "framework/PFormattedText.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr float kWidth = 1920;
constexpr float kHeight = 1080;

// Lines of about 300 characters: a full 1920-pixel row at the 12-pixel interface size.
std::string PlainLine(int i)
{
    std::string line;
    const char* words[] = {"Chord",
                           "progression",
                           "Cmaj7",
                           "voicing",
                           "Dorian",
                           "tension",
                           "phrase",
                           "bar",
                           "inversion",
                           "rhythm",
                           "melody",
                           "\xE2\x99\xAD"
                           "9",
                           "\xE2\x99\xAF"
                           "11",
                           "groove"};
    for (int w = i; line.size() < 300; ++w)
    {
        line += words[w % std::size(words)];
        line += ' ';
    }
    return line;
}

std::string MarkedUpLine(int i)
{
    std::string line;
    for (int w = i; line.size() < 420; ++w)
        switch (w % 4)
        {
        case 0:
            line += "[b]Chord[/b] ";
            break;
        case 1:
            line += "[c:FF8000]Cmaj7[/c] ";
            break;
        case 2:
            line += "[i]voicing[/i] [d1]";
            break;
        default:
            line += "tension \xE2\x99\xAD"
                    "9 ";
            break;
        }
    return line;
}

struct Screen
{
    Screen()
    {
        manager = PFontManager::Get();
        manager->LoadEmbeddedFonts();
        manager->SetFontAlias("system", "Roboto");
        manager->SetFontAlias("chord", "Roboto");
        font = manager->GetSystemFont();
        surface.InitFromRect(PRect(0, 0, kWidth, kHeight));
    }
    ~Screen() { font->Release(); }

    int Lines() const { return static_cast<int>(kHeight) / static_cast<int>(manager->GetLineHeight()); }

    PFontManager* manager;
    PFont* font;
    PDrawSurface surface;
};

// Plain text: one block per row, glyphs already cached (the steady state of a redraw).
void BM_TextScreenPlain(benchmark::State& state)
{
    Screen screen;
    std::vector<std::unique_ptr<PFormattedText>> rows;
    for (int i = 0; i < screen.Lines(); ++i)
        rows.push_back(std::make_unique<PFormattedText>(PlainLine(i).c_str(), screen.font, 0xFFE0E0E0));
    const float row = screen.manager->GetLineHeight();
    int64_t glyphs = 0;
    for (auto _ : state)
    {
        screen.surface.FillRect(PRect(0, 0, kWidth, kHeight), pixel_mode::Copy, 0xFF202020);
        for (size_t i = 0; i < rows.size(); ++i)
        {
            const PPoint origin(0, static_cast<float>(i) * row);
            rows[i]->Draw(&screen.surface, &origin);
            glyphs += rows[i]->Text().Length();
        }
        benchmark::ClobberMemory();
    }
    state.counters["glyphs/s"] = benchmark::Counter(static_cast<double>(glyphs), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TextScreenPlain)->Unit(benchmark::kMillisecond);

// Marked-up text (bold, italic, colours, tab stops, symbols), laid out once and drawn per frame.
void BM_TextScreenMarkup(benchmark::State& state)
{
    Screen screen;
    std::vector<std::unique_ptr<PFormattedText>> rows;
    for (int i = 0; i < screen.Lines(); ++i)
        rows.push_back(std::make_unique<PFormattedText>(MarkedUpLine(i).c_str(), screen.font, 0xFFE0E0E0));
    const float row = screen.manager->GetLineHeight();
    for (auto _ : state)
    {
        screen.surface.FillRect(PRect(0, 0, kWidth, kHeight), pixel_mode::Copy, 0xFF202020);
        for (size_t i = 0; i < rows.size(); ++i)
        {
            const PPoint origin(0, static_cast<float>(i) * row);
            rows[i]->Draw(&screen.surface, &origin);
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TextScreenMarkup)->Unit(benchmark::kMillisecond);

// Laying out a screen of marked-up text from scratch (a text change or a font size change).
void BM_TextScreenLayout(benchmark::State& state)
{
    Screen screen;
    std::vector<std::string> lines;
    for (int i = 0; i < screen.Lines(); ++i)
        lines.push_back(MarkedUpLine(i));
    for (auto _ : state)
        for (const std::string& line : lines)
        {
            PFormattedText text(line.c_str(), screen.font, 0xFFE0E0E0);
            text.SetWrapWidth(static_cast<int16_t>(kWidth));
            benchmark::DoNotOptimize(text.GetHeight());
        }
}
BENCHMARK(BM_TextScreenLayout)->Unit(benchmark::kMillisecond);

// The first frame: every glyph rasterised by FreeType (a fresh size, e.g. after the user's size change).
void BM_TextScreenFirstDraw(benchmark::State& state)
{
    Screen screen;
    std::vector<std::string> lines;
    for (int i = 0; i < screen.Lines(); ++i)
        lines.push_back(PlainLine(i));
    float size = 13;
    for (auto _ : state)
    {
        PFont* font = screen.manager->GetFont("system", 0, size, 0);
        size += 0.25f; // a size the glyph cache has not seen
        PAutoLock lock(screen.manager->Lock());
        for (size_t i = 0; i < lines.size(); ++i)
            screen.manager->DrawText(lines[i].c_str(), static_cast<int32_t>(lines[i].size()), font,
                                     static_cast<int32_t>(kWidth), 20, 0xFFFFFFFF, &screen.surface, 0,
                                     static_cast<int32_t>(i) * 17);
        font->Release();
    }
}
BENCHMARK(BM_TextScreenFirstDraw)->Unit(benchmark::kMillisecond)->Iterations(20);

// A panel's labels measured for its layout, after the program has used the font at many sizes (each zoom
// step and scaled control size is an entry of the glyph cache): short texts, every one measured afresh.
void BM_TextMeasureLabelsAmongManySizes(benchmark::State& state)
{
    Screen screen;
    const char* labels[] = {"Verse",
                            "Chorus 2",
                            "Cmaj7",
                            "Am7(\xE2\x99\xAD"
                            "5)",
                            "120 BPM",
                            "4/4",
                            "D Dorian",
                            "Bridge",
                            "G7sus4",
                            "Line 12"};
    for (int step = 0; step < 48; ++step)
    {
        PFont* font = screen.manager->GetFont("system", 0, 8.0f + 0.5f * static_cast<float>(step), 0);
        for (const char* label : labels)
            screen.manager->MeasureText(label, static_cast<int32_t>(std::strlen(label)), font, nullptr,
                                        nullptr);
        font->Release();
    }
    int32_t width = 0;
    for (auto _ : state)
        for (const char* label : labels)
        {
            screen.manager->MeasureText(label, static_cast<int32_t>(std::strlen(label)), screen.font, &width,
                                        nullptr);
            benchmark::DoNotOptimize(width);
        }
}
BENCHMARK(BM_TextMeasureLabelsAmongManySizes)->Unit(benchmark::kMicrosecond);

} // namespace
