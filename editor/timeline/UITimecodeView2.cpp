/*
 * Shows a song position as timecode text whose numbers can be stepped one by one or typed over as
 * a whole. SetTime stores the position and format, formats the text and has RebuildSegments cut it
 * into numbers and separators, which drawing, hit testing and hovering then share under
 * fSegmentLock. Wheel and drag find the segment under the mouse, turn its index into ticks with
 * StepTicks and go back through SetTime. The owner hears of user changes through onChange; SetTime
 * alone does not call it.
 */
#include "editor/timeline/UITimecodeView2.h"

#include "editor/TESKEditor.h"
#include "framework/PDrawSurface.h"
#include "framework/PFont.h"
#include "framework/PFontManager.h"
#include "model/song/Song.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UICursor.h"
#include "ui/toolkit/UIElementWindow.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr uint32_t kTimecodeFlags = 0x400005A;
constexpr uint32_t kHoverBackgroundToken = 0xA30000; // "SVG button hover color"
constexpr uint32_t kHoveredSegmentToken = 0xF10000;  // "Global selection active"
constexpr int32_t kEditingFlags = 0x603;

// The widest text of a format, which sizes the view so that it keeps its width while the position runs.
const char* SizingText(int format)
{
    switch (format)
    {
    case time_format::kBeatsHundredths:
        return "0000.00";
    case time_format::kBeatsTicks:
        return "0000.000";
    case time_format::kBarsBeatsHundredths:
        return "0000.00.00";
    case time_format::kBarsBeatsTicks:
        return "0000.00.000";
    case time_format::kMinutesSecondsHundredths:
        return "0000:00.00";
    case time_format::kMinutesSecondsThousandths:
        return "0000:00.000";
    case time_format::kHoursHundredths:
    case time_format::kSMPTE24:
    case time_format::kSMPTE25:
    case time_format::kSMPTE2997:
    case time_format::kSMPTE30:
        return "00:00:00.00";
    case time_format::kHoursThousandths:
        return "00:00:00.000";
    case time_format::kSamples:
        return "000000000";
    // The sixteenths formats have no case of their own and take this text, the longest here.
    default:
        return "0000.00.00.00";
    }
}

bool IsSeparator(char c)
{
    // These two characters decide where RebuildSegments cuts; anything else counts as part of a
    // number.
    return c == ':' || c == '.';
}

int Truncated(float value)
{
    return static_cast<int>(value);
}
} // namespace

UITimecodeView2::UITimecodeView2(int displaySize, bool menuEnabled, bool hoverBackground)
    : UIElement(PRect{0, 0, 100, 20}, "UITimecodeView", kTimecodeFlags, 1, 64000, 1, 64000, 0, 0),
      fMenuEnabled(menuEnabled), fHoverBackground(hoverBackground)
{
    // The order matters: SetDisplaySize measures with the block, and SetTime needs the widths it
    // measured. SetTime is forced so that text and segments are built even if position and format
    // equal the stored ones.
    fBlock = std::make_unique<PFormattedText>("", nullptr, ResolveColorToken(fColour));
    SetDisplaySize(displaySize);
    SetTime(0, fFormat, true, false);
}

UITimecodeView2::~UITimecodeView2()
{
    if (fFont != nullptr) fFont->Release();
}

SongPositionContext UITimecodeView2::Context() const
{
    SongPositionContext context = CurrentSongPositionContext();
    // The view's own song replaces the current one, while the rest of the context stays.
    // Formatting, parsing and stepping all ask here, so they work from the same song.
    if (fSong != nullptr) context.song = fSong;
    return context;
}

void UITimecodeView2::SetTime(int position, int format, bool force, bool redraw)
{
    // Force is for changes that this comparison cannot see, such as new character widths after a
    // change of display size.
    if (force || position != fPosition || format != fFormat)
    {
        // Positions before the start are shown and kept as 0.
        fPosition = std::max(position, 0);
        fFormat = format;
        FormatSongPosition(fText, fPosition, fFormat, Context());
        RebuildSegments();
    }
    if (redraw && Window() != nullptr) Invalidate();
}

