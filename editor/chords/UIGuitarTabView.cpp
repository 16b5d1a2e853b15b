/*
 * Draws a fretboard with a marker at each chord tone and turns mouse presses into changes of the
 * public fingering. The size (string distance and number of frets) is shared by all views of the
 * process, read from the editor's preferences on construction and stored again when the wheel or
 * the fret commands change it. The margins and fret width are derived from that size, so a change
 * goes through Relayout, which recomputes them before asking for a new layout. HitTest,
 * MarkerCentre and Draw each compute marker places with the same formulas, which have to stay in
 * step. The tuning is read from the global guitar setup at each use and is not kept here.
 */
#include "editor/chords/UIGuitarTabView.h"

#include "editor/TESKEditor.h"
#include "editor/chords/ChordPreview.h"
#include "editor/chords/UIChordSettings.h"
#include "framework/PDrawSurface.h"
#include "framework/PFont.h"
#include "framework/PFontManager.h"
#include "framework/PFormattedText.h"
#include "theory/BasicChord.h"
#include "theory/GuitarSetup.h"
#include "theory/PitchClass.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UIElementWindow.h"
#include "ui/toolkit/UIIcons.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr uint32_t kCircleIcon = 0x63697263; // 'circ'
constexpr uint32_t kUsedMarkerToken = 0x2B0000;
constexpr uint32_t kNameToken = 0xFF0000;
// Out of 255, so the hover disc lets the marker beneath show through.
constexpr uint8_t kHoverOpacity = 96;

uint32_t TabColour(uint32_t token)
{
    return UIColorManager::Get()->GetColor(token);
}

float BaseSize()
{
    return PFontManager::ScaleSize(1.0f);
}

// Falls back to the system font when the chord font can't be had at this size. Draw releases the
// returned font after handing it to a text block.
PFont* TabFont(float size)
{
    PFontManager* fonts = PFontManager::Get();
    PFont* font = fonts->GetFont(fonts->GetChordFontName(), 0, size, 0);
    return font != nullptr ? font : fonts->GetSystemFont();
}

// Returns a copy, so a caller works with one consistent tuning for the length of its call.
guitar_tuning TabTuning()
{
    return GetGlobalGuitarSetup().tuning;
}

// Takes the top left corner of the disc, not its centre. A diameter of 0 or less, or an icon
// without pixels, draws nothing.
void DrawDisc(PDrawSurface* surface, float left, float top, int diameter, uint32_t colour, uint8_t opacity)
{
    if (diameter <= 0) return;
    const PDrawSurface* icon = GetIconBitmap(kCircleIcon, colour, diameter, diameter);
    const PRect place(left, top, left + static_cast<float>(diameter), top + static_cast<float>(diameter));
    if (icon != nullptr && icon->HasPixels()) surface->DrawBitmapAlpha(icon, place, opacity);
}
} // namespace

// One instance for the process, made on first use. The constructor treats a zero field as not yet
// set.
UIGuitarTabView::shared_values& UIGuitarTabView::Shared()
{
    static shared_values values;
    return values;
}

// Returns the function by reference, so it can be replaced or emptied; MouseDown checks for an
// empty one before calling it.
std::function<void(int string, int fret)>& UIGuitarTabView::NotePreview()
{
    static std::function<void(int string, int fret)> preview = [](int string, int fret)
    {
        // A fingering of the one string, which the strum turns into that string's note.
        BasicChord single("C");
        single.fingering = guitar_fingering{};
        single.fingering.positions[0].string = static_cast<int8_t>(string);
        single.fingering.positions[0].fret = static_cast<int8_t>(fret);
        single.fingering.count = 1;
        // Ends a strum still sounding, so that quick clicks don't pile up.
        StopChordPreview(chord_preview_option::kGuitarStrum);
        PreviewChordsOrPhrase(chord_preview_option::kGuitarStrum, single, nullptr, nullptr);
    };
    return preview;
}

