// The guitar tablature of a guitar track: the string lines, each note as a circle with its fret on the line
// of its string followed by a bar for its length; finding strings and notes under the pointer; the wheel's
// semitone steps that keep every note playable; and the presses of the tablature editing mode.
#include "editor/phraseeditor/NoteShapes.h"
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/phraseeditor/PhraseEditorLocks.h"
#include "editor/phraseeditor/PhraseEditorTheme.h"

#include "editor/TESKEditor.h"
#include "framework/FourCC.h"
#include "framework/PDrawSurface.h"
#include "framework/PFont.h"
#include "framework/PFontManager.h"
#include "framework/PFormattedText.h"
#include "model/controller/PhraseController.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteListRange.h"
#include "model/song/GuitarPositionWord.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "platform/kit/KeyCodes.h"
#include "theory/PitchClass.h"
#include "ui/toolkit/UIElementWindow.h"
#include "ui/toolkit/UIIcons.h"
#include "ui/toolkit/UIStyledRect.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <vector>

using namespace editing_flags;

namespace
{
// Where a tablature note is drawn: its left edge, its drawn length and its string's line; nothing for a
// deleted note or one without a string.
struct TabNoteSpot
{
    float x;
    // Whole pixels to the right of x. 128 ticks at 40 pixels per quarter give 20; a very short
    // note can round to 0, which is why the hit tests widen the box themselves.
    float length;
    float y;
};

std::optional<TabNoteSpot> TabNoteSpotOf(const PhraseEditorElement2& element, const PhraseInstance& instance,
                                         const PhraseNoteEvent& note)
{
    // The string and fret sit packed in one word on the note. The kNone test comes first, so the
    // string is read only from a word that holds a position.
    const uint32_t word = guitar_word::Get(note);
    if (note.IsDeleted() || word == guitar_word::kNone || guitar_word::String(word) < 0) return std::nullopt;
    return TabNoteSpot{element.XForTick(static_cast<int32_t>(int64_t{instance.start} + note.start)),
                       std::round(static_cast<float>(note.length) * element.pixelsPerQuarter / 256.0f),
                       element.StringLineY(guitar_word::String(word))};
}

constexpr uint32_t kTabAudioDefinition = 0x20000;
constexpr uint32_t kTabHiddenGenerator = 0x100000;
constexpr uint32_t kTabGreyedOutline = 0xFF808080;
constexpr uint32_t kTabGreyedPhrase = 0xFFBBBBBB;
constexpr uint32_t kTabHighlightText = 0xFFFFFFFF;
constexpr int32_t kTabDefaultFrets = 24;
constexpr int32_t kTabMovingPreviewBit = 0x100;

void FillTabBox(PDrawSurface* surface, double left, double top, double right, double bottom, uint32_t colour,
                int32_t mode = pixel_mode::Copy)
{
    // Written as negated comparisons so that an edge that is not a number is turned away together
    // with empty and reversed boxes.
    if (!(right > left) || !(bottom > top)) return;
    surface->FillRect(PRect{static_cast<float>(left), static_cast<float>(top), static_cast<float>(right),
                            static_cast<float>(bottom)},
                      mode, colour);
}

// Each colour channel scaled by numerator / denominator, alpha kept.
uint32_t ScaleTabChannels(uint32_t colour, uint32_t numerator, uint32_t denominator)
{
    // Starts from the alpha byte and adds the three lower bytes one by one. With 192 / 256 a
    // channel of 200 becomes 150. A ratio above one would wrap in the 0xFF mask, so the numerator
    // should not exceed the denominator.
    uint32_t out = colour & 0xFF000000;
    for (int shift = 0; shift < 24; shift += 8)
        out |= (((colour >> shift) & 0xFF) * numerator / denominator & 0xFF) << shift;
    return out;
}

int TabNoteShape()
{
    // The notched end stands in when there is no current editor to ask for the option.
    TESKEditor* editor = TESKEditor::Current();
    return editor != nullptr ? editor->Options().noteShape : note_shape::kNotchedEnd;
}

// A controller whose rest flag hides the phrase's notes behind a generator.
bool HiddenByGenerator(const PhraseInstance* instance)
{
    const PhraseController* generator = instance->definition.note_generator.get();
    // The source phrase is consulted only if the phrase has no generator of its own. A generator
    // of its own decides alone, even when its flag is clear and the source's is set.
    if (generator == nullptr && instance->source != nullptr)
        generator = instance->source->definition.note_generator.get();
    return generator != nullptr && (generator->flags & kTabHiddenGenerator) != 0;
}
} // namespace

