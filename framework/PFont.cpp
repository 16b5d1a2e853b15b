#include "framework/PFont.h"

#include "framework/PFontManager.h"

PFont::PFont(PFontManager* manager, FT_FaceRec_* face, const char* name, int32_t flags, int32_t rotation,
             int32_t sizeOffset, float width, float size)
    : manager_(manager), face_(face), name_(name), flags_(flags), rotation_(rotation), sizeOffset_(sizeOffset),
      width_(width), size_(size)
{
}

bool PFont::TryAddReference()
{
    int32_t n = refs_.load(std::memory_order_relaxed);
    while (n > 0)
        if (refs_.compare_exchange_weak(n, n + 1, std::memory_order_acq_rel, std::memory_order_relaxed))
            return true;
    return false;
}

void PFont::Release()
{
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    // A font at zero is never handed out again (TryAddReference refuses it), so it can go right away.
    if (manager_ != nullptr)
        manager_->ReleaseFont(this);
    else
        delete this;
}

void PFont::GetAscentDescentGap(int32_t* ascent, int32_t* descent, int32_t* lineGap)
{
    int32_t a = 0, d = 0, g = 0;
    if (manager_ != nullptr)
    {
        PAutoLock lock(manager_->Lock());
        if (ascent_ < 0)
        {
            manager_->GetFontMetrics(this, &ascent_, &descent_, &lineGap_);
            if (lineGap_ < 2) lineGap_ = 2;
        }
        a = ascent_;
        d = descent_;
        g = lineGap_;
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
    {FontFlags::Bold, "[b]", "[/b]"},      {FontFlags::Italic, "[i]", "[/i]"},
    {FontFlags::Medium, "[m]", "[/m]"},    {FontFlags::Black, "[k]", "[/k]"},
    {FontFlags::Light, "[l]", "[/l]"},     {FontFlags::Condensed, "[n]", "[/n]"},
    {FontFlags::Underline, "[u]", "[/u]"}, {FontFlags::Thin, "[t]", "[/t]"},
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
