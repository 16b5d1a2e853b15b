/*
 * Counts the references of a font, measures its metrics and turns style flags into markup tags.
 * The last Release hands the font back to its manager, or deletes it once the manager is gone.
 * Metrics come from the manager under its lock and stay in the font, so later calls just copy
 * them.
 */
#include "framework/PFont.h"

#include "framework/PFontManager.h"

PFont::PFont(PFontManager* manager, FT_FaceRec_* face, const char* name, int32_t flags, int32_t rotation,
             int32_t sizeOffset, float width, float size)
    : fManager(manager), fFace(face), fName(name), fFlags(flags), fRotation(rotation),
      fSizeOffset(sizeOffset), fWidth(width), fSize(size)
{
}

bool PFont::TryAddReference()
{
    // A failed exchange reloads n, so the loop ends as soon as another thread has brought the
    // count to zero.
    int32_t n = fRefs.load(std::memory_order_relaxed);
    while (n > 0)
        if (fRefs.compare_exchange_weak(n, n + 1, std::memory_order_acq_rel, std::memory_order_relaxed))
            return true;
    return false;
}

void PFont::Release()
{
    if (fRefs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    // A font at zero is never handed out again (TryAddReference refuses it), so it can go right away.
    if (fManager != nullptr)
        fManager->ReleaseFont(this);
    else
        delete this;
}

void PFont::GetAscentDescentGap(int32_t* ascent, int32_t* descent, int32_t* lineGap)
{
    int32_t a = 0, d = 0, g = 0;
    if (fManager != nullptr)
    {
        PAutoLock lock(fManager->Lock());
        // fAscent doubles as the measured mark; a face that refuses the size yields 0, which also
        // counts as measured.
        if (fAscent < 0)
        {
            fManager->GetFontMetrics(this, &fAscent, &fDescent, &fLineGap);
            if (fLineGap < 2) fLineGap = 2;
        }
        a = fAscent;
        d = fDescent;
        g = fLineGap;
    }
    if (ascent) *ascent = a;
    if (descent) *descent = d;
    if (lineGap) *lineGap = g;
}

int32_t PFont::GetMetrics(int32_t* ascent, int32_t* descent, int32_t* lineGap)
{
    int32_t a, d, g;
    GetAscentDescentGap(&a, &d, &g);
    if (ascent) *ascent = a;
    if (descent) *descent = -d;
    if (lineGap) *lineGap = g;
    // d is still positive here: ascent 11, descent 3 and gap 2 return 16, while the output descent
    // is -3.
    return a + d + g;
}

namespace
{
struct StyleTag
{
    int32_t flag;
    const char* open;
    const char* close;
};
constexpr StyleTag kStyleTags[] = {
    {font_flags::Bold, "[b]", "[/b]"},      {font_flags::Italic, "[i]", "[/i]"},
    {font_flags::Medium, "[m]", "[/m]"},    {font_flags::Black, "[k]", "[/k]"},
    {font_flags::Light, "[l]", "[/l]"},     {font_flags::Condensed, "[n]", "[/n]"},
    {font_flags::Underline, "[u]", "[/u]"}, {font_flags::Thin, "[t]", "[/t]"},
};
} // namespace

void FontFlagsToMarkup(int32_t flags, PString* open, PString* close)
{
    if (open) *open = "";
    if (close) *close = "";
    for (const StyleTag& tag : kStyleTags)
    {
        if ((flags & tag.flag) == 0) continue;
        if (open) *open += tag.open;
        if (close) *close += tag.close;
    }
}