int32_t PhraseEditorElement2::TablatureFretCount() const
{
    // The first track's fret range bounds what its strings can play.
    if (useOwnTuning == 0 && tracks.CountItems() != 0 && tracks.ItemAt(0) != nullptr &&
        tracks.ItemAt(0)->guitarSetup.toFret > 0)
        return tracks.ItemAt(0)->guitarSetup.toFret;
    // Used for an own tuning, when there is no first track, and when its toFret is zero or less.
    // GuitarTab_WheelTranspose takes the count as an exclusive bound, so 24 allows frets 0 to 23.
    return kTabDefaultFrets;
}

float PhraseEditorElement2::StringLineY(int string) const
{
    // String 0 lies on the bottom line and the last string on the top one. With six strings, a
    // spacing of 20 and tabTop 20, string 5 is at 20 and string 0 at 120 below the frame's top.
    // Needs the values that UpdateTabLaneMetrics stores.
    const int n = TablatureTuning().Strings();
    return static_cast<float>(fFrame.top + tabTop + static_cast<float>(n - 1 - string) * stringSpacing);
}

void PhraseEditorElement2::UpdateTabLaneMetrics()
{
    // Turns the frame height into stringSpacing and tabTop, on which drawing and hit testing both
    // rely. A height of 140 with six strings gives floor(140 / 7) = 20 and a top margin of
    // floor(40 * 0.5 + 0.5) = 20. Counting at least one string keeps the figures usable for an
    // empty tuning.
    const int n = std::max(1, TablatureTuning().Strings());
    const float height = fFrame.Height();
    stringSpacing = std::floor(height / static_cast<float>(n + 1));
    tabTop = std::floor((height - static_cast<float>(n - 1) * stringSpacing) * 0.5f + 0.5f);
    const std::vector<PFont*>& fonts = fPaint.LabelFonts(false);
    // The font list is indexed by size: a spacing of 20 picks entry 12. The lower bound of 3 must
    // not pass the upper one, so the list has to hold at least four entries.
    const int size =
        std::clamp(static_cast<int>(std::floor(0.6f * stringSpacing)), 3, static_cast<int>(fonts.size()) - 1);
    fPaint.SetStringLabelFont(fonts[static_cast<size_t>(size)]);
}

void PhraseEditorElement2::DrawStringNames(PDrawSurface* surface, float x, uint32_t colour)
{
    if (surface == nullptr) return;
    // The metrics come first because they also set the label font, which is measured a few lines
    // further on.
    UpdateTabLaneMetrics();
    if (fPaint.StringLabel() == nullptr) return;
    const guitar_tuning& tuning = TablatureTuning();
    const int n = tuning.Strings();
    fPaint.StringLabel()->SetColour(colour);
    const float fontSize = fPaint.StringLabel()->Font() != nullptr ? fPaint.StringLabel()->Font()->Size() : 0;
    for (int i = 0; i < n; ++i)
    {
        char name[kNoteNameBufferSize];
        GetNoteNameText(tuning.notes[i], name, nullptr, false);
        fPaint.StringLabel()->SetText(name);
        int32_t tw = 0, th = 0;
        fPaint.StringLabel()->GetSize(&tw, &th);
        // Centres the name half a font size to the left of x: with size 12 and a text 14 wide the
        // left edge is at x - 13. Vertically it is centred on the string's line, by the same
        // arithmetic as StringLineY.
        const PPoint at{x - std::trunc(std::fabs(fontSize * 0.5f)) - static_cast<float>(tw >> 1),
                        static_cast<float>(n - i - 1) * stringSpacing + tabTop + fFrame.top -
                            static_cast<float>(th / 2)};
        fPaint.StringLabel()->Draw(surface, &at);
    }
}

void PhraseEditorElement2::DrawTabLanes(PDrawSurface* surface)
{
    UpdateTabLaneMetrics();
    const int n = TablatureTuning().Strings();
    const double x0 = NoteAreaLeft();
    const uint32_t text = phrase_theme::Colour(phrase_theme::kNormalText);
    for (int i = 0; i < n; ++i)
    {
        // The lines darken upwards; the bottom one, the tuning's first string, has the full colour.
        const uint32_t amount = static_cast<uint32_t>(24 * (n - 1 - i)) % 256;
        const uint32_t colour = ScaleTabChannels(text, 256 - amount, 256);
        const double y = fFrame.top + tabTop + static_cast<double>(i) * stringSpacing;
        FillTabBox(surface, x0, y, x0 + contentWidth, y + 1, colour);
    }
    for (PhraseInstance* instance : ShownInstances())
    {
        if (instance == nullptr) continue;
        // Notes may begin before their phrase does. A negative first_note_start moves the left
        // bound back so that such notes are still drawn when the phrase itself starts beyond the
        // view.
        const int64_t from = int64_t{instance->start} + std::min(instance->first_note_start, 0);
        if (from >= lastVisibleTick ||
            firstVisibleTick >= int64_t{instance->start} + instance->GetLinkedLength())
            continue;
        // Tracks show no stacked tabs, so the level is reset here; FindTabPhraseAt reads the same
        // field to place the tab.
        if (tracks.CountItems() != 0) instance->stack_level = 0;
        DrawGuitarTabPhraseInstance(surface, instance);
    }
}

