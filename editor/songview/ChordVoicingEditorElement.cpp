// The voicing lane's rows, range, zoom and painting; its clicks are in ChordVoicingEditorClicks.cpp.
#include "editor/songview/ChordVoicingEditorElement.h"

#include "editor/TESKEditor.h"
#include "editor/phraseeditor/BeatGrid.h"
#include "editor/songview/SongView.h"
#include "editor/songview/SongViewTheme.h"
#include "framework/PDrawSurface.h"
#include "framework/PFont.h"
#include "framework/PFontManager.h"
#include "framework/PFormattedText.h"
#include "theory/BasicChord.h"
#include "theory/PitchClass.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace
{
constexpr uint32_t kVoicingBlackKey = 0xFF111111;
constexpr uint32_t kVoicingBlackKeyHigh = 0xFF884444;
constexpr uint32_t kVoicingWhiteKey = 0xFFFFFFFF;
constexpr uint32_t kVoicingWhiteKeyHigh = 0xFFFFAAAA;
constexpr uint32_t kVoicingMiddleC = 0xFF51FF68;
constexpr uint32_t kVoicingBlackSeparator = 0xFF999999;
constexpr uint32_t kVoicingWhiteSeparator = 0xFFBBBBBB;
constexpr int kVoicingSmallestKeyFont = 3;
constexpr int kVoicingLargestKeyFont = 23;
// Pitch rows never run past this many, whatever a hostile height asks for.
constexpr int kVoicingRowLimit = 512;

bool IsVoicingBlackKey(int pitchClass)
{
    return pitchClass == 1 || pitchClass == 3 || pitchClass == 6 || pitchClass == 8 || pitchClass == 10;
}

void FillVoicingBox(PDrawSurface* surface, float left, float top, float right, float bottom, uint32_t colour)
{
    if (right <= left || bottom <= top) return;
    surface->FillRect(PRect{left, top, right, bottom}, pixel_mode::Copy, colour);
}

int VoicingEntryEnd(const voicing_chord_entry& entry)
{
    return entry.start + std::max(entry.length, 0);
}
} // namespace

ChordVoicingEditorElement::ChordVoicingEditorElement(uint64_t displayFlags)
    : UIElement(PRect{0, 0, 1, 1}, "phraseeditorelement",
                UI_REQUIRES_MOUSE_MOVED_EVENTS | UI_REQUIRES_MOUSE_DOWN_EVENTS | UI_WILL_DRAW, 1, 64000, 1,
                64000, 0, 0),
      fDisplayFlags(displayFlags)
{
}

ChordVoicingEditorElement::~ChordVoicingEditorElement()
{
    for (PFont* font : fKeyFonts)
        if (font != nullptr) font->Release();
}

void ChordVoicingEditorElement::ApplyNoteShadingChoice(int32_t choice)
{
    fDisplayFlags &= ~(kShadeBlackKeys | kShadeScale);
    switch (choice)
    {
    case 1:
        fDisplayFlags |= kShadeBlackKeys;
        fShadingMode = 0;
        break;
    case 2:
    case 3:
        fDisplayFlags |= kShadeScale;
        fShadingMode = choice - 1;
        break;
    default:
        fShadingMode = 0;
        break;
    }
}

void ChordVoicingEditorElement::SetTimeRange(int32_t start, int32_t end)
{
    fStart = start;
    fEnd = std::max(end, start);
}

void ChordVoicingEditorElement::SetZoom(float pixelsPerQuarter)
{
    if (!std::isfinite(pixelsPerQuarter)) return;
    fZoom = std::clamp(pixelsPerQuarter, 0.0001f, std::min(1024.0f, static_cast<float>(fMaxZoom)));
}

void ChordVoicingEditorElement::SetMaximumRowHeight(int32_t height)
{
    // The preference "noteheight2" keeps 16 to 64 pixels.
    fMaxRowHeight = std::clamp(height, 16, 64);
}