void UITimecodeView2::RebuildSegments()
{
    std::lock_guard<std::mutex> lock(fSegmentLock);
    // The hovered index is carried over to the new segments, so the highlight does not flicker off
    // while the position runs under a resting mouse.
    int hovered = -1;
    for (size_t i = 0; i < fSegments.size(); ++i)
        if (fSegments[i].hovered)
        {
            hovered = static_cast<int>(i);
            break;
        }
    fSegments.clear();
    const char* p = fText;
    while (*p != 0)
    {
        // "0012.03.45" becomes five segments: 0012, dot, 03, dot, 45. Numbers thus sit at even
        // indices, which StepTicks relies on. A text starting with a separator would shift them.
        const char* end = p;
        while (*end != 0 && !IsSeparator(*end))
            ++end;
        if (end > p)
        {
            Segment number;
            // A number too long for the buffer is cut. The copy adds no terminator, so it needs
            // the text of a new Segment to start zeroed.
            const size_t length = std::min<size_t>(static_cast<size_t>(end - p), sizeof(number.text) - 1);
            std::memcpy(number.text, p, length);
            // Each character counts as wide as a "0", so a number keeps its width whatever its
            // digits are.
            number.width = static_cast<float>(length) * fDigitWidth;
            fSegments.push_back(number);
        }
        if (*end == 0) break;
        Segment separator;
        separator.separator = true;
        separator.text[0] = *end;
        separator.width = fSeparatorWidth;
        fSegments.push_back(separator);
        p = end;
        // A run of separators yields one segment, which shows the first of them.
        while (IsSeparator(*p))
            ++p;
    }
    // The new text may have fewer segments: an old index of 6 among five segments becomes 4.
    if (hovered >= 0 && !fSegments.empty())
        fSegments[std::min<size_t>(static_cast<size_t>(hovered), fSegments.size() - 1)].hovered = true;
}

std::vector<UITimecodeView2::Segment> UITimecodeView2::Segments() const
{
    // Callers get a copy, which they can read after the lock is gone.
    std::lock_guard<std::mutex> lock(fSegmentLock);
    return fSegments;
}

void UITimecodeView2::SetDisplaySize(int size)
{
    const bool hadFont = fFont != nullptr;
    if (fFont != nullptr) fFont->Release();
    // A display size of 16 gives 13.6, cut to 13, and so asks for a font size of -13.
    fFont = PFontManager::Get()->GetFont("system", 0, static_cast<float>(-Truncated(0.85f * size)), 0);
    fDisplaySize = size;
    fBlock->SetFont(fFont);
    fBlock->SetColour(ResolveColorToken(fColour));
    // The block serves as a ruler here. A dot is later given the width of the colon too.
    fBlock->SetText("0");
    fDigitWidth = static_cast<float>(fBlock->GetWidth());
    fBlock->SetText(":");
    fSeparatorWidth = static_cast<float>(fBlock->GetWidth());
    // Existing segments still carry widths of the old font, so they are rebuilt. On the first call
    // there are none yet, and the constructor calls SetTime itself.
    if (hadFont) SetTime(fPosition, fFormat, true, false);
}

void UITimecodeView2::SetColor(uint32_t colourToken)
{
    fColour = colourToken;
    fBlock->SetColour(ResolveColorToken(fColour));
    if (Window() != nullptr) Invalidate();
}

int UITimecodeView2::Margin() const
{
    // The division is between integers: size 20 gives 4 and is raised to 6, size 40 gives 8. The
    // result is always even, which the triangle in Draw counts on.
    return std::max(2 * (fDisplaySize / 10), 6);
}

void UITimecodeView2::CalculateLimits()
{
    fBlock->SetText(SizingText(fFormat));
    // Margin() + 4 is the same space that TextLeft keeps free at the right edge; the two must
    // change together.
    const float width = static_cast<float>(Margin() + fBlock->GetWidth() + 4);
    const float height = static_cast<float>(fDisplaySize);
    SetPreferredSize(width, height);
    SetLimits(width, width, height, height);
    ApplyLimitsAndRules();
}

