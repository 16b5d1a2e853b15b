/*
 * Keeps the current live chord's name on display at the top of the header column. The hook given
 * to the editor draws nothing itself: it marks the strip for redraw, and the draw method then
 * fetches the text from the editor again, so the string handed to the hook is ignored. The
 * formatted text is built on the first draw that has a name and reused afterwards.
 */
#include "editor/TESKEditor.h"
#include "editor/songview/SongView.h"
#include "editor/songview/SongViewTheme.h"
#include "framework/PDrawSurface.h"
#include "framework/PFont.h"
#include "framework/PFontManager.h"
#include "framework/PFormattedText.h"
#include "framework/PString.h"
#include "ui/toolkit/UIElementWindow.h"

#include <cmath>

namespace
{
// The strip the name stands in: as wide as the header column, from the view's top.
constexpr float kLiveChordStripHeight = 60;
} // namespace

void SongView::InstallLiveChordHook()
{
    if (editor == nullptr) return;
    // The editor names the chord on the window's thread, where the view draws.
    editor->Live().SetLiveChordShownHook(
        [this](const PString&)
        {
            UIElementWindow* window = Window();
            if (window == nullptr) return;
            const PRect frame = GetFrame();
            PRect strip{frame.left, frame.top, frame.left + static_cast<float>(header_width),
                        frame.top + kLiveChordStripHeight};
            window->Invalidate(strip, false);
        });
}

void SongView::DrawLiveChordName(PDrawSurface* surface, float left, float top, float right, float bottom)
{
    if (editor == nullptr || surface == nullptr) return;
    const PString& name = editor->Live().LiveChordText();
    if (name.IsEmpty()) return;
    if (!live_chord_text)
    {
        PFont* font = PFontManager::Get()->GetFont("system", 256, 0, 0);
        live_chord_text =
            std::make_unique<PFormattedText>("", font, song_theme::Colour(song_theme::kTrackTitle));
        if (font != nullptr) font->Release();
    }
    // The text is set again only when the name differs; the colour is refreshed on each draw, so a
    // theme change shows without a new chord.
    if (live_chord_text->Text() != name) live_chord_text->SetText(name);
    live_chord_text->SetColour(song_theme::Colour(song_theme::kTrackTitle));
    const float width = static_cast<float>(live_chord_text->GetWidth());
    const float height = static_cast<float>(live_chord_text->GetHeight());
    // Right-aligned with 8 units to spare and centred below a 1-unit offset, then floored to whole
    // units: in a strip 200 by 60, a name 50 by 20 lands at x 142 and y 20 (1 + 39 / 2 = 20.5).
    const PPoint at{std::floor(right - 8 - width), std::floor(top + 1 + (bottom - top - 1 - height) / 2)};
    const PRect entry = surface->Clip();
    surface->SetClip(entry & PRect{left, top, right, bottom});
    live_chord_text->Draw(surface, &at);
    surface->SetClip(entry);
}