void PhraseEditorElement2::DrawGuitarTabPhraseInstance(PDrawSurface* surface, PhraseInstance* instance)
{
    // A spacing of zero would leave nothing to draw, so the metrics must have been updated first,
    // as DrawTabLanes does before its loop.
    if (surface == nullptr || instance == nullptr || stringSpacing <= 0) return;
    Track* track = instance->track;
    const PRect clip = surface->Clip();
    const PRect box = GetTabPhraseBox(instance);
    // The box is extended upwards by the icon size, because the header with its mute button lies
    // above it, and 6 pixels downwards.
    if (box.left > clip.right || box.right < clip.left ||
        box.top - static_cast<float>(iconSize) > clip.bottom || clip.top > box.bottom + 6)
        return;
    const bool audio = (instance->definition.flags & kTabAudioDefinition) != 0;
    if (track != nullptr && track->GetCompositeMode() == 0)
    {
        const bool header = fFrame.Height() >= 48 && (flags & EF_NO_PHRASE_HEADERS) == 0;
        const double right = std::floor(box.right + 0.5);
        double bottom = std::floor(box.bottom);
        // The ground is painted only for phrases open to editing: all of them under one flag, just
        // the selected ones under the other. It is drawn before the header and notes, which go on
        // top of it.
        if ((flags & EF_EDIT_ALL_INSTANCES) != 0 ||
            ((flags & EF_EDIT_SELECTED_INSTANCE) != 0 && instance->selected != 0))
        {
            bottom += 1;
            const bool active =
                (mode == EM_LANE_EDIT && instance == currentInstance) || instance->selected != 0;
            uint32_t ground = phrase_theme::Colour(active ? phrase_theme::kPhraseSelectionActive
                                                          : phrase_theme::kPhraseUnselected);
            if (!active && HiddenByGenerator(instance)) ground = 0x60FFAAAA;
            PRect body{box.left, box.top - (header ? static_cast<float>(iconSize) : 0.0f),
                       static_cast<float>(right), static_cast<float>(bottom)};
            if (body.right > body.left && body.bottom > body.top)
                DrawStyledRect(surface, &body, 0, 0, 8, ground, 0, false, false, styled_corners::kAll);
        }
        if (header)
        {
            // The width already taken by the mute button. It is passed to DrawPhraseTitle, and
            // stays zero where no button is drawn.
            float buttons = 0;
            if ((mode == EM_TAB_DISPLAY || mode == EM_TAB_EDIT) && track->GetType() != Track::kTypeAudio &&
                !HiddenByGenerator(instance))
            {
                DrawMuteGlyph(surface, PPoint{box.left, box.top - static_cast<float>(iconSize)},
                              instance->muted != 0, iconSize);
                buttons = static_cast<float>(iconSize);
            }
            PPoint at;
            DrawPhraseTitle(surface, instance, box, static_cast<float>(right), static_cast<float>(right),
                            buttons, false, audio, &at);
        }
        // The first pass ends with ground and header, so the notes of a later pass lie above the
        // grounds of all phrases. Instances without a track or in another composite mode do not
        // come through here and go straight on to their notes.
        if ((flags & EF_FIRST_PAINT_PASS) != 0) return;
    }

    const bool greyed = track != nullptr && track->GetCompositeMode() == 1;
    const uint32_t base = greyed ? kTabGreyedPhrase : GetPhraseBaseColor(instance);
    PhraseNoteList* list = GetNoteList(instance);
    if (list == nullptr) return;
    Song* song = track != nullptr ? track->GetSong() : nullptr;
    // Drawing does not wait for the song: it tries the lock once and goes on either way. locked
    // remembers the outcome, so Unlock is called only for a lock that was taken. The loop below
    // leaves notes by continue only; a return inside it would keep the song locked.
    const bool locked = song != nullptr && song->trackLock.TryLock();
    const int n = TablatureTuning().Strings();
    const double left = NoteAreaLeft();
    const int shape = TabNoteShape();
    // Sizes follow the spacing. For 21 pixels, k is 8, the bar's half height w is 2, and the
    // circle is 20 wide with radius r of 10. k matches the reach HitTabNote allows around a note's
    // start, so both have to change together.
    const int k = static_cast<int>(std::floor(stringSpacing * 0.41f));
    const int w = static_cast<int>(std::floor(stringSpacing * 0.1f));
    const int circleSize = (static_cast<int>(stringSpacing) / 2) * 2;
    const int r = static_cast<int>(stringSpacing) / 2;
    for (const PhraseNoteEvent& note : list->events)
    {
        const int64_t at = int64_t{instance->start} + note.start;
        // Keeps notes that touch the view at all: one that starts before the left edge is still
        // drawn while its end lies past viewStartTick.
        if (note.IsDeleted() || at >= viewEndTick || at + note.length <= viewStartTick) continue;
        const uint32_t word = guitar_word::Get(note);
        const int string = guitar_word::String(word);
        const int fret = guitar_word::Fret(word);
        // A string beyond the current tuning has no line to be drawn on, as can happen after
        // changing to a tuning with fewer strings. The note itself is left untouched.
        if (word == guitar_word::kNone || string < 0 || fret < 0 || string >= n) continue;
        const double x = std::floor(
            std::floor(static_cast<double>(at - viewStartTick) * pixelsPerQuarter / 256.0 + 0.5) + left);
        double end = x + std::floor(static_cast<double>(note.length) * pixelsPerQuarter / 256.0 + 0.5);
        const double y = StringLineY(string);
        const double m = x - k;
        // Keeps the extent at least one pixel wide when k is 0 and the length rounds to nothing.
        if (end <= m) end = m + 1;
        if (fFrame.top > y + k || y - k > fFrame.bottom || end < fFrame.left || m >= fFrame.right) continue;
        uint32_t outline = 0;
        const uint32_t fill = GetNoteColor(base, instance, &note, &outline);
        if (greyed) outline = kTabGreyedOutline;
        // The bar takes three quarters of the fill's brightness, which sets it off from the circle
        // in the full colour.
        DrawNoteShape(shape, surface, static_cast<float>(x), static_cast<float>(y - w),
                      static_cast<float>(end), static_cast<float>(y + w), ScaleTabChannels(fill, 192, 256),
                      outline);
        // Drawn after the bar so that it covers the bar's start. The size is kept even, so the
        // bitmap fits the square of x and y plus and minus r without scaling.
        if (circleSize > 0)
            if (PDrawSurface* circle = GetIconBitmap(FourCC("circ"), fill, circleSize, circleSize);
                circle != nullptr && circle->HasPixels())
                surface->DrawBitmap(circle,
                                    PRect{static_cast<float>(x - r), static_cast<float>(y - r),
                                          static_cast<float>(x + r), static_cast<float>(y + r)},
                                    pixel_mode::Blend);
        // Without a label text the bar and circle are still drawn; only the fret number is left
        // out.
        if (fPaint.StringLabel() == nullptr) continue;
        char digits[8];
        std::snprintf(digits, sizeof digits, "%d", fret);
        fPaint.StringLabel()->SetText(digits);
        uint32_t colour = phrase_theme::Colour(phrase_theme::kNoteUnselectedLabel);
        // The note's own flag is tested before the phrase's, so a selected note in a selected
        // phrase gets the highlight text.
        if ((note.flags & PhraseNoteEvent::kSelected) != 0)
            colour = kTabHighlightText;
        else if ((instance->selected != 0 && (flags & EF_NO_SELECTION_HIGHLIGHT) == 0 &&
                  mode == EM_DISPLAY) ||
                 ((mode == EM_EDIT_NOTES || mode == EM_LANE_EDIT) &&
                  (note.flags & PhraseNoteEvent::kSelected) != 0))
            colour = phrase_theme::Colour(phrase_theme::kNoteSelectedLabel);
        fPaint.StringLabel()->SetColour(colour);
        int32_t tw = 0, th = 0;
        fPaint.StringLabel()->GetSize(&tw, &th);
        const PPoint origin{static_cast<float>(x - tw / 2), static_cast<float>(y - th / 2)};
        fPaint.StringLabel()->Draw(surface, &origin);
    }
    if (locked) song->trackLock.Unlock();
}