UIGuitarTabView::UIGuitarTabView()
    : UIElement(PRect(0, 0, 1, 1), "UIGuitarTabView",
                UI_REQUIRES_MOUSE_MOVED_EVENTS | UI_REQUIRES_MOUSE_DOWN_EVENTS | UI_WILL_DRAW, 1, 64000, 1,
                64000, 0, 0.5f)
{
    shared_values& shared = Shared();
    // A fret count of 0 means that no view has set up the shared values yet. The checks after this
    // block fill in single fields that are still 0 and leave the others alone.
    if (shared.fretCount == 0)
    {
        shared.fretCount = 21;
        shared.unit = 2 * BaseSize();
        shared.backgroundToken = 0xF00000;
        shared.stringToken = 0xF30000;
    }
    if (shared.unit == 0) shared.unit = 2 * BaseSize();
    if (shared.backgroundToken == 0) shared.backgroundToken = 0xF00000;
    if (shared.stringToken == 0) shared.stringToken = 0xF30000;
    // Has to come before UpdateGeometry, which derives the fret width and margins from the loaded
    // unit.
    LoadSharedSize();
    fNames = std::make_unique<PFormattedText>("", static_cast<PFont*>(nullptr), 0xFFFFFFFF);
    fMarks = std::make_unique<PFormattedText>("", static_cast<PFont*>(nullptr), 0xFFFFFFFF);
    UpdateGeometry();
}

UIGuitarTabView::~UIGuitarTabView() = default;

// The unit is the distance between two strings. A unit of 22 gives a fret width of floor(39.6) =
// 39, and the left margin is as wide as a fret to hold the open-string markers. Must run again
// after each change of the unit, as the results are cached.
void UIGuitarTabView::UpdateGeometry()
{
    const float unit = Shared().unit;
    fFretWidth = std::floor(unit * 1.8f);
    fLeftMargin = fFretWidth;
    fTopMargin = unit;
    fRightMargin = unit;
    fBottomMargin = unit;
}

int UIGuitarTabView::Strings() const
{
    return TabTuning().Strings();
}

// Minimum and maximum are equal, so the layout can't stretch the board. With a unit of 22, 21
// frets and 6 strings the width is 39 + 22 + 21 * 39 = 880 and the height 22 + 22 + 5 * 22 = 154.
void UIGuitarTabView::CalculateLimits()
{
    const float unit = Shared().unit;
    const float width = fLeftMargin + fRightMargin + static_cast<float>(Shared().fretCount) * fFretWidth;
    // Six strings have five gaps between them; the max keeps a tuning without strings from giving
    // a negative height.
    const float height = fTopMargin + fBottomMargin + static_cast<float>(std::max(Strings() - 1, 0)) * unit;
    SetPreferredSize(width, height);
    SetLimits(width, width, height, height);
    ApplyLimitsAndRules();
}

void UIGuitarTabView::Relayout()
{
    // The geometry comes first because CalculateLimits reads the fret width and margins.
    UpdateGeometry();
    if (fWindow != nullptr) fWindow->RequestLayout(this, 0, 0);
    Invalidate();
}

void UIGuitarTabView::LoadSharedSize()
{
    TESKEditor* editor = TESKEditor::Current();
    // Without a current editor the shared values stay as they are.
    if (editor == nullptr) return;
    const EditorPreferences& preferences = editor->Preferences();
    shared_values& shared = Shared();
    // A stored value the fretboard cannot draw (a hand-edited settings file) keeps the current one.
    const float base = BaseSize();
    const float unit = preferences.UIGuitarTabView_string_distance;
    // An infinite or NaN value is ignored, while a finite positive one is brought into the range
    // of one to three times the base size, the same range the wheel keeps.
    if (std::isfinite(unit) && unit > 0) shared.unit = std::clamp(unit, base, 3 * base);
    // Nothing stored yet: the editor's own first size at its font, not the size another editor of the
    // process (an earlier plug-in instance, at other font sizes) left the shared one at.
    if (unit == 0) shared.unit = 2 * base;
    const int16_t frets = preferences.UIGuitarTabView_to_fret;
    // A count out of range is ignored, not clamped.
    if (frets >= kFewestFrets && frets <= kMostFrets) shared.fretCount = frets;
}

void UIGuitarTabView::StoreSharedSize()
{
    TESKEditor* editor = TESKEditor::Current();
    if (editor == nullptr) return;
    EditorPreferences& preferences = editor->Preferences();
    preferences.UIGuitarTabView_string_distance = Shared().unit;
    preferences.UIGuitarTabView_to_fret = Shared().fretCount;
}

void UIGuitarTabView::ShowFewerFrets()
{
    // At the lowest count nothing changes, but the size is still stored and laid out again.
    if (Shared().fretCount > kFewestFrets) --Shared().fretCount;
    StoreSharedSize();
    Relayout();
}

