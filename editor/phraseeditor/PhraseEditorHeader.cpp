// The extras of a phrase's picture: the history arrows with the history index, the label of the phrase's own
// chord and scale, articulation names, the hatch of a drop target and the hit icons of compact display.
#include "editor/phraseeditor/PhraseEditorElement2.h"

#include "editor/TESKEditor.h"
#include "editor/phraseeditor/PhraseEditorTheme.h"
#include "framework/BuiltInImage.h"
#include "framework/PDrawSurface.h"
#include "framework/PFontManager.h"
#include "library/ArticulationDB.h"
#include "model/controller/PhraseController.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <span>

std::span<const uint8_t> GetEmbeddedHitIcon(int index);

using namespace editing_flags;

namespace
{

void FillPixels(PDrawSurface* surface, double left, double top, double right, double bottom, uint32_t colour,
                int32_t mode = pixel_mode::Copy)
{
    if (!(right > left) || !(bottom > top)) return;
    PRect rect{static_cast<float>(left), static_cast<float>(top), static_cast<float>(right),
               static_cast<float>(bottom)};
    surface->FillRect(rect, mode, colour);
}
} // namespace

const PDrawSurface* PhraseEditorElement2::HitIcon(int which)
{
    // Looked up once: the painter asks for them note by note.
    static const std::array<const PDrawSurface*, 4> icons = []
    {
        std::array<const PDrawSurface*, 4> surfaces{};
        for (int i = 0; i < 4; ++i)
        {
            const std::span<const uint8_t> bytes = GetEmbeddedHitIcon(i);
            const image picture{bytes.data(), bytes.size()};
            surfaces[size_t(i)] = GetImageSurface(&picture);
        }
        return surfaces;
    }();
    if (which < 0 || which >= 4) return nullptr;
    return icons[size_t(which)];
}

void PhraseEditorElement2::DrawDropHatch(PDrawSurface* surface, const PRect& area, uint32_t colour,
                                         int32_t mode)
{
    const bool wide = PFontManager::ScaleSize(1.0f) > 22;
    const int mask = wide ? 15 : 7;
    const int painted = wide ? 2 : 0;
    const PRect clip = surface->Clip();
    const int top = static_cast<int>(std::floor(std::max(area.top, clip.top)));
    const int bottom = static_cast<int>(std::ceil(std::min(area.bottom, clip.bottom)));
    const int left = static_cast<int>(std::floor(std::max(area.left, clip.left)));
    const int right = static_cast<int>(std::ceil(std::min(area.right, clip.right)));
    const int originX = static_cast<int>(std::floor(area.left));
    const int originY = static_cast<int>(std::floor(area.top));
    for (int y = top; y < bottom; ++y)
    {
        // The first painted column of this row, then every mask + 1 columns; a run of painted + 1 pixels.
        const int phase = ((left - originX) + (y - originY)) & mask;
        int x = left - phase;
        for (; x < right; x += mask + 1)
        {
            const int from = std::max(x, left);
            const int to = std::min(x + painted + 1, right);
            FillPixels(surface, from, y, to, y + 1, colour, mode);
        }
    }
}

void PhraseEditorElement2::DrawOverrideLabel(PDrawSurface* surface, PhraseInstance* instance,
                                             const PRect& box, float right)
{
    if (instance->use_own_chord == 0 && instance->use_own_scale == 0) return;
    std::string text;
    if (instance->use_own_chord != 0)
    {
        const Scale* spelling = instance->use_own_scale != 0 ? &instance->own_scale.Get() : nullptr;
        if (spelling == nullptr && instance->track != nullptr && instance->track->GetSong() != nullptr)
            if (SongFragment* fragment = instance->track->GetSong()->GetFragmentAt(instance->start, -1);
                fragment != nullptr)
                spelling = fragment->GetScale(0);
        // Naming a chord may write it (a negative root becomes 0): a copy keeps the drawing off the phrase.
        BasicChord chord = instance->own_chord;
        text = chord.GetDisplayNamePlain(15, spelling, true, false).String();
    }
    if (instance->use_own_chord != 0 && instance->use_own_scale != 0) text += " - ";
    if (instance->use_own_scale != 0) text += instance->own_scale.Get().GetName().String();

    PFormattedText& block = fPaint.Title();
    block.SetText(text.c_str());
    const uint32_t colour = block.Colour();
    int32_t ascent = 0, descent = 0, gap = 0;
    PFontManager::Get()->GetFontMetrics(block.Font(), &ascent, &descent, &gap);
    const double a = ascent;
    const double h = std::floor(a / 2);
    const PRect saved = surface->Clip();
    PRect narrowed = saved;
    narrowed.right = std::min(saved.right, right);
    surface->SetClip(narrowed);
    const double l = box.left;
    const double t = box.top;
    FillPixels(surface, l, t - a - h, l + 2, t - a, colour);
    FillPixels(surface, l, t - a - h, l + 8, t - a - h + 2, colour);
    const PPoint at{box.left + 10, static_cast<float>(t - 2 * a - 3)};
    block.Draw(surface, &at);
    const double end = l + 10 + block.GetWidth() + 2;
    if (right > end)
    {
        FillPixels(surface, right - 2, t - a - h, right, t - a, colour);
        FillPixels(surface, end, t - a - h, right, t - a - h + 2, colour);
    }
    surface->SetClip(saved);
}

std::string PhraseEditorElement2::ArticulationName(int32_t index, int32_t controllerSet,
                                                   int32_t articulationSet, int32_t hash)
{
    if (index == PhraseNoteEvent::kNoArticulation) return "";
    ArticulationDB* library = GetArticulationDB();
    const char* name =
        library != nullptr ? library->GetArticulationName(controllerSet, articulationSet, hash) : nullptr;
    return name != nullptr ? name : "";
}
