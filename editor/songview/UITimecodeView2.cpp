/*
 * Turns a tick position into text once, when the position is set, and paints that stored text on
 * each draw. The song is read only during that formatting, so a newly set song or a changed
 * signature shows after the next SetPosition.
 */
#include "editor/songview/UITimecodeView2.h"

#include "editor/songview/SongViewTheme.h"
#include "framework/PDrawSurface.h"
#include "framework/PFontManager.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"

UITimecodeView2::UITimecodeView2(const char* name, int32_t format)
    : UIElement(PRect{0, 0, 100, 20}, name, 0, 1, 64000, 1, 64000, 0, 0), fFormat(format)
{
    fBlock = std::make_unique<PFormattedText>("", nullptr, 0xFFFFFFFF);
    // Needs fBlock, so it comes after the block is made; the text then starts at tick 0.
    SetPosition(0, false);
}

UITimecodeView2::~UITimecodeView2() = default;

void UITimecodeView2::SetPosition(int32_t ticks, bool redraw)
{
    fTicks = ticks;
    if (fFormat == 0)
    {
        // Bars of the signature at the song's start; a song with changes gets exact bars from the panel.
        int32_t barTicks = 1024;
        if (fSong != nullptr && fSong->GetRootFragment() != nullptr)
            barTicks = fSong->GetRootFragment()->GetTimeSignature().TicksPerBar();
        const int32_t beatTicks = 256;
        // A negative position reads as 1.1.000, while fTicks keeps the value given.
        const int32_t t = ticks < 0 ? 0 : ticks;
        // With 1024 ticks per bar, tick 1300 is one bar plus 276, so one beat plus 20: "2.2.020".
        fText =
            PString::Format("%d.%d.%03d", t / barTicks + 1, (t % barTicks) / beatTicks + 1, t % beatTicks);
    }
    else
        fText = PString::Format("%d", ticks);
    fBlock->SetText(fText);
    if (redraw && Window() != nullptr) Invalidate();
}

void UITimecodeView2::CalculateLimits()
{
    const float width = PFontManager::ScaleSize(7.0f);
    const float height = PFontManager::ScaleSize(1.6f);
    SetPreferredSize(width, height);
    SetLimits(width, width, height, height);
    ApplyLimitsAndRules();
}

void UITimecodeView2::Draw(PDrawSurface* surface)
{
    const PRect frame = GetFrame();
    surface->FillRect(frame, pixel_mode::Copy, 0xFF000000);
    fBlock->SetColour(song_theme::Colour(song_theme::kTimelineText));
    const PPoint at{frame.left + 4, frame.top};
    fBlock->Draw(surface, &at);
}