// Each line owns half a spacing on both sides. For a point outside all bands the result is -1, or
// with clamp the nearest end string.
int PhraseEditorElement2::StringAtY(float y, bool clamp) const
{
    const int n = TablatureTuning().Strings();
    const float half = stringSpacing / 2;
    for (int i = 0; i < n; ++i)
    {
        const float line = StringLineY(i);
        // Both ends are inclusive, so neighbouring bands share their border and the lower string
        // wins, as it is tested first. With lines at 100 and 120 and a spacing of 20, y = 110
        // belongs to the line at 120.
        if (line - half <= y && y <= line + half) return i;
    }
    if (!clamp) return -1;
    // Only points beyond the outer lines come this far: above the top line means the last string,
    // anything else the first.
    return y <= fFrame.top + tabTop ? n - 1 : 0;
}

// Finds the phrase in three steps: mute buttons of all shown phrases, then stack tab, magnet
// button and header strip, then the bodies. The first two return at once, while bodies are only
// gathered, because they may overlap. hitInstance is written only when the result is true.
bool PhraseEditorElement2::FindTabPhraseAt(PPoint point, PhraseInstance** hitInstance)
{
    // The mute button above a tablature phrase is the one button it has: a press on it must find its phrase.
    for (PhraseInstance* instance : ShownInstances())
    {
        if (instance == nullptr) continue;
        const PRect mute = GetMuteButtonRect(instance);
        if (point.x >= mute.left && point.x < mute.right && point.y >= mute.top && point.y < mute.bottom)
        {
            *hitInstance = instance;
            return true;
        }
    }
    const bool withTracks = tracks.CountItems() != 0;
    const float icon = static_cast<float>(iconSize);
    const auto inside = [&](const PRect& r)
    { return point.x >= r.left && point.x < r.right && point.y >= r.top && point.y < r.bottom; };
    std::vector<PhraseInstance*> candidates;
    for (PhraseInstance* instance : ShownInstances())
    {
        if (instance == nullptr || !OverlapsView(instance, false)) continue;
        const PRect p = GetTabPhraseBox(instance);
        // The tab of a phrase stacked on others at its tick, the first button, the header strip.
        const float tab = p.left + 8.0f * static_cast<float>(std::max(instance->stack_level, 0));
        const bool hit = ((!withTracks || (flags & EF_PHRASE_OUTLINES) != 0) &&
                          inside(PRect{tab, p.top - 9, tab + 8, p.top + 3})) ||
                         inside(GetMagnetButtonRect(instance)) ||
                         inside(PRect{p.left + ((flags & EF_DRUMS) != 0 ? icon + 2 : 2 * icon + 2),
                                      p.top - icon, p.right, p.top});
        if (hit)
        {
            *hitInstance = instance;
            return true;
        }
        if (inside(p)) candidates.push_back(instance);
    }
    if (candidates.empty()) return false;
    // Overlapping tablature phrases: the one with a note nearest the point wins (the first of equal scores).
    const float r = std::floor(0.41f * stringSpacing);
    const int set = OverlapLayerSet();
    double bestScore = 100'000;
    PhraseInstance* best = candidates.front();
    for (PhraseInstance* instance : candidates)
    {
        double score = 100'000;
        // A single candidate needs no scoring: the list stays null, the score does not beat the
        // start value, and the front entry is returned.
        PhraseNoteList* list = candidates.size() > 1 ? GetNoteList(instance) : nullptr;
        for (int i = 0; list != nullptr && i < list->CountEvents(); ++i)
        {
            const PhraseNoteEvent& note = list->EventAt(i);
            const std::optional<TabNoteSpot> spot = TabNoteSpotOf(*this, *instance, note);
            if (!spot) continue;
            const float px = spot->x;
            const float pl = spot->length;
            const float y = spot->y;
            if (y + r < fFrame.top) continue;
            const float end = px + pl > px - r ? px + pl : px - r + 1;
            // A lower score wins. Outside the note's box the score is a distance, sideways plus
            // vertical, with the vertical part taken from the top edge y - r. Inside the box it is
            // zero or negative, from the low four bits of the note's mark for this layer set, so a
            // direct hit is not beaten by a near miss and a higher mark wins among direct hits.
            double s;
            if (point.x < px - r)
                s = std::fabs(y - r - point.y) + std::fabs(px - r - point.x);
            else if (point.x >= end)
                s = std::fabs(y - r - point.y) + std::fabs(end - point.x);
            else if (point.y >= y - r && point.y < y + r)
                s = -(static_cast<uint8_t>(note.editor_marks[set]) & 0x0F);
            else
                s = std::fabs(y - r - point.y);
            score = std::min(score, s);
        }
        // Strictly less, so phrases whose notes all score worse than the start value leave the
        // first candidate in place.
        if (score < bestScore)
        {
            bestScore = score;
            best = instance;
        }
    }
    *hitInstance = best;
    return true;
}

