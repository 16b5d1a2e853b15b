// The colours of phrases and notes: the colouring schemes, velocity shading, selection, muting and ghosts.
#include "editor/phraseeditor/NoteShapes.h"
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/phraseeditor/PhraseEditorTheme.h"

#include "framework/ColorConversion.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Track.h"

#include <algorithm>

using namespace editing_flags;

namespace
{
constexpr uint32_t kMutedNoteColour = 0xFF808080;
constexpr uint32_t kShadedPhraseFlag = 0x2000000;

// Replaces only the saturation and keeps hue, brightness and alpha. Values outside 0 to 255 are
// clamped.
uint32_t WithSaturation(uint32_t colour, int saturation)
{
    uint8_t h = 0, s = 0, v = 0;
    RGBToHSV(static_cast<uint8_t>(colour >> 16), static_cast<uint8_t>(colour >> 8),
             static_cast<uint8_t>(colour), &h, &s, &v);
    uint8_t r = 0, g = 0, b = 0;
    HSVToRGB(h, static_cast<uint8_t>(std::clamp(saturation, 0, 255)), v, &r, &g, &b);
    return (colour & 0xFF000000) | uint32_t{r} << 16 | uint32_t{g} << 8 | b;
}

int SaturationOf(uint32_t colour)
{
    uint8_t h = 0, s = 0, v = 0;
    RGBToHSV(static_cast<uint8_t>(colour >> 16), static_cast<uint8_t>(colour >> 8),
             static_cast<uint8_t>(colour), &h, &s, &v);
    return s;
}

// The fill blended over the colour by the fill's alpha; the colour keeps its own alpha.
uint32_t BlendOver(uint32_t colour, uint32_t over)
{
    // With an alpha of 128, a channel of 255 over 0 gives 128; alpha 0 leaves the colour as it was
    // and 255 replaces it.
    const uint32_t alpha = over >> 24;
    uint32_t out = colour & 0xFF000000;
    for (int shift = 0; shift < 24; shift += 8)
    {
        const uint32_t below = (colour >> shift) & 0xFF;
        const uint32_t above = (over >> shift) & 0xFF;
        out |= ((above * alpha + below * (255 - alpha)) / 255) << shift;
    }
    return out;
}

// Colours a note by how it is described, not by the pitch it resolved to. The flags are tested in
// order of precedence, so an absolute note keeps its colour even if it also carries a flag tested
// further down.
uint32_t KindColour(const PhraseNoteEvent& note)
{
    if ((note.flags & PhraseNoteEvent::kAbsolute) != 0)
        return phrase_theme::Colour(phrase_theme::kAbsoluteNote);
    if ((note.flags & PhraseNoteEvent::kChordTone) != 0)
        return phrase_theme::Colour(phrase_theme::kChordToneNote);
    if ((note.flags & PhraseNoteEvent::kScaleDegree) != 0)
        return phrase_theme::Colour(phrase_theme::kScaleNote);
    return phrase_theme::Colour(phrase_theme::kNonScaleNote);
}

// Goes by the class the note was resolved to, so the same note can change colour under another
// chord. Chord notes are told apart further by their label.
uint32_t RenderedClassColour(const PhraseNoteEvent& note)
{
    if (note.note_class == PhraseNoteEvent::kChordNote)
        return GetChordToneColor(note.label_number, note.label_accidental);
    if (note.note_class == PhraseNoteEvent::kScaleNote) return phrase_theme::Colour(phrase_theme::kScaleNote);
    return phrase_theme::Colour(phrase_theme::kNonScaleNote);
}
} // namespace

// Later choices override earlier ones: the phrase colour, then the track's or the linked track's,
// then the rhythm colour. The linked colour is used only when the track's own is not asked for.
uint32_t PhraseEditorElement2::GetPhraseBaseColor(PhraseInstance* instance) const
{
    uint32_t colour = phraseColour;
    if ((flags & EF_TRACK_COLOUR) != 0 && instance != nullptr && instance->track != nullptr)
        colour = instance->track->colour.ToARGB();
    if ((flags & EF_LINKED_TRACK_COLOUR) != 0 && (flags & EF_TRACK_COLOUR) == 0) colour = linkedTrackColour;
    if ((mode == EM_EDIT_RHYTHM || mode == EM_EDIT_RHYTHM_LENGTH) &&
        (flags & EF_COMPACT_KEEPS_LENGTHS) != 0 && (flags & EF_RHYTHM_NO_EDIT) == 0)
        colour = rhythmColour;
    // Very low rows are drawn darker, at 96/256 of each channel: 200 becomes 75. Alpha is kept.
    if (rowHeight <= 2)
    {
        uint32_t dim = colour & 0xFF000000;
        for (int shift = 0; shift < 24; shift += 8)
            dim |= (((colour >> shift) & 0xFF) * 96 / 256) << shift;
        colour = dim;
    }
    return colour;
}

