// Laying a formatted text out: the walk through its markup, the run fonts and sizes, and the lines.
#include "framework/FloorToInt.h"
#include "framework/LiveObjectRegistry.h"
#include "framework/PDrawSurface.h"
#include "framework/PFont.h"
#include "framework/PFontManager.h"
#include "framework/PFormattedText.h"
#include "framework/TextMarkup.h"
#include "framework/UIMarkupServices.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

namespace
{
bool IsLineBreak(char c)
{
    return c == '\n' || c == '\r';
}

// Bytes of the line break at text[i]: "\r\n" and "\n\r" are one break.
int32_t LineBreakLength(std::string_view text, size_t i)
{
    // The caller must already stand on a line break. Two different characters count as one break
    // and two equal ones as two, so "\r\n" returns 2, while "\n\n" returns 1 and leaves the second
    // for the next step.
    return i + 1 < text.size() && IsLineBreak(text[i + 1]) && text[i + 1] != text[i] ? 2 : 1;
}

// floor(value x 0.35) for the gap after a word, exact in integers.
// Sums of layout measures saturate: many wide runs on one line must not wrap around.
int32_t SaturatingSum(int64_t value)
{
    // The clamp only helps if the caller adds in 64 bits, which is why the call sites widen the
    // first operand with int64_t{...} before the sum.
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

int32_t SpaceWidth(int32_t ascent)
{
    // Integer division truncates towards zero, so a negative ascent is rounded on its magnitude to
    // reach the floor: 12 gives 420 / 100 = 4, and -3 gives -((105 + 99) / 100) = -2.
    return ascent >= 0 ? ascent * 35 / 100 : -((-ascent * 35 + 99) / 100);
}

// The markup state while walking the text: style nesting counts and the value stacks, whose bottom entries
// (the block's own colour, size and font) are never popped.
struct MarkupState
{
    std::array<int, 8> styleCounts{};
    uint8_t style = 0;
    std::vector<uint32_t> colours{0};
    std::vector<float> sizes{1.0f};
    // The views own no characters: the storage behind a tag's font name has to stay in place for
    // as long as the stack is read.
    std::vector<std::string_view> fontNames{std::string_view()};

    void Apply(const MarkupTag& tag)
    {
        // The lowest set bit picks the counter, so a style of 4 counts in slot 2. A style of 0
        // gives 32, beyond the array, so only the two style cases may use this index.
        const int bit = std::countr_zero(static_cast<unsigned>(tag.style));
        switch (tag.kind)
        {
        case MarkupTagKind::StyleOpen:
            ++styleCounts[bit];
            style |= tag.style;
            break;
        case MarkupTagKind::StyleClose:
            // The bit goes only with the last matching close: after two opens, the first close
            // leaves a count of 1 and the style stays on. A close without an open changes nothing.
            if (styleCounts[bit] > 0 && --styleCounts[bit] == 0) style &= static_cast<uint8_t>(~tag.style);
            break;
        case MarkupTagKind::ColourOpen:
            colours.push_back(tag.themeToken ? ResolveThemeColor(tag.colour) : tag.colour);
            break;
        case MarkupTagKind::ColourClose:
            // A surplus close is ignored here and for sizes and fonts, because addRun calls back()
            // on all three stacks and needs them non-empty.
            if (colours.size() > 1) colours.pop_back();
            break;
        case MarkupTagKind::SizeOpen:
            sizes.push_back(tag.sizeFactor);
            break;
        case MarkupTagKind::SizeClose:
            if (sizes.size() > 1) sizes.pop_back();
            break;
        case MarkupTagKind::FontOpen:
            fontNames.push_back(tag.fontName);
            break;
        case MarkupTagKind::FontClose:
            if (fontNames.size() > 1) fontNames.pop_back();
            break;
        default:
            break;
        }
    }
};

// An address tag names a live object of its kind, or it is no tag at all.
bool ResolvesToLiveObject(const MarkupTag& tag)
{
    // The address was read from the text, so the registry is asked before Layout turns it into a
    // pointer that MeasureRuns will use.
    if (tag.kind == MarkupTagKind::Bitmap)
        return LiveObjectRegistry::IsLive(LiveObjectKind::Bitmap, tag.address);
    if (tag.kind == MarkupTagKind::Element)
        return LiveObjectRegistry::IsLive(LiveObjectKind::Element, tag.address);
    return true;
}
} // namespace

void PFormattedText::Layout()
{
    CheckFontSize();
    if (fLaidOut) return;
    // The walk below only appends to fRuns, and its runs carry font references, so the earlier
    // runs have to be given up first.
    ReleaseRuns();

    const std::string_view text = fText.View();
    MarkupState state;
    size_t runStart = 0;
    bool newLinePending = false;

    // Stamps a new run with the markup state of this moment and uses up newLinePending, so only
    // the first run after a break starts a line. The returned reference holds only until the next
    // run is added, since fRuns may then move.
    auto addRun = [&](text_run::Kind kind, size_t start, size_t length, bool spaceAfter) -> text_run&
    {
        text_run& run = fRuns.emplace_back();
        run.kind = kind;
        run.start = static_cast<int32_t>(start);
        run.length = static_cast<int32_t>(length);
        run.colour = state.colours.back();
        run.sizeFactor = state.sizes.back();
        run.style = state.style;
        run.fontName.SetTo(state.fontNames.back().data(), static_cast<int>(state.fontNames.back().size()));
        run.startsLine = newLinePending;
        run.spaceAfter = spaceAfter;
        newLinePending = false;
        return run;
    };
    // Ends the text run from runStart at end; an empty one is kept only when asked to.
    auto endText = [&](size_t end, bool keepEmpty, bool spaceAfter)
    {
        // runStart is left alone, so the caller moves it on. When nothing is added, newLinePending
        // stays set for the next run that is.
        if (end > runStart || keepEmpty) addRun(text_run::Text, runStart, end - runStart, spaceAfter);
    };

    for (size_t i = 0; i < text.size();)
    {
        const char c = text[i];
        if (IsLineBreak(c))
        {
            // An empty run between two breaks keeps the empty line; a break at the very start makes none.
            endText(i, newLinePending, false);
            // For "a\r\n\nb" the first break takes two bytes, the second one adds an empty run,
            // and b starts a third line.
            i += LineBreakLength(text, i);
            runStart = i;
            newLinePending = true;
            continue;
        }
        if (c == '[' && fHasMarkup)
        {
            // A '[' that opens no valid tag, or names an object that is not live, falls through to
            // the ++i below and stays in the text as an ordinary character.
            const MarkupTag tag = ParseMarkupTag(text, i);
            if (tag.kind != MarkupTagKind::None && ResolvesToLiveObject(tag))
            {
                // The text before the tag must become a run before the tag is applied, or it would
                // take on the colour, size, style or font that starts only after it.
                endText(i, false, false);
                switch (tag.kind)
                {
                case MarkupTagKind::Icon:
                {
                    text_run& run = addRun(text_run::Icon, i, 0, false);
                    run.iconCode = tag.iconCode;
                    run.iconScale = tag.iconScale;
                    break;
                }
                case MarkupTagKind::Bitmap:
                    addRun(text_run::Bitmap, i, 0, false).bitmap =
                        reinterpret_cast<PDrawSurface*>(tag.address);
                    break;
                case MarkupTagKind::Element:
                {
                    text_run& run = addRun(text_run::Element, i, 0, false);
                    run.element = reinterpret_cast<UIElement*>(tag.address);
                    run.elementAlignment = tag.centred ? 0.5f : -1.0f;
                    break;
                }
                case MarkupTagKind::TabStop:
                    addRun(text_run::TabStop, i, 0, false).tabStop = tag.tabStop;
                    break;
                case MarkupTagKind::Tab:
                    addRun(text_run::Tab, i, 0, false).tabStop = tag.tabStop;
                    break;
                default:
                    // These tags add no run of their own; they change only what later calls of
                    // addRun copy.
                    state.Apply(tag);
                    break;
                }
                // Steps over the whole tag so that its characters land in no text run. The length
                // must be above 0, or the loop would stay on this '['.
                i += static_cast<size_t>(tag.length);
                runStart = i;
                continue;
            }
        }
        // Only wrapping turns spaces into word boundaries. Without a wrap width they stay inside
        // the run and are measured with its text.
        if (c == ' ' && fWrapWidth > 0)
        {
            // An empty run is kept here because it carries the gap: a space at the start or right
            // after an icon has no word to attach spaceAfter to.
            endText(i, true, true);
            // Several spaces in a row collapse into the single gap of the run just ended.
            while (i < text.size() && text[i] == ' ')
                ++i;
            runStart = i;
            continue;
        }
        ++i;
    }
    // A break at the very end adds no line: "a\n" gives one line and "a\n\n" two. An empty text
    // leaves no runs at all.
    endText(text.size(), false, false);

    if (PFontManager* manager = Manager())
    {
        // The order matters: measuring reads the fonts assigned here, and BreakLines needs the
        // measured widths. Without a manager the runs keep null fonts and zero sizes.
        AssignRunFonts(*manager);
        MeasureRuns(*manager);
    }
    BreakLines();
    fLaidOut = true;
}

void PFormattedText::AssignRunFonts(PFontManager& manager)
{
    // Runs that ask for the same factor, style and font name share one font.
    struct Request
    {
        float factor;
        uint8_t style;
        std::string_view name;
        PFont* font;
    };
    std::vector<Request> made;
    for (text_run& run : fRuns)
    {
        PFont* font = nullptr;
        if (fFont == nullptr)
            font = nullptr;
        else if (run.sizeFactor == 1 && run.style == 0 && run.fontName.IsEmpty())
            font = fFont;
        else
        {
            // The name views in the list point into the runs' own fontName members, which holds
            // because fRuns neither grows nor shrinks during this loop.
            for (const Request& r : made)
                if (r.factor == run.sizeFactor && r.style == run.style && r.name == run.fontName.View())
                    font = r.font;
            if (font == nullptr)
            {
                // With a block font of size 12, a factor of 1.5 asks for 18, while -20 asks for 20
                // whatever the block's size is.
                const float size = run.sizeFactor == 1  ? fFont->Size()
                                   : run.sizeFactor > 0 ? run.sizeFactor * fFont->Size()
                                                        : -run.sizeFactor;
                const char* name = run.fontName.IsEmpty() ? fFont->Name().String() : run.fontName.String();
                font = manager.GetFont(name, TextStyleToFontFlags(run.style), size, fFont->Rotation());
                if (font == nullptr)
                {
                    font = fFont;
                    // The fallback needs a reference of its own, because the closing loop releases
                    // every entry in the list, whether it came from the manager or is the block's
                    // font.
                    font->AddReference();
                }
                made.push_back(
                    {run.sizeFactor, run.style, run.fontName.View(), font}); // holds that reference
            }
        }
        // Each run takes its own reference on top of the list's. A font made for three runs thus
        // has four from here, and three once the list has let go.
        if (font != nullptr) font->AddReference();
        run.font = font;
    }
    for (const Request& r : made)
        r.font->Release();
}

void PFormattedText::MeasureRuns(PFontManager& manager)
{
    UIMarkupServices* services = GetUIMarkupServices();
    for (text_run& run : fRuns)
    {
        // Done for every kind, not just text: an icon takes its height from these values and an
        // element is aligned by them. With a null font they stay 0.
        if (run.font != nullptr) run.font->GetAscentDescentGap(&run.ascent, &run.descent, &run.lineGap);
        switch (run.kind)
        {
        case text_run::TabStop:
        case text_run::Tab:
            // A tab has no width of its own; BreakLines moves x instead.
            run.width = run.height = 0;
            break;
        case text_run::Icon:
            run.height = run.ascent + run.descent;
            // The scale comes from the markup ("['abcd':1e30]"): clamped before it becomes an integer.
            run.width = ClampedPixel(static_cast<float>(run.height) * run.iconScale);
            break;
        case text_run::Bitmap:
            run.width = run.bitmap->Width();
            run.height = run.bitmap->Height();
            break;
        case text_run::Element:
        {
            PRect frame;
            // An element without a valid frame keeps a size of 0 by 0 but stays in the list as a
            // run.
            if (services != nullptr && services->GetElementFrame(run.element, &frame) && frame.IsValid())
            {
                run.width = ClampedPixel(frame.Width());
                run.height = ClampedPixel(frame.Height());
            }
            break;
        }
        case text_run::Text:
            manager.MeasureText(fText.String() + run.start, run.length, run.font, &run.width, &run.height);
            break;
        }
    }
}

void PFormattedText::BreakLines()
{
    // The stops outlive the line they were set on, so a later line can align to them. They start
    // at 0, so a Tab to a stop not yet set leaves x where it is. A run's tabStop is used as a
    // plain index and must be 0 to 9.
    std::array<int32_t, 10> tabStops{};
    int32_t top = 0, lastGap = 0;
    fWidth = 0;
    size_t i = 0;
    while (i < fRuns.size())
    {
        const size_t first = i;
        int32_t x = 0;
        for (; i < fRuns.size(); ++i)
        {
            text_run& run = fRuns[i];
            // The first run of a line is accepted whatever its width, so each pass uses up at
            // least one run and the outer loop ends. Filling the width exactly still fits: with a
            // wrap width of 100 and x at 70, a run of 30 stays and one of 31 moves down.
            if (i != first && (run.startsLine || (fWrapWidth > 0 && x != 0 &&
                                                  int64_t{x} + run.width > static_cast<int32_t>(fWrapWidth))))
                break;
            run.x = x;
            if (run.kind == text_run::TabStop)
                tabStops[run.tabStop] = x;
            else if (run.kind == text_run::Tab)
                x = std::max(x, tabStops[run.tabStop]);
            else
                x = SaturatingSum(int64_t{x} + run.width + (run.spaceAfter ? SpaceWidth(run.ascent) : 0));
        }
        // x still holds the gap after the line's last word, so that gap counts towards the width.
        fWidth = std::max(fWidth, x);

        int32_t ascent = 0, descent = 0, gap = 0;
        // Line metrics need a second pass, because only now is it settled which runs share the
        // line. Tabs add nothing to them.
        for (size_t k = first; k < i; ++k)
        {
            const text_run& run = fRuns[k];
            switch (run.kind)
            {
            case text_run::Text:
            case text_run::Icon:
                ascent = std::max(ascent, run.ascent);
                descent = std::max(descent, run.descent);
                gap = std::max(gap, run.lineGap);
                break;
            case text_run::Bitmap:
                // A bitmap stands on the baseline, so its whole height counts as ascent.
                ascent = std::max(ascent, run.height);
                break;
            case text_run::Element:
                if (run.elementAlignment == 0.5f)
                {
                    // Spreads the extra height evenly around the text: ascent 12, descent 4 and a
                    // height of 30 give half = 7, so the line needs 19 above the baseline and 11
                    // below.
                    const int32_t half = (run.height - run.ascent - run.descent) >> 1;
                    ascent = std::max(ascent, run.ascent + half);
                    descent = std::max(descent, run.descent + half);
                }
                else
                {
                    // The element's bottom sits on the text's descent: a height of 30 with a
                    // descent of 4 needs 26 above the baseline.
                    ascent = std::max(ascent, run.height - run.descent);
                    descent = std::max(descent, run.descent);
                }
                break;
            default:
                break;
            }
        }
        for (size_t k = first; k < i; ++k)
        {
            fRuns[k].y = top;
            fRuns[k].lineAscent = ascent;
        }
        top = SaturatingSum(int64_t{top} + ascent + descent + gap);
        lastGap = gap;
    }
    // The gap separates lines, so the last one's is taken off: two lines of 12 + 4 + 2 give 36 - 2
    // = 34. Without runs both values are 0.
    fHeight = top - lastGap;
}

void PFormattedText::MeasurePlain()
{
    CheckFontSize();
    if (fMeasured) return;
    ReleaseRuns();
    int32_t ascent = 0, descent = 0, gap = 0;
    if (fFont) fFont->GetAscentDescentGap(&ascent, &descent, &gap);
    const int32_t lineHeight = ascent + descent + gap;

    // Lines between runs of line-break characters; breaks at the start or end make no empty line.
    const std::string_view text = fText.View();
    size_t i = 0;
    while (i < text.size() && IsLineBreak(text[i]))
        ++i;
    // The body runs at least once, so an empty text still gets one empty run and the height of one
    // line.
    do
    {
        const size_t start = i;
        while (i < text.size() && !IsLineBreak(text[i]))
            ++i;
        // run.font stays null in a plain run; the measuring below passes the block's font
        // directly.
        text_run& run = fRuns.emplace_back();
        run.start = static_cast<int32_t>(start);
        run.length = static_cast<int32_t>(i - start);
        run.y = static_cast<int32_t>(fRuns.size() - 1) * lineHeight;
        run.ascent = ascent;
        run.descent = descent;
        run.lineGap = gap;
        run.lineAscent = ascent;
        // Swallows every break in a row, so "a\n\nb" makes two lines here but three in Layout.
        while (i < text.size() && IsLineBreak(text[i]))
            ++i;
    } while (i < text.size());

    fWidth = 0;
    PFontManager* manager = Manager();
    for (text_run& run : fRuns)
    {
        if (manager)
            manager->MeasureText(fText.String() + run.start, run.length, fFont, &run.width, &run.height);
        fWidth = std::max(fWidth, run.width);
    }
    fHeight = static_cast<int32_t>(fRuns.size()) * lineHeight - gap;
    fMeasured = true;
}