// Returns the note whose start on its line is nearest the point, among those whose box contains
// it. Output pointers may be null and are written only on a hit. Without tracks there is no hit,
// so callers then treat every point as empty space.
bool PhraseEditorElement2::HitTabNote(PPoint point, PhraseInstance** hitInstance, int* hitIndex,
                                      uint8_t* onTail)
{
    if (tracks.CountItems() == 0) return false;
    const float r = std::floor(0.41f * stringSpacing);
    double best = std::numeric_limits<double>::max();
    PhraseInstance* found = nullptr;
    int foundIndex = -1;
    bool tail = false;
    for (PhraseInstance* instance : NoteHitInstances())
    {
        PhraseNoteList* list = GetNoteList(instance);
        if (list == nullptr) continue;
        for (int i = 0; i < list->CountEvents(); ++i)
        {
            const PhraseNoteEvent& note = list->EventAt(i);
            const std::optional<TabNoteSpot> spot = TabNoteSpotOf(*this, *instance, note);
            if (!spot) continue;
            const float px = spot->x;
            const float pl = spot->length;
            const float y = spot->y;
            if (y - r < fFrame.top) continue;
            // The box runs from r left of the start to the note's end and is at least one pixel
            // wide. With x 100, length 60 and r 8 it covers 92 up to but not including 160.
            const float right = px + pl > px - r ? px + pl : px - r + 1;
            if (point.x < px - r || point.x >= right || point.y < y - r || point.y >= y + r) continue;
            const double distance = std::hypot(px - point.x, y - point.y);
            if (distance >= best) continue;
            best = distance;
            found = instance;
            foundIndex = i;
            // Past the circle begins the tail, which a press resizes instead of moving. In the
            // example above that is from 108 on. A note no longer than r has no tail and can only
            // be moved.
            tail = point.x >= px + r;
        }
    }
    if (found == nullptr) return false;
    if (hitInstance != nullptr) *hitInstance = found;
    if (hitIndex != nullptr) *hitIndex = foundIndex;
    if (onTail != nullptr) *onTail = tail ? 1 : 0;
    return true;
}