float UITimecodeView2::TextLeft(const std::vector<Segment>& segments) const
{
    // The text is aligned to the right: a right edge of 200, a margin of 6 and segments of 100 in
    // total start at 90. This method takes no lock, because its callers already hold fSegmentLock
    // and a std::mutex must not be locked twice by one thread.
    float total = 0;
    for (const Segment& segment : segments)
        total += segment.width;
    return GetFrame().right - static_cast<float>(Margin() + 4) - total;
}

void UITimecodeView2::Draw(PDrawSurface* surface)
{
    const PRect frame = GetFrame();
    if (fHoverBackground && fHovered)
        surface->FillRect(frame, pixel_mode::Copy, ResolveColorToken(kHoverBackgroundToken));
    {
        std::lock_guard<std::mutex> lock(fSegmentLock);
        float x = TextLeft(fSegments);
        for (const Segment& segment : fSegments)
        {
            fBlock->SetText(segment.text);
            fBlock->SetColour(ResolveColorToken(segment.hovered ? kHoveredSegmentToken : fColour));
            const PPoint at{x, frame.top};
            fBlock->Draw(surface, &at);
            x += segment.width;
        }
    }
    if (fMenuEnabled && fHovered)
    {
        // A small triangle pointing down says that a right click opens the options.
        const int m = Margin();
        const uint32_t colour = ResolveColorToken(fColour);
        float left = frame.right - static_cast<float>(m) - 1;
        float y = std::floor((frame.top + frame.bottom) / 2) - static_cast<float>(m / 2);
        // Each row is two pixels narrower and starts one pixel further right. A margin of 6 draws
        // rows of 7, 5, 3 and 1 pixels, and the break comes after the last one is drawn.
        for (int width = m + 1;; width -= 2)
        {
            surface->FillRect(PRect{left, y, left + static_cast<float>(width), y + 1}, pixel_mode::Copy,
                              colour);
            if (width <= 2) break;
            left += 1;
            y += 1;
        }
    }
}

int UITimecodeView2::SegmentAt(PPoint point) const
{
    const PRect frame = GetFrame();
    // Only the height of the display size counts as text, even if the frame is taller.
    if (point.y < frame.top || point.y >= frame.top + static_cast<float>(fDisplaySize)) return -1;
    std::lock_guard<std::mutex> lock(fSegmentLock);
    float x = TextLeft(fSegments);
    for (size_t i = 0; i < fSegments.size(); ++i)
    {
        // Right edges are exclusive, so neighbouring segments never both match. Separators are
        // found as well; callers have to sort them out.
        if (point.x >= x && point.x < x + fSegments[i].width) return static_cast<int>(i);
        x += fSegments[i].width;
    }
    return -1;
}