void UIGuitarTabView::ShowMoreFrets()
{
    if (Shared().fretCount < kMostFrets) ++Shared().fretCount;
    StoreSharedSize();
    Relayout();
}

// With six strings, string 0 lies five units below the top line and string 5 on it.
float UIGuitarTabView::LineOf(int string) const
{
    // The lowest string is drawn at the bottom.
    return TopLine() + static_cast<float>(Strings() - 1 - string) * Shared().unit;
}

bool UIGuitarTabView::IsChordTone(int note) const
{
    // The second modulo brings negative notes into 0 to 11: -1 gives -1, then 11.
    const int pc = ((note % 12) + 12) % 12;
    for (int16_t chordPc : chordPitchClasses)
        if (chordPc == pc) return true;
    return false;
}

// Returns the index into fingering.positions, or -1 when the string has no entry. A muted string
// can have an entry with a negative fret, so callers test the fret as well.
int UIGuitarTabView::EntryOf(int string) const
{
    for (int i = 0; i < fingering.Used(); ++i)
        if (fingering.positions[i].string == string) return i;
    return -1;
}

// Returns 0 for a place that is no chord tone or not on the board, 1 for a chord tone that is not
// fingered, and 2 for the one the fingering uses.
int UIGuitarTabView::PositionState(int string, int fret) const
{
    const guitar_tuning tuning = TabTuning();
    // The string is checked before it is used as an index into the tuning's notes.
    if (string < 0 || string >= tuning.Strings() || chordPitchClasses.IsEmpty()) return 0;
    if (!IsChordTone(tuning.notes[string] + fret)) return 0;
    const int entry = EntryOf(string);
    return entry >= 0 && fingering.positions[entry].fret == fret ? 2 : 1;
}

// With a fret width of 36, the centre for fret 3 is 108 - 18 = 90 to the right of the nut. For an
// open string the formula gives the disc's left edge, so the radius is added.
PPoint UIGuitarTabView::MarkerCentre(int string, int fret) const
{
    // Clearing the lowest bit makes the diameter even and the radius whole: a unit of 21 gives
    // diameter 20 and radius 10.
    const float r = static_cast<float>(static_cast<int>(Shared().unit) & ~1) / 2;
    const float x = fret == 0 ? std::floor(NutX() - 0.7f * fFretWidth) + r
                              : std::floor(NutX() + static_cast<float>(fret) * fFretWidth - fFretWidth / 2);
    return PPoint(x, LineOf(string));
}

// Finds the marker under a point. The string and fret are written only when the result is true.
bool UIGuitarTabView::HitTest(PPoint point, int* string, int* fret) const
{
    const int strings = Strings();
    if (strings <= 0) return false;
    const float unit = Shared().unit;
    const int diameter = static_cast<int>(unit) & ~1;
    const float r = static_cast<float>(diameter) / 2;
    const float top = TopLine();
    const float bottom = LineOf(0);
    if (point.y < top - r || point.y > bottom + r) return false;
    // Each string owns half a unit above and below its line. With a unit of 20 and the lowest
    // string at y = 120, y = 105 gives (130 - 105) / 20 = 1.25, so string 1.
    const int s = static_cast<int>((bottom + unit / 2 - point.y) / unit);
    if (s < 0 || s >= strings) return false;
    const float line = LineOf(s);
    const float nut = NutX();
    if (point.x >= nut)
    {
        if (point.x > nut + static_cast<float>(Shared().fretCount) * fFretWidth) return false;
        if (point.y < top - unit / 2 || point.y > bottom + unit / 2) return false;
        // Fret 1 starts at the nut, hence the + 1: 80 past the nut at a fret width of 36 gives 2 +
        // 1 = 3.
        const int f = static_cast<int>((point.x - nut) / fFretWidth) + 1;
        const float cx = std::floor(nut + static_cast<float>(f) * fFretWidth - fFretWidth / 2);
        // Being inside the fret's cell is not enough; the point must lie on the round marker.
        if (std::hypot(point.x - cx, point.y - line) > r) return false;
        *string = s;
        *fret = f;
        return true;
    }
    // This is the left edge of the open-string disc. A circle of a full diameter around it
    // contains the whole disc and also takes presses somewhat to its left.
    const float ox = std::floor(nut - 0.7f * fFretWidth);
    if (std::hypot(point.x - ox, point.y - line) > static_cast<float>(diameter)) return false;
    *string = s;
    *fret = 0;
    return true;
}