void ChordVoicingEditorElement::AddScaleEntry(int32_t start, int32_t length, const Scale* scale)
{
    auto entry = std::make_unique<voicing_scale_entry>();
    entry->start = start;
    entry->length = length;
    if (scale != nullptr)
        for (int16_t interval : scale->intervals)
            entry->inScale[static_cast<size_t>(PitchClassOf(scale->root + interval))] = 1;
    fScales.push_back(std::move(entry));
}

void ChordVoicingEditorElement::AddChordEntry(int32_t start, int32_t length, const BasicChord* chord,
                                              const Scale* scale, SongFragment* slot)
{
    auto entry = std::make_unique<voicing_chord_entry>();
    entry->slot = slot;
    entry->start = start;
    entry->length = length;
    if (chord != nullptr)
    {
        BasicChord copy(*chord);
        copy.SetVoicingPattern(copy.GetVoicingName());
        copy.CalculateNotes(scale);
        for (int i = 0; i < copy.notes.Count(); ++i)
        {
            const int pitchClass = PitchClassOf(copy.notes[i]);
            const auto code = static_cast<uint8_t>(std::min(2 * i + 1, 255));
            for (int pitch = pitchClass; pitch < 128; pitch += 12)
                entry->degree[static_cast<size_t>(pitch)] = code;
        }
        for (int i = 0; i < copy.voicedNotes.Count(); ++i)
        {
            const int pitch = copy.voicedNotes[i];
            if (pitch >= 0 && pitch < 128) entry->voiced[static_cast<size_t>(pitch)] = 1;
        }
    }
    fChords.push_back(std::move(entry));
}

void ChordVoicingEditorElement::ClearEntries()
{
    fChords.clear();
    fScales.clear();
}

void ChordVoicingEditorElement::ResetVerticalView()
{
    fManualScroll = -1;
    fFixedRowHeight = -1.0f;
    fPixelOffset = 0;
    UpdatePitchRange();
}

void ChordVoicingEditorElement::UpdatePitchRange()
{
    int low = 48, high = 72;
    if (!fChords.empty())
    {
        low = 127;
        high = 0;
        for (const auto& entry : fChords)
        {
            int entryLow = -1, entryHigh = -1;
            for (int pitch = 0; pitch < 128; ++pitch)
                if (entry->voiced[static_cast<size_t>(pitch)] != 0)
                {
                    if (entryLow < 0) entryLow = pitch;
                    entryHigh = pitch;
                }
            // A chord that voices nothing counts as middle C.
            if (entryLow < 0) entryLow = entryHigh = 60;
            low = std::min(low, entryLow);
            high = std::max(high, entryHigh);
        }
    }
    low -= fRowMargin;
    high += fRowMargin;
    fContentLow = static_cast<int16_t>(low);
    fContentHigh = static_cast<int16_t>(high);
    if (fManualScroll >= 0)
    {
        high = fManualScroll + (high - low);
        low = fManualScroll;
    }
    // A hostile minimum never makes the loop run long: the rows stay within what a lane can show.
    const int wanted = std::clamp<int>(fMinimumRows, 1, kVoicingRowLimit);
    while (high - low + 1 < wanted)
    {
        --low;
        ++high;
    }
    fLowestShown = static_cast<int16_t>(low);
    fHighestShown = static_cast<int16_t>(high);
    const int rows = high - low + 1;
    if (fFixedRowHeight > 0)
        fRowHeight = fFixedRowHeight;
    else if (fFixedHeight > 0)
        fRowHeight = (fFixedHeight - 2 * fBorder) / static_cast<float>(rows);
    fRangeKnown = true;
    if ((fDisplayFlags & kCentreRows) != 0) FitRows();
}