int UITimecodeView2::StepTicks(int index) const
{
    const SongPositionContext context = Context();
    // The stored position includes the count-in, while the song's bars and tempo are looked up
    // without it.
    const int32_t relative = fPosition - (context.song != nullptr ? context.song->countIn : 0);
    TimeSignature signature = TimeSignature::FourFour();
    if (context.song != nullptr)
        context.song->GetBarAndBeatAt(relative, nullptr, nullptr, &signature, nullptr);
    const int h = signature.TicksPerBeat();
    // Without a song, 4/4 and 120 BPM apply. An invalid signature makes a bar one beat long.
    const int bar = (signature.IsValid() ? signature.numerator : 1) * h;
    const float t = context.song != nullptr ? context.song->GetTempoAt(relative) : 120.0f;
    // The factors turn a tempo into ticks: 4.266667 times the tempo is one second, which is 512
    // ticks at 120 BPM, and 256 times the tempo is one minute. Results are truncated.
    const auto times = [t](float factor) { return Truncated(t * factor); };
    const int hundredth = times(0.04266667f);
    // At 120 BPM a thousandth is 0.512 ticks and would be cut to 0, so that the number could not
    // be stepped.
    const int thousandth = std::max(times(0.004266667f), 1);
    switch (fFormat)
    {
    case time_format::kBeatsHundredths:
        // The added tick rounds up: for a beat of 256 ticks a hundredth is 2.56, and the step is
        // 3, so it covers at least one hundredth.
        return index == 0 ? h : index == 2 ? h / 100 + 1 : 0;
    case time_format::kBeatsTicks:
        return index == 0 ? h : index == 2 ? 1 : 0;
    case time_format::kBeatsSixteenths:
        return index == 0 ? h : index == 2 ? 64 : 0;
    case time_format::kBarsBeatsHundredths:
        return index == 0 ? bar : index == 2 ? h : index == 4 ? h / 100 + 1 : 0;
    case time_format::kBarsBeatsTicks:
        return index == 0 ? bar : index == 2 ? h : index == 4 ? 1 : 0;
    case time_format::kBarsBeatsSixteenths:
        return index == 0 ? bar : index == 2 ? h : index == 4 ? 64 : 0;
    case time_format::kBarsBeatsSixteenthsTicks:
        return index == 0 ? bar : index == 2 ? h : index == 4 ? 64 : index == 6 ? 1 : 0;
    case time_format::kMinutesSecondsHundredths:
        return index == 0 ? times(256) : index == 2 ? times(4.266667f) : index == 4 ? hundredth : 0;
    case time_format::kMinutesSecondsThousandths:
        return index == 0 ? times(256) : index == 2 ? times(4.266667f) : index == 4 ? thousandth : 0;
    case time_format::kHoursHundredths:
    case time_format::kHoursThousandths:
    case time_format::kSMPTE24:
    case time_format::kSMPTE25:
    case time_format::kSMPTE2997:
    case time_format::kSMPTE30:
    {
        if (index == 0) return times(15360);
        if (index == 2) return times(256);
        if (index == 4) return times(4.266667f);
        if (index != 6) return 0;
        switch (fFormat)
        {
        case time_format::kHoursHundredths:
            return hundredth;
        case time_format::kHoursThousandths:
            return thousandth;
        // Divided by the factor for a second, the frame steps last 42 ms here, 40 ms for 25 frames
        // and 34 ms for the other two rates. At 120 BPM that makes 21, 20 and 17 ticks.
        case time_format::kSMPTE24:
            return times(0.1792f);
        case time_format::kSMPTE25:
            return times(0.1706667f);
        default:
            return times(0.1450667f);
        }
    }
    case time_format::kSamples:
        // The single sample number moves by a whole beat, not by one sample.
        return index == 0 ? h : 0;
    default:
        // A step of 0 leaves the position where it is.
        return 0;
    }
}

void UITimecodeView2::StepNumber(int index, int steps)
{
    // The sum is made in 64 bits because a large step times many steps could overflow an int.
    // Stepping 512 ticks back from 100 ends at 0.
    const int64_t moved = int64_t{fPosition} + int64_t{StepTicks(index)} * steps;
    SetTime(static_cast<int>(std::clamp<int64_t>(moved, 0, INT32_MAX)), fFormat, true, false);
}

void UITimecodeView2::Changed()
{
    // The owner is called first, so a position it corrects in the callback is what gets painted.
    if (onChange) onChange(this);
    if (Window() != nullptr) Invalidate();
}

void UITimecodeView2::MouseWheel(PPoint point, float delta, int)
{
    if (!IsEnabled()) return;
    const int index = SegmentAt(point);
    if (index < 0 || Segments()[static_cast<size_t>(index)].separator) return;
    StepNumber(index, delta >= 0 ? 1 : -1);
    Changed();
}