// Works in stages: an opaque selection fill settles the colour at once; otherwise the scheme picks
// it, velocity shades it, muting or a special kind of note alters it, and a translucent selection
// fill is blended on last. Both the note and the outline may be null.
uint32_t PhraseEditorElement2::GetNoteColor(uint32_t base, PhraseInstance* instance,
                                            const PhraseNoteEvent* note, uint32_t* outline) const
{
    const bool noteEditMode = mode == EM_EDIT_NOTES || mode == EM_LANE_EDIT || mode == EM_TAB_EDIT;
    const bool selectedNote = note != nullptr && (note->flags & PhraseNoteEvent::kSelected) != 0;
    // A selected phrase is highlighted only in the display mode and a selected note only in the
    // editing modes, so the two never hold together.
    const bool h = instance != nullptr && instance->selected != 0 &&
                   (flags & EF_NO_SELECTION_HIGHLIGHT) == 0 && mode == EM_DISPLAY;
    const bool s = noteEditMode && selectedNote;
    uint32_t unused = 0;
    if (outline == nullptr) outline = &unused;

    // A fill with full alpha hides everything beneath it, muting included. One with less alpha is
    // blended in at the end.
    if ((h || s) && (selectionFill >> 24) == 0xFF)
    {
        *outline = selectionOutline;
        return selectionFill;
    }
    *outline = 0xFF000000;
    if (note == nullptr) return base;

    bool emphasise = false;
    uint32_t colour = base;
    float x = 1.0f;
    // The low seven bits choose the scheme and the top bit turns velocity shading on: 0x8B is
    // scheme 11 with shading.
    const int scheme = noteColouring & 0x7F;
    const bool velocityShading = (noteColouring & 0x80) != 0;
    // This relies on the order of the mode values; a mode added between these two would count as
    // one that shades by level.
    const bool levelModes =
        (mode >= EM_EDIT_NOTES && mode <= EM_PREVIEW) || mode == EM_TAB_DISPLAY || mode == EM_TAB_EDIT;
    switch (scheme)
    {
    case 11:
        if (levelModes)
        {
            x = PhraseNoteEvent::DisplayLevel(note->level);
            emphasise = h || s;
        }
        else
        {
            emphasise = h;
            x = note->expr;
            // Without velocity shading, notes in the remaining modes still get a fixed shade of
            // 0.9.
            if (!velocityShading) colour = ShadeColorByVelocity(colour, 0.9f);
        }
        break;
    case 12:
        colour = KindColour(*note);
        x = PhraseNoteEvent::DisplayLevel(note->level);
        emphasise = h || s;
        break;
    case 13:
        colour = RenderedClassColour(*note);
        x = (mode >= EM_DISPLAY && mode <= EM_LANE_EDIT) || mode == EM_TAB_DISPLAY || mode == EM_TAB_EDIT
                ? PhraseNoteEvent::DisplayLevel(note->level)
                : note->expr;
        emphasise = h || s;
        break;
    case 14:
        colour = (note->flags & PhraseNoteEvent::kAbsolute) != 0
                     ? phrase_theme::Colour(phrase_theme::kAbsoluteNote)
                     : RenderedClassColour(*note);
        if (mode == EM_EDIT_NOTES || mode == EM_LANE_EDIT || mode == EM_PREVIEW || mode == EM_TAB_EDIT)
        {
            x = PhraseNoteEvent::DisplayLevel(note->level);
            if (selectedNote && (mode == EM_EDIT_NOTES || mode == EM_LANE_EDIT))
            {
                // A fill without any colour falls back on the note's kind with stronger
                // saturation: 40 becomes 240, and 90 stops at 255.
                colour = (selectionFill & 0xFFFFFF) != 0
                             ? selectionFill
                             : WithSaturation(KindColour(*note),
                                              std::min(SaturationOf(KindColour(*note)) + 200, 255));
                *outline = colour;
            }
        }
        else
        {
            x = note->expr;
            if (h) colour = selectionFill;
        }
        break;
    case 15:
    {
        // Regions are given in song ticks, so the phrase's start is added to the note's. The first
        // region holding the tick wins, and a note outside all of them keeps the base colour.
        const int64_t tick = int64_t{instance != nullptr ? instance->start : 0} + note->start;
        for (const PhraseEditorColourRegion& region : regions)
        {
            const bool holds = region.length == 0
                                   ? tick == region.start
                                   : tick >= region.start && tick < int64_t{region.start} + region.length;
            if (holds)
            {
                colour = phrase_theme::ResolveToken(static_cast<uint32_t>(region.colourToken));
                break;
            }
        }
        emphasise = h || s;
        break;
    }
    default:
        emphasise = h || s;
        break;
    }

    if (velocityShading) colour = ShadeColorByVelocity(colour, x);
    // Muting overrides scheme and shading, and returns with the outline as set so far.
    if ((instance != nullptr && instance->muted != 0) || (note->flags & PhraseNoteEvent::kForwarded) != 0)
        return kMutedNoteColour;
    // At most one of these applies, in this order: grey for generated notes, saturation 70 for
    // extended ones, 50 for ghosts and shaded phrases.
    if ((flags & EF_GREY_GENERATED_NOTES) != 0 && (note->flags & PhraseNoteEvent::kGenerated) != 0)
        colour = greyNoteColour;
    else if ((flags & EF_NOTE_EDITING) != 0 && (note->flags & PhraseNoteEvent::kExtended) != 0)
        colour = WithSaturation(colour, 70);
    else if (instance != nullptr &&
             (instance->IsGhost() || (instance->definition.flags & kShadedPhraseFlag) != 0))
        colour = WithSaturation(colour, 50);

    if (emphasise)
    {
        colour = BlendOver(colour, selectionFill);
        // An outline colour of zero leaves the black set earlier.
        if ((selectionOutline & 0xFFFFFF) != 0) *outline = selectionOutline;
    }
    else
    {
        *outline = 0;
    }
    return colour;
}