// Moves all selected notes one semitone up or down, whatever the size of delta. The note under the
// pointer only decides whether the wheel is meant for the tablature and need not be selected.
// False leaves the wheel unused; true means it was taken, even when nothing changed.
bool PhraseEditorElement2::GuitarTab_WheelTranspose(PPoint point, float delta)
{
    if (FirstTrackIsAudio()) return false;
    TArray<SelectedNoteRef> selection;
    CollectSelectedNotes(&selection);
    PhraseInstance* hit = nullptr;
    int index = -1;
    if (!HitTabNote(point, &hit, &index) || index < 0) return false;
    const int direction = delta > 0 ? 1 : -1;
    if (selection.CountItems() == 0) return true;
    const guitar_tuning& tuning = TablatureTuning();
    const int strings = tuning.Strings();
    const int frets = TablatureFretCount();
    bool changed = false;
    int32_t earliest = std::numeric_limits<int32_t>::max();
    std::vector<PhraseInstance*> phrases;
    // Each phrase is listed once although several of its notes may be selected, since the list
    // says what to lock.
    for (const SelectedNoteRef& ref : selection)
        if (std::find(phrases.begin(), phrases.end(), ref.phrase) == phrases.end())
            phrases.push_back(ref.phrase);
    {
        // The block limits the locks to the edit itself; redrawing and auditioning come after they
        // are released. If they cannot be had, no note is touched.
        DragSongLocks locks(phrases);
        if (!locks.Held()) return true;
        for (const SelectedNoteRef& ref : selection)
        {
            PhraseNoteEvent& note = ref.events->EventAt(ref.index);
            // Taken before the checks that skip a note, because the audition plays the whole
            // selection and needs its earliest tick as the zero point.
            earliest =
                std::min<int32_t>(earliest, static_cast<int32_t>(int64_t{ref.phrase->start} + note.start));
            const uint32_t word = guitar_word::Get(note);
            const int s = guitar_word::String(word);
            if (word == guitar_word::kNone || s < 0 || s >= strings) continue;
            const int p = static_cast<int8_t>(static_cast<uint8_t>(note.note_rendered + direction));
            int string = s;
            int fret = p - tuning.notes[s];
            // A fret off the end of the string moves the note to the neighbour in the direction of
            // the step. With strings tuned to 40 and 45 and 24 frets, pitch 63 on the lower one
            // going up would need fret 24, so it becomes fret 64 - 45 = 19 on the upper. Pitch 45
            // going down becomes fret 4 on the lower.
            if (fret < 0 || fret >= frets)
            {
                string = s + direction;
                if (string < 0 || string >= strings) continue; // the end string keeps the note as it is
                fret = p - tuning.notes[string];
                if (fret < 0 || fret >= frets) fret = -1;
            }
            guitar_position position;
            position.string = static_cast<int8_t>(string);
            position.fret = static_cast<int8_t>(fret);
            // Packing rewrites the whole word, so the finger is carried over from the old one.
            position.reserved = static_cast<int8_t>(guitar_word::Finger(word));
            guitar_word::Set(note, guitar_word::Pack(position));
            // The rendered pitch and the stored semitone part move by the same step, so that they
            // go on agreeing with each other.
            note.note_rendered = static_cast<int16_t>(note.note_rendered + direction);
            note.semi = static_cast<int8_t>(note.semi + direction);
            changed = true;
        }
    }
    if (!changed) return true;
    layoutDirty[0] = layoutDirty[1] = 1;
    Invalidate();
    TESKEditor* editor = TESKEditor::Current();
    if (editor == nullptr || editor->Options().enablePreview == 0 ||
        (editor->Options().notePreview & kTabMovingPreviewBit) == 0)
        return true;
    std::vector<PhraseEditorAuditionNote> played;
    // Reads the notes again after the edit, so the new pitches are heard. Offsets count from the
    // earliest selected note, which starts at once while the others keep their distance from it.
    for (const SelectedNoteRef& ref : selection)
    {
        const PhraseNoteEvent& note = ref.events->EventAt(ref.index);
        PhraseEditorAuditionNote one;
        one.offset = static_cast<int32_t>(int64_t{ref.phrase->start} + note.start - earliest);
        one.length = note.length;
        one.pitch = note.note_rendered;
        one.velocity = AuditionVelocity(note.level);
        one.track = ref.phrase->track;
        // Notes of a phrase without a track are heard only in the note editing mode.
        if (mode == EM_EDIT_NOTES || one.track != nullptr) played.push_back(one);
    }
    AuditionNotes(played, mode != EM_EDIT_NOTES);
    return true;
}