void UITimecodeView2::MouseDown(PPoint point, int buttons, int clicks, int)
{
    if (!IsEnabled()) return;
    UIElementWindow* window = Window();
    if (buttons == 1 && clicks >= 2)
    {
        if (window != nullptr)
            window->StartEditing(
                GetFrame(), fText, "Timecode",
                [this](const PString& text, bool accepted)
                {
                    if (accepted)
                    {
                        // The text is read in the format that holds when typing ends, which is the
                        // one SetTime then keeps.
                        SetTime(ParseSongPosition(text.String(), fFormat, Context()), fFormat, true, false);
                        if (onChange) onChange(this);
                    }
                    if (Window() != nullptr) Invalidate();
                },
                nullptr, false, fFont, false, kEditingFlags);
        if (window != nullptr) Invalidate();
        return;
    }
    if (buttons == 1)
    {
        const int index = SegmentAt(point);
        if (index < 0 || Segments()[static_cast<size_t>(index)].separator || window == nullptr) return;
        UICursor::SetTo(CURSOR_SIZE_NS, window);
        int applied = 0;
        window->TrackMouse(
            [&](PPoint now)
            {
                // Upwards counts positive; one step for every 20 pixels.
                const int wanted = static_cast<int>(std::floor((point.y - now.y) * 0.05f));
                if (wanted == applied) return;
                // Only the difference to the steps already made is applied, so moving back takes
                // steps back. Their size is worked out anew each time, since tempo and signature
                // can differ at the new position.
                StepNumber(index, wanted - applied);
                applied = wanted;
                Changed();
            },
            false);
        UICursor::SetTo(CURSOR_ARROW, window);
        return;
    }
    if (!fMenuEnabled) return;
    auto* base = dynamic_cast<UIWindowBase*>(window);
    // The options are built only when there is a window that can open them as a layer.
    UIElement* options = base != nullptr ? PrepareTimecodePropertiesView() : nullptr;
    if (options != nullptr)
        base->OpenStandardModalLayer(GetFrame(), 0, options, "Timecode Options", ModalButtons{}, 0, nullptr);
}

void UITimecodeView2::MouseMoved(PPoint point, UITransitMode mode, PMessage* message)
{
    if (!IsEnabled()) return;
    bool changed = false;
    if (mode == UI_TRANSIT_EXITED)
    {
        {
            std::lock_guard<std::mutex> lock(fSegmentLock);
            for (Segment& segment : fSegments)
            {
                // The old state has to be noted before it is cleared, or the repaint below would
                // be missed.
                changed = changed || segment.hovered;
                segment.hovered = false;
            }
        }
        changed = changed || fHovered;
        fHovered = false;
        if (message == nullptr) UICursor::SetTo(CURSOR_ARROW, Window());
    }
    else
    {
        const PRect frame = GetFrame();
        const bool inside =
            point.x >= frame.left && point.x < frame.right && point.y >= frame.top && point.y < frame.bottom;
        // The whole frame drives the background and triangle, while the loop below marks a single
        // number. Either change asks for a repaint.
        changed = inside != fHovered;
        fHovered = inside;
        std::lock_guard<std::mutex> lock(fSegmentLock);
        float x = TextLeft(fSegments);
        for (Segment& segment : fSegments)
        {
            const bool over = !segment.separator && point.x >= x && point.x < x + segment.width &&
                              point.y >= frame.top && point.y < frame.top + static_cast<float>(fDisplaySize);
            changed = changed || over != segment.hovered;
            segment.hovered = over;
            x += segment.width;
        }
    }
    // The segment lock is released by now; Draw takes the same lock.
    if (changed && Window() != nullptr) Invalidate();
}

void UITimecodeView2::UpdateHelpText(PPoint)
{
    SetHelpText(
        PString(fMenuEnabled ? "Right-click to change format.\n" : "") +
        "Double-click to enter a new timecode.\nClick or use mouse wheel to increment/decrement numbers.");
}

UIElement* UITimecodeView2::PrepareTimecodePropertiesView()
{
    // Without a builder there is no view, and a right click then opens nothing.
    return optionsBuilder ? optionsBuilder() : nullptr;
}