void ChordVoicingEditorElement::FitRows()
{
    float candidate = fRowHeight;
    if (candidate >= 1) candidate = std::floor(candidate);
    candidate = std::clamp(candidate, static_cast<float>(fMinRowHeight), static_cast<float>(fMaxRowHeight));
    fRowHeight = candidate;
    if (!(fFixedHeight > 0)) return;
    const int rows = fHighestShown - fLowestShown + 1;
    if (fManualScroll >= 0)
    {
        // A scrolled view keeps its lowest row where the user put it; the rows above fill the lane.
        const int fit = static_cast<int>(std::ceil((fFixedHeight - fPixelOffset) / fRowHeight));
        if (fit > rows)
            fHighestShown =
                static_cast<int16_t>(std::min(fLowestShown + fit - 1, fLowestShown + kVoicingRowLimit));
        return;
    }
    const float spare = std::floor((fFixedHeight - static_cast<float>(rows) * fRowHeight) / 2);
    if (spare >= fRowHeight)
    {
        const int grow = static_cast<int>(spare / fRowHeight);
        fLowestShown = static_cast<int16_t>(fLowestShown - grow);
        fHighestShown = static_cast<int16_t>(fHighestShown + grow);
        fPixelOffset = spare - static_cast<float>(grow) * fRowHeight;
    }
    else
        fPixelOffset = std::max(spare, 0.0f);
}

float ChordVoicingEditorElement::AxisLeft() const
{
    return GetFrame().left + ((fDisplayFlags & kLeftMargin) != 0 ? kMarginPixels : 0);
}

float ChordVoicingEditorElement::RowsBottom() const
{
    return GetFrame().bottom - fBorder - fPixelOffset;
}

int32_t ChordVoicingEditorElement::XToTick(float x) const
{
    const float axis = AxisLeft();
    if (x < axis) return fStart;
    const double offset = (static_cast<double>(x) - axis - fBorder) * 256.0 / fZoom;
    const double tick = fStart + std::floor(std::max(offset, 0.0));
    return static_cast<int32_t>(std::min<double>(tick, std::max(fEnd - 1, fStart)));
}

float ChordVoicingEditorElement::TickToX(int32_t tick) const
{
    return AxisLeft() + fBorder +
           static_cast<float>(std::floor((static_cast<double>(tick) - fStart) * fZoom / 256.0 + 0.5));
}

int ChordVoicingEditorElement::PitchAt(float y) const
{
    const PRect frame = GetFrame();
    if (!(fRowHeight > 0) || y < frame.top + fBorder || y >= frame.bottom - fBorder) return kNoRow;
    return fLowestShown + static_cast<int>(std::floor((RowsBottom() - y) / fRowHeight));
}

float ChordVoicingEditorElement::RowBottomOf(int pitch) const
{
    return RowsBottom() - static_cast<float>(pitch - fLowestShown) * fRowHeight;
}

const voicing_chord_entry* ChordVoicingEditorElement::EntryAt(int32_t tick) const
{
    for (const auto& entry : fChords)
        if (tick >= entry->start && tick < VoicingEntryEnd(*entry)) return entry.get();
    return nullptr;
}

void ChordVoicingEditorElement::SetBoundaryLine(int32_t tick)
{
    const int32_t old = fBoundaryTick;
    fBoundaryTick = tick;
    if (Window() == nullptr || old == tick) return;
    // Both places a line was or is shown (a tick below 1 has none to repaint).
    if (old >= 1 || tick >= 1) Invalidate();
}

void ChordVoicingEditorElement::ZoomRows(int steps)
{
    const float old = fFixedRowHeight > 0 ? fFixedRowHeight : fRowHeight;
    float next = std::max(old + static_cast<float>(steps), 1.0f);
    next = std::clamp(next, static_cast<float>(fMinRowHeight), static_cast<float>(fMaxRowHeight));
    fFixedRowHeight = next;
    const float h = GetFrame().Height();
    // The middle row stays where it was.
    const auto shift = static_cast<int>(-std::trunc((h / next - h / old) * 0.5f * next));
    ScrollByPixels(shift);
}

