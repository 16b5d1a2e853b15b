#include "editor/chords/UIGuitarChordView.h"

#include "framework/PDrawSurface.h"
#include "framework/PFont.h"
#include "framework/PFontManager.h"
#include "model/song/SongFragment.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UIElementFlags.h"

namespace
{
// The theme's text colour for fret marks without an override.
constexpr uint32_t kTextToken = 0xF10000;

// Two fingerings are the same when they use the same strings at the same frets.
bool SameFingering(const guitar_fingering& a, const guitar_fingering& b)
{
    if (a.Used() != b.Used()) return false;
    for (int i = 0; i < a.Used(); ++i)
        if (a.positions[i].string != b.positions[i].string || a.positions[i].fret != b.positions[i].fret)
            return false;
    return true;
}

PFont* ChordFont()
{
    PFontManager* fonts = PFontManager::Get();
    PFont* system = fonts->GetSystemFont();
    const float size = system != nullptr ? system->Size() : 12.0f;
    PFont* font = fonts->GetFont(fonts->GetChordFontName(), 0, size, 0);
    return font != nullptr ? font : system;
}
} // namespace

UIGuitarChordView::UIGuitarChordView(SongFragment* fragment, bool showSetupButtons, bool tintIcons)
    : UIElement(UI_WILL_DRAW, 1.0f), fShowSetupButtons(showSetupButtons), fTintIcons(tintIcons)
{
    PFont* font = ChordFont();
    fText = std::make_unique<PFormattedText>("", font, 0xFFFFFFFF);
    if (font != nullptr) font->Release();
    SetFragment(fragment);
}

UIGuitarChordView::~UIGuitarChordView() = default;

void UIGuitarChordView::SetFragment(SongFragment* fragment)
{
    fFragment = fragment;
    fHasChord = false;
    fFingering = guitar_fingering{};
    Synchronise();
}

void UIGuitarChordView::Synchronise()
{
    if (fFragment == nullptr)
    {
        fHasChord = false;
        fFingering = guitar_fingering{};
        fText->SetText(GetFingeringText(fFingering));
        return;
    }
    const BasicChord* source = fFragment->GetChord();
    const Scale* scale = fFragment->GetScale(0);
    if (source == nullptr)
    {
        fHasChord = false;
        fFingering = guitar_fingering{};
        fText->SetText(GetFingeringText(fFingering));
        return;
    }
    // The search runs on the copy: the song's chord is not written from the paint.
    if (!fHasChord || !BasicChord::IsSameChord(fChord, *source, scale) ||
        (source->fingering.count != 0 && !SameFingering(fFingering, source->fingering)))
    {
        fChord = *source;
        if (scale != nullptr) fScale = *scale;
        fHasChord = true;
        if (fChord.notes.IsEmpty()) fChord.CalculateNotes(scale);
        fFingering = fChord.GetGuitarFingering(false);
        fText->SetText(GetFingeringText(fFingering));
    }
}

PString UIGuitarChordView::FingeringText() const
{
    return GetFingeringText(fFingering);
}

void UIGuitarChordView::CalculateLimits()
{
    const auto width = static_cast<float>(fText->GetWidth());
    const auto height = static_cast<float>(fText->GetHeight());
    SetPreferredSize(width, height);
    ApplyLimitsAndRules();
}

void UIGuitarChordView::Draw(PDrawSurface* surface)
{
    Synchronise();
    const uint32_t colour =
        fColourOverride != 0 ? fColourOverride : UIColorManager::Get()->GetColor(kTextToken);
    fText->SetColour(colour);
    const PRect frame = GetFrame();
    const PPoint at{frame.left, frame.top};
    fText->Draw(surface, &at);
}