void UIGuitarTabView::SetString(int string, int fret)
{
    SetStringFret(fingering, static_cast<int8_t>(string), static_cast<int8_t>(fret));
}

// A press on a free chord tone fingers it and sounds it, and a press on the fingered one mutes the
// string. At the open position a chord tone switches between open and muted, while any other open
// note can only be muted. A fret of -1 stands for muted.
void UIGuitarTabView::MouseDown(PPoint point, int, int, int)
{
    int s = 0, f = 0;
    if (!HitTest(point, &s, &f)) return;
    const guitar_tuning tuning = TabTuning();
    const int open = tuning.notes[s];
    const int entry = EntryOf(s);
    if (f > 0)
    {
        const int state = PositionState(s, f);
        // A place without a marker changes nothing and calls nothing.
        if (state == 0) return;
        if (state == 1)
        {
            SetString(s, f);
            // The callback runs before the preview, so its owner has taken in the new fingering by
            // the time the note sounds.
            if (editCallback) editCallback(this);
            Invalidate();
            if (NotePreview()) NotePreview()(s, f);
            return;
        }
        SetString(s, -1);
    }
    else if (IsChordTone(open) && !chordPitchClasses.IsEmpty())
        SetString(s, entry >= 0 && fingering.positions[entry].fret == 0 ? -1 : 0);
    else
    {
        // The string is already muted, so there is no edit to report to the callback.
        if (entry >= 0 && fingering.positions[entry].fret < 0)
        {
            Invalidate();
            return;
        }
        SetString(s, -1);
    }
    if (editCallback) editCallback(this);
    Invalidate();
}

void UIGuitarTabView::MouseMoved(PPoint point, UITransitMode, PMessage*)
{
    int s = 0, f = 0;
    // Highlights the open positions and the chord tones on the frets. Other places on the board
    // react to no press and get no highlight.
    if (HitTest(point, &s, &f) && (f == 0 || IsChordTone(TabTuning().notes[s] + f)))
    {
        const PPoint centre = MarkerCentre(s, f);
        fHoverX = centre.x;
        fHoverY = centre.y;
        fHover = true;
        Invalidate();
        return;
    }
    // Repaints only when a highlight has to go, not on each move over empty board.
    if (fHover)
    {
        fHover = false;
        Invalidate();
    }
}

void UIGuitarTabView::MouseWheel(PPoint, float delta, int)
{
    const float base = BaseSize();
    // A fifth of the base size in whole pixels: a base of 12 gives steps of 2 within 12 to 36.
    const float step = std::round(0.2f * base);
    // A reference to the shared value, so it has to be clamped before it is stored and laid out.
    float& unit = Shared().unit;
    unit = delta > 0 ? unit + step : unit - step;
    unit = std::clamp(unit, base, 3 * base);
    StoreSharedSize();
    Relayout();
}