void ChordVoicingEditorElement::ScrollByPixels(int pixels)
{
    const float row = std::max(fFixedRowHeight > 0 ? fFixedRowHeight : fRowHeight, 1.0f);
    const bool pinned = fManualScroll == 0 || fManualScroll >= kMaxScrollPitch;
    const int base = fManualScroll >= 0 ? fManualScroll : fLowestShown;
    // Rows move up by the pixels: each whole row lets one lower pitch in at the bottom.
    const float total = fPixelOffset + static_cast<float>(pixels);
    const auto rows = static_cast<int>(std::floor(total / row));
    float remainder = total - static_cast<float>(rows) * row;
    if (pinned) remainder = 0;
    int next = base - rows;
    if (next <= 0)
    {
        if (next < 0) remainder = 0;
        next = 0;
    }
    if (next >= kMaxScrollPitch)
    {
        next = kMaxScrollPitch;
        remainder = 0;
    }
    fManualScroll = static_cast<int16_t>(next);
    fPixelOffset = remainder;
    fFixedRowHeight = row;
    UpdatePitchRange();
}

void ChordVoicingEditorElement::MouseWheel(PPoint /*point*/, float delta, int modifiers)
{
    TESKEditor* editor = fOwner != nullptr ? fOwner->editor : nullptr;
    if (editor != nullptr && editor->Preferences().invert_piano_roll_scrolling_direction != 0) delta = -delta;
    const uint32_t held = Modifiers(modifiers);
    if ((held & (SongView::kCtrlKey | SongView::kAltKey)) != 0)
        ZoomRows(delta >= 0 ? 1 : -1);
    else
    {
        const int lowest = fManualScroll >= 0 ? fManualScroll : fLowestShown;
        fManualScroll = static_cast<int16_t>(std::clamp(lowest + (delta >= 0 ? -2 : 2), 0, 96));
        fFixedRowHeight = fRowHeight;
        UpdatePitchRange();
    }
    if (Window() != nullptr) Invalidate();
}

void ChordVoicingEditorElement::CalculateLimits()
{
    const int rows = fHighestShown - fLowestShown + 1;
    const float height =
        fFixedHeight > 0 ? fFixedHeight : std::floor(static_cast<float>(std::max(rows, 0)) * fRowHeight);
    const float width = std::floor(static_cast<float>(std::max(128, fEnd - fStart)) * fZoom / 256.0f + 0.5f) +
                        ((fDisplayFlags & kLeftMargin) != 0 ? kMarginPixels : 0);
    SetLimits(1, 64000, 1, 64000);
    SetPreferredSize(std::clamp(width, 1.0f, 64000.0f), std::clamp(height, 1.0f, 64000.0f));
}

void ChordVoicingEditorElement::DrawNoteLabel(PDrawSurface* surface, int pitch, int degree, float left,
                                              float right, float top, uint32_t colour)
{
    char name[kNoteNameBufferSize];
    std::string text = GetNoteNameWithOctave(pitch, name, &fNamingScale, true);
    text += "  (";
    if (degree == 1)
        text += "Root)";
    else
    {
        char code[16];
        std::snprintf(code, sizeof code, "%d)", degree);
        text += code;
    }
    PFont* font = PFontManager::Get()->GetFont(nullptr, 0, std::floor(fRowHeight), 0);
    if (!fNoteLabel)
        fNoteLabel = std::make_unique<PFormattedText>(text.c_str(), font, 0xFF000000);
    else
    {
        fNoteLabel->SetFont(font);
        fNoteLabel->SetText(text.c_str());
    }
    if (font != nullptr) font->Release();
    const uint32_t r = (colour >> 16) & 0xFF, g = (colour >> 8) & 0xFF, b = colour & 0xFF;
    fNoteLabel->SetColour((76 * r + 152 * g + 28 * b) / 256 > 140 ? 0xFF000000 : 0xFFFFFFFF);
    const PRect saved = surface->Clip();
    const float barBottom = top + fRowHeight - 1;
    const PRect bar{std::max(saved.left, left + 1), std::max(saved.top, top + 1),
                    std::min(saved.right, right), std::min(saved.bottom, barBottom)};
    if (bar.right <= bar.left || bar.bottom <= bar.top) return;
    surface->SetClip(bar);
    const PPoint at{left + 3, top};
    fNoteLabel->Draw(surface, &at);
    surface->SetClip(saved);
}