// A press on a note selects, resizes, splits or joins, or moves, in that order of decision. A
// press on empty space draws a selection band or writes a new note. Edits compare a picture of the
// notes from before and after, so callbacks are sent only if something really changed.
void PhraseEditorElement2::GuitarTab_HandleLeftClick(PPoint point, int buttons, int clicks, int modifiers)
{
    (void)buttons;
    if (FirstTrackIsAudio()) return;
    UIElementWindow* target = GetWindow();
    TESKEditor* editor = TESKEditor::Current();
    if (target == nullptr || editor == nullptr) return;
    const bool ctrl = (modifiers & key_modifier::kControl) != 0;
    const bool alt = (modifiers & key_modifier::kAlt) != 0;
    PhraseInstance* instance = nullptr;
    int index = -1;
    uint8_t onTail = 0;
    if (HitTabNote(point, &instance, &index, &onTail))
    {
        PhraseNoteList* list = GetNoteList(instance);
        if (index < 0 || list == nullptr || index >= list->CountEvents()) return;
        PhraseNoteEvent& note = list->EventAt(index);
        const bool wasSelected = (note.flags & PhraseNoteEvent::kSelected) != 0;
        bool pureToggle = false;
        if (ctrl)
        {
            // Whether the pointer moves before release decides what Ctrl means. A release toggles
            // the note and ends there. A drag keeps or makes it selected, and pureToggle stays
            // false so that the copying move below can follow.
            const bool dragged = target->WaitForDragOrRelease();
            if (wasSelected && !dragged)
            {
                note.flags &= ~PhraseNoteEvent::kSelected;
                pureToggle = true;
            }
            else if (!wasSelected)
            {
                note.flags |= PhraseNoteEvent::kSelected;
                pureToggle = !dragged;
            }
            NotifySelectionChanged();
            UpdateCurrentInstance();
        }
        else if (!wasSelected)
        {
            // A plain press on an unselected note replaces the selection. On a note already
            // selected this is skipped, so a whole group can be dragged by any of its members.
            DeselectAll();
            SelectNote(instance, index);
            if (callbacks.noteSelectionChanged) callbacks.noteSelectionChanged(instance, index);
            UpdateCurrentInstance();
        }
        Invalidate();
        // Stays set while the resize or move loop runs. Each way out from here on has to clear it
        // again, the early return after resizing included.
        clickInProgress = 1;
        // Only a single press on the tail resizes. Alt, a double click and a mere toggle fall
        // through to the code below, as does the compact layout.
        if ((flags & EF_COMPACT) == 0 && clicks == 1 && onTail != 0 && !pureToggle && !alt)
        {
            const std::vector<int64_t> before = NotesPictureOf(*this);
            // The flag is up only while the loop runs, since this method reports the result
            // itself: notification 2 for a resize, 1 for a move, 0 for a new note.
            fSuppressDragFinished = true;
            NoteResizeLoop(point, instance, index, false, false);
            fSuppressDragFinished = false;
            if (NotesPictureOf(*this) != before)
            {
                if (callbacks.notification) callbacks.notification(2);
                if (callbacks.clickEdit) callbacks.clickEdit();
            }
            clickInProgress = 0;
            return;
        }
        // The flag is read again because the Ctrl branch may have changed it, and the index is
        // checked against the present count before it is used.
        const bool selectedNow =
            index < list->CountEvents() && (list->EventAt(index).flags & PhraseNoteEvent::kSelected) != 0;
        if (selectedNow && !pureToggle)
        {
            if (clicks == 2 || alt)
                SplitOrJoinWithCodes(point, instance, index);
            else
            {
                const std::vector<int64_t> before = NotesPictureOf(*this);
                if (ctrl)
                {
                    // The lock covers only the copying and is released before the move loop
                    // starts. If it is not held, no copies are made and the move loop still runs.
                    NoteCountEditLock lock(instance, target, true);
                    if (lock.Held()) DuplicateSelected(*list);
                }
                fSuppressDragFinished = true;
                GuitarTab_NoteMoveLoop(instance, index, point);
                fSuppressDragFinished = false;
                NotifySelectionChanged();
                UpdateCurrentInstance();
                if (NotesPictureOf(*this) != before)
                {
                    if (callbacks.notification) callbacks.notification(1);
                    if (callbacks.clickEdit) callbacks.clickEdit();
                }
            }
        }
        clickInProgress = 0;
        return;
    }

    // Empty space: a plain press selects by band, a Ctrl press or a double click writes a note (into the
    // phrase that was being edited, when there is one).
    PhraseInstance* saved = currentInstance;
    // Ctrl in the compact layout keeps the selection, and so does the second press of a double
    // click, as clicks is then 2. Clearing currentInstance here is why it was saved above.
    if (clicks == 1 && (!ctrl || (flags & EF_COMPACT) == 0))
    {
        currentInstance = nullptr;
        currentTrack = tracks.CountItems() != 0 ? tracks.ItemAt(0) : nullptr;
        DeselectAll();
        if (editor->Options().clickMoves != 0 && callbacks.playPositionSet)
            callbacks.playPositionSet(TickAtX(point.x, GetSnapTicks()), this);
        if (!ctrl && callbacks.noteSelectionChanged) callbacks.noteSelectionChanged(nullptr, -1);
        Invalidate();
    }
    // Plain single presses end here, whether or not the band caught anything, so the code below
    // only ever writes a note.
    if (!ctrl && clicks != 2)
    {
        if (HandleRubberSelection(point, RubberBox_SelectNotes))
        {
            NotifySelectionChanged();
            UpdateCurrentInstance();
            Invalidate();
        }
        return;
    }
    if (RefusesNoteOnLockedTrack()) return;
    // The phrase being edited is put back only after the lock check, so that the new note can go
    // into it.
    currentInstance = saved;
    const int32_t tick = TickAtX(point.x, GetSnapTicks(), true);
    // With clamping, a press above the top line writes on the top string and one below the bottom
    // line on the bottom string, so a string is always found.
    const int string = StringAtY(point.y, true);
    // The new note takes its fret from the note before it on the same string, failing that from
    // the one after it, and on an empty string it starts open at fret 0.
    int8_t fret = PreviousFretOnString(tick, static_cast<int8_t>(string));
    if (fret < 0) fret = NextFretOnString(tick, static_cast<int8_t>(string));
    if (fret < 0) fret = 0;
    const std::vector<int64_t> before = NotesPictureOf(*this);
    CreateGuitarNoteAndDrag(tick, static_cast<int8_t>(string), fret, true, point);
    if (NotesPictureOf(*this) != before)
    {
        if (callbacks.notification) callbacks.notification(0);
        if (callbacks.clickEdit) callbacks.clickEdit();
    }
}