// Paints from back to front: background, nut, frets, strings, string names, markers and the hover
// disc. The tuning is fetched once for the loops below.
void UIGuitarTabView::Draw(PDrawSurface* surface)
{
    const shared_values& shared = Shared();
    const float unit = shared.unit;
    const guitar_tuning tuning = TabTuning();
    const int strings = tuning.Strings();
    const float nut = NutX();
    const float top = TopLine();
    const float bottom = top + static_cast<float>(std::max(strings - 1, 0)) * unit;
    const uint32_t stringColour = TabColour(shared.stringToken);
    surface->FillRect(fFrame, pixel_mode::Copy, TabColour(shared.backgroundToken));
    // The nut is a bar that ends at the nut line, with fret 1 beginning to its right.
    surface->FillRect(PRect(nut - std::floor(0.2f * unit), top, nut, bottom + 1), pixel_mode::Copy,
                      stringColour);
    for (int i = 0; i < shared.fretCount; ++i)
    {
        const float x0 = nut + static_cast<float>(i) * fFretWidth;
        // The index starts at 0 for fret 1, so the even-numbered frets get the lighter shade.
        if (i % 2 == 1)
            surface->FillRect(PRect(x0, top, x0 + fFretWidth - 1, bottom), pixel_mode::Blend, 0x20FFFFFF);
        surface->FillRect(PRect(x0 + fFretWidth - 1, top, x0 + fFretWidth, bottom), pixel_mode::Blend,
                          0x60FFFFFF);
    }
    const float boardEnd = nut + static_cast<float>(shared.fretCount) * fFretWidth;
    for (int k = 0; k < strings; ++k)
    {
        // Darkens the strings towards the top: of six strings the lowest has q = 0 and keeps its
        // colour, while the top one has q = 120, so a channel of 200 becomes 200 * 136 / 256 =
        // 106. The modulo keeps 256 - q positive for a large number of strings.
        const uint32_t q = static_cast<uint32_t>((strings - 1 - k) * 24) % 256;
        // The alpha is kept as it is; only the three colour channels are scaled.
        uint32_t colour = stringColour & 0xFF000000u;
        for (int shift = 0; shift <= 16; shift += 8)
            colour |= ((((stringColour >> shift) & 0xFF) * (256 - q)) >> 8) << shift;
        const float y = top + static_cast<float>(k) * unit;
        surface->FillRect(PRect(nut, y, boardEnd, y + 1), pixel_mode::Copy, colour);
    }

    // The text blocks are rebuilt only for a new unit; every label changes the cached block's text.
    if (fNamesUnit != unit)
    {
        PFont* font = TabFont(std::floor(0.8f * unit));
        fNames->SetFont(font);
        // Gives back the reference from TabFont once the text block has the font.
        if (font != nullptr) font->Release();
        fNamesUnit = unit;
    }
    if (fMarksUnit != unit)
    {
        PFont* font = TabFont(std::floor(0.6f * unit));
        fMarks->SetFont(font);
        if (font != nullptr) font->Release();
        fMarksUnit = unit;
    }
    // Changes the text and colour of a cached block and draws it at once, so one block serves many
    // labels. The position is floored to whole pixels.
    auto centred = [surface](PFormattedText* text, const PString& label, uint32_t colour, float x, float y)
    {
        text->SetText(label);
        text->SetColour(colour);
        int32_t w = 0, h = 0;
        text->GetSize(&w, &h);
        const PPoint at(std::floor(x - static_cast<float>(w) / 2), std::floor(y - static_cast<float>(h) / 2));
        text->Draw(surface, &at);
    };
    // Replaces the theme colour's alpha with about one half, which sets the names back behind the
    // markers.
    const uint32_t nameColour = (TabColour(kNameToken) & 0x00FFFFFFu) | 0x80000000u;
    for (int s = 0; s < strings; ++s)
        centred(fNames.get(), GetNoteName(tuning.notes[s], false, nullptr, true), nameColour,
                nut - std::floor(1.5f * unit), LineOf(s));

    const int diameter = static_cast<int>(unit) & ~1;
    const float r = static_cast<float>(diameter) / 2;
    const uint32_t usedColour = TabColour(kUsedMarkerToken);
    for (int s = 0; s < strings; ++s)
    {
        const float line = LineOf(s);
        const int entry = EntryOf(s);
        // Muted needs an entry with a negative fret; a string without an entry is not muted here.
        const bool muted = entry >= 0 && fingering.positions[entry].fret < 0;
        for (int f = 0; f <= shared.fretCount; ++f)
        {
            const int note = tuning.notes[s] + f;
            const bool tone = !chordPitchClasses.IsEmpty() && IsChordTone(note);
            // The left edge of the disc, which is MarkerCentre's x less the radius. The hover disc
            // covers its marker exactly only while the two agree.
            const float left =
                f == 0 ? std::floor(nut - 0.7f * fFretWidth)
                       : std::floor(nut + static_cast<float>(f) * fFretWidth - fFretWidth / 2) - r;
            // The open position is never skipped, as it shows an "X" when its note does not belong
            // to the chord.
            if (f > 0 && !tone) continue;
            PString label;
            uint32_t colour = shared.markerColour;
            // An "X" in the marker colour means the open note is no chord tone; in the used colour
            // it means the fingering mutes the string.
            if (f == 0 && (!tone || muted))
            {
                label = "X";
                if (muted) colour = usedColour;
            }
            else if (entry >= 0 && fingering.positions[entry].fret == f)
            {
                label = PString::Format("%d", f);
                colour = usedColour;
            }
            else
                label = GetNoteName(note, false, nullptr, true);
            DrawDisc(surface, left, line - r, diameter, colour, 255);
            centred(fMarks.get(), label, shared.labelColour, left + r, line);
        }
    }
    // Drawn last so that it lies over the markers. The stored hover point is a centre, so the
    // radius is taken off.
    if (fHover) DrawDisc(surface, fHoverX - r, fHoverY - r, diameter, shared.labelColour, kHoverOpacity);
}