void ChordVoicingEditorElement::Draw(PDrawSurface* surface)
{
    if (surface == nullptr) return;
    if (!fRangeKnown) UpdatePitchRange();
    const PRect frame = GetFrame();
    const float contentWidth =
        std::floor(static_cast<float>(std::max(128, fEnd - fStart)) * fZoom / 256.0f + 0.5f);
    const int rows = fHighestShown - fLowestShown + 1;
    const float contentHeight =
        fFixedHeight > 0 ? fFixedHeight - 2 * fBorder : static_cast<float>(rows) * fRowHeight;
    const float x0 = AxisLeft() + fBorder;
    const float top = frame.top + fBorder;
    const float bottom = top + contentHeight;

    FillVoicingBox(surface, frame.left, frame.top, x0 + contentWidth + fBorder, bottom + fBorder,
                   song_theme::Colour(song_theme::kWorkspace));

    const uint32_t shaded = song_theme::Colour(song_theme::kShadedKey);
    // Visits the rows from the one below the lowest shown pitch upward while they lie in the element.
    auto eachRow = [&](auto&& visit)
    {
        if (!(fRowHeight > 0)) return;
        const float base = RowsBottom();
        for (int k = 0; k < kVoicingRowLimit; ++k)
        {
            const int pitch = fLowestShown - 1 + k;
            if (pitch > 127) break;
            const float rowBottom = base - static_cast<float>(k - 1) * fRowHeight;
            const float rowTop = rowBottom - fRowHeight;
            if (rowBottom <= frame.top) break;
            if (rowTop >= frame.bottom) continue;
            visit(pitch, rowTop, rowBottom);
        }
    };

    if ((fDisplayFlags & kShadeBlackKeys) != 0 && fShadingMode == 0 && fRowHeight >= 4)
        eachRow(
            [&](int pitch, float rowTop, float rowBottom)
            {
                if (IsVoicingBlackKey(PitchClassOf(pitch)))
                    FillVoicingBox(surface, x0, rowTop, x0 + contentWidth, rowBottom, shaded);
            });
    if ((fDisplayFlags & kShadeScale) != 0 && (fShadingMode == 1 || fShadingMode == 2) && fRowHeight >= 3)
        for (const auto& entry : fScales)
        {
            const int64_t end = int64_t{entry->start} + std::max(entry->length, 0);
            if (end <= fStart) continue;
            if (entry->start >= fEnd) break;
            const float left = TickToX(std::max(entry->start, fStart)) + 1;
            const float right = TickToX(static_cast<int32_t>(std::min<int64_t>(end, fEnd)));
            eachRow(
                [&](int pitch, float rowTop, float rowBottom)
                {
                    const bool in = entry->inScale[static_cast<size_t>(PitchClassOf(pitch))] != 0;
                    if (in == (fShadingMode == 1))
                        FillVoicingBox(surface, left, rowTop + 1, right, rowBottom - 1, shaded);
                });
        }

    if ((fDisplayFlags & kGrid) != 0)
    {
        int32_t grid = fGridResolution;
        if (grid <= 0)
        {
            const TESKEditor* editor = fOwner != nullptr ? fOwner->editor : nullptr;
            const bool lane = fGridResolution < 0;
            if (editor != nullptr)
            {
                const EditorOptionValues& options = editor->Options();
                grid = lane ? (options.grid > 0 ? options.grid : options.snap)
                            : (options.phraseEditorGrid > 0 ? options.phraseEditorGrid
                                                            : options.phraseEditorSnap);
            }
            else
                grid = lane ? 256 : 64;
        }
        DrawGridLines(surface, PRect{x0, top, x0 + contentWidth, bottom}, fZoom, grid);
    }

    if (fBoundaryTick >= 0)
    {
        const float x = TickToX(fBoundaryTick);
        FillVoicingBox(surface, x, top, x + 1, bottom, kBoundaryColour);
    }

    const uint32_t active = song_theme::Colour(song_theme::kVoicingActiveNote);
    const uint32_t possible = song_theme::Colour(song_theme::kVoicingPossibleNote);
    int32_t from = fStart;
    for (const auto& entry : fChords)
    {
        if (VoicingEntryEnd(*entry) <= fStart) continue;
        if (from >= fEnd) break;
        const int32_t to = std::min(VoicingEntryEnd(*entry), fEnd);
        const float left = TickToX(from);
        const float right = TickToX(to);
        from = to;
        eachRow(
            [&](int pitch, float rowTop, float rowBottom)
            {
                if (pitch < 0) return;
                const auto at = static_cast<size_t>(pitch);
                const bool voiced = entry->voiced[at] != 0;
                if (!voiced && entry->degree[at] == 0) return;
                const uint32_t colour = voiced ? active : possible;
                FillVoicingBox(surface, left + 1, rowTop + 1, right, rowBottom - 1, colour);
                if (fRowHeight > 4 && entry->degree[at] != 0)
                    DrawNoteLabel(surface, pitch, entry->degree[at], left, right, rowTop, colour);
            });
    }
}

PFont* ChordVoicingEditorElement::KeyboardFont()
{
    const int size =
        std::clamp(static_cast<int>(fRowHeight), kVoicingSmallestKeyFont, kVoicingLargestKeyFont);
    PFont*& font = fKeyFonts[static_cast<size_t>(size)];
    if (font == nullptr) font = PFontManager::Get()->GetFont("systembold", 0, static_cast<float>(size), 0);
    return font;
}

void ChordVoicingEditorElement::DrawKeyboard(PDrawSurface* surface, float rightX, float top, float width)
{
    if (surface == nullptr || fRowHeight < 1) return;
    if (!fRangeKnown) UpdatePitchRange();
    const float keyWidth = std::min(6 * fRowHeight, width);
    const float right = rightX + fBorder;
    const float left = right - keyWidth;
    const TESKEditor* editor = fOwner != nullptr ? fOwner->editor : nullptr;
    const bool middleC = editor == nullptr || editor->Preferences().app_highlight_c_note != 0;
    const float base = RowsBottom();
    for (int k = 0; k < kVoicingRowLimit; ++k)
    {
        const int pitch = fLowestShown - 1 + k;
        const float rowBottom = std::floor(base - static_cast<float>(k - 1) * fRowHeight);
        const float rowTop = std::floor(base - static_cast<float>(k) * fRowHeight);
        if (rowBottom <= top) break;
        if (pitch < 0) continue;
        const bool black = IsVoicingBlackKey(PitchClassOf(pitch));
        uint32_t key = black ? (pitch >= 128 ? kVoicingBlackKeyHigh : kVoicingBlackKey)
                             : (pitch >= 128 ? kVoicingWhiteKeyHigh : kVoicingWhiteKey);
        if (pitch == 60 && middleC) key = kVoicingMiddleC;
        FillVoicingBox(surface, left, std::max(rowTop, top), right, rowBottom, key);
        if (fRowHeight <= 2) continue;
        FillVoicingBox(surface, left, rowBottom - 1, right, rowBottom,
                       black ? kVoicingBlackSeparator : kVoicingWhiteSeparator);
        if (!fShowAllNoteNames && PitchClassOf(pitch) != 0) continue;
        PFont* font = KeyboardFont();
        char name[kNoteNameBufferSize];
        const char* text = GetNoteNameWithOctave(pitch, name, &fNamingScale, true);
        if (!fKeyLabel)
            fKeyLabel = std::make_unique<PFormattedText>("C", font, 0xFF000000);
        else if (fKeyLabel->Font() != font)
            fKeyLabel->SetFont(font);
        fKeyLabel->SetText(text);
        fKeyLabel->SetColour(black ? 0xFFFFFFFF : 0xFF000000);
        int32_t textWidth = 0, textHeight = 0;
        fKeyLabel->GetSize(&textWidth, &textHeight);
        const PPoint at{right - static_cast<float>(textWidth) - 1,
                        rowTop + std::floor((fRowHeight - 1 - static_cast<float>(textHeight)) / 2 + 0.5f)};
        fKeyLabel->Draw(surface, &at);
    }
}
