// One phrase instance as the piano roll shows it: its box or frame, its header and its notes.
#include "editor/KeyboardFocusHandler.h"
#include "editor/TESKEditor.h"
#include "editor/phraseeditor/NoteShapes.h"
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/phraseeditor/PhraseEditorTheme.h"

#include "fileio/AudioFile.h"
#include "fileio/AudioSamplePool.h"
#include "framework/FourCC.h"
#include "framework/PDrawSurface.h"
#include "framework/PFontManager.h"
#include "framework/PFormattedText.h"
#include "model/controller/PhraseController.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/TimeSignature.h"
#include "model/song/Track.h"
#include "theory/PitchClass.h"
#include "theory/ScaleNameLists.h"
#include "ui/toolkit/UIIcons.h"
#include "ui/toolkit/UIStyledRect.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace editing_flags;

namespace
{
constexpr uint32_t kGreyedPhraseColour = 0xFFBBBBBB;
constexpr uint32_t kGreyedOutline = 0xFF808080;
constexpr uint32_t kAudioDefinitionFlag = 0x20000;
constexpr uint32_t kTransposedDefinitionFlag = 0x8;
constexpr uint32_t kRightGripFlag = 0x400000;
constexpr uint32_t kLeftGripFlag = 0x800000;

// Empty and inverted boxes are dropped, so callers may pass sizes that came out as zero, such as
// the velocity bar of a silent note. The negated comparisons reject NaN as well.
void FillBox(PDrawSurface* surface, double left, double top, double right, double bottom, uint32_t colour,
             int32_t mode = pixel_mode::Copy)
{
    if (!(right > left) || !(bottom > top)) return;
    surface->FillRect(PRect{static_cast<float>(left), static_cast<float>(top), static_cast<float>(right),
                            static_cast<float>(bottom)},
                      mode, colour);
}

// Per channel A over B by alpha a, B's alpha kept.
uint32_t BlendColors(uint32_t over, uint32_t below, uint32_t alpha)
{
    uint32_t out = below & 0xFF000000;
    for (int shift = 0; shift < 24; shift += 8)
    {
        const uint32_t a = (over >> shift) & 0xFF;
        const uint32_t b = (below >> shift) & 0xFF;
        // Alpha runs from 0 to 256, where 256 gives the upper colour alone. With 200 over 100 at
        // 128 the channel is (200 * 128 + 100 * 128) / 256 = 150.
        out |= ((a * alpha + b * (256 - alpha)) / 256 & 0xFF) << shift;
    }
    return out;
}

// The numerator must not exceed the denominator, since a channel above 255 would spill into its
// neighbour. Results are cut down, not rounded: 200 * 187 / 256 gives 146.
uint32_t ScaleChannels(uint32_t colour, uint32_t numerator, uint32_t denominator, bool opaque)
{
    uint32_t out = opaque ? 0xFF000000 : colour & 0xFF000000;
    for (int shift = 0; shift < 24; shift += 8)
        out |= (((colour >> shift) & 0xFF) * numerator / denominator) << shift;
    return out;
}

// The named accents are matched before the clamp, so they get their fixed velocities; other levels
// are taken as velocities and limited to 0-127.
int LevelVelocity(int level)
{
    switch (level)
    {
    case PhraseNoteEvent::kStrongAccent:
        return 127;
    case PhraseNoteEvent::kMediumAccent:
        return 100;
    case PhraseNoteEvent::kWeakAccent:
        return 76;
    default:
        return std::clamp(level, 0, 127);
    }
}

// A selection reads as active while the keyboard works on the workspace: the editor window is active and
// its focus is in the 'work' area.
bool WorkspaceHasFocus()
{
    // Without an editor or a focus handler the answer is false, and selected phrases take the
    // inactive colour.
    TESKEditor* editor = TESKEditor::Current();
    const KeyboardFocusHandler* focus = editor != nullptr ? editor->GetFocusHandler() : nullptr;
    return focus != nullptr && focus->IsEnabled() && focus->CurrentArea() == FourCC("work");
}

int CurrentNoteShape()
{
    TESKEditor* editor = TESKEditor::Current();
    // Without an editor the notched shape is used, so painting doesn't depend on one being open.
    return editor != nullptr ? editor->Options().noteShape : note_shape::kNotchedEnd;
}

struct lane_button_style
{
    uint32_t onColour;
    uint32_t icon;
};

// A lane button: the square without its corner pixels in the background colour, the glyph centred (a
// quarter turn clockwise when turned).
void DrawLaneButton(PDrawSurface* surface, PPoint at, bool on, int size, uint32_t onColour, uint32_t iconCode,
                    int iconSize, bool turned = false)
{
    const uint32_t ground = on ? onColour : phrase_theme::Colour(phrase_theme::kTrackButtonBackground);
    const uint32_t glyph = on ? 0xFF000000 : phrase_theme::Colour(phrase_theme::kTrackButtonGraphics);
    const double x = at.x, y = at.y, s = size;
    FillBox(surface, x + 1, y + 1, x + s - 1, y + s - 1, ground);
    FillBox(surface, x + 1, y, x + s - 1, y + 1, ground);
    FillBox(surface, x + 1, y + s - 1, x + s - 1, y + s, ground);
    FillBox(surface, x, y + 1, x + 1, y + s - 1, ground);
    FillBox(surface, x + s - 1, y + 1, x + s, y + s - 1, ground);
    // Code 0 draws the ground alone; DrawMuteGlyph uses this and puts its text glyph on top.
    if (iconCode == 0) return;
    PDrawSurface* icon = GetIconBitmap(iconCode, glyph, iconSize, iconSize);
    // The pixels and the turned surface are declared outside the block because icon points at
    // turnedIcon until DrawBitmap below has run.
    std::vector<uint32_t> turnedPixels;
    PDrawSurface turnedIcon;
    if (turned && icon != nullptr && icon->HasPixels())
    {
        const int32_t w = icon->Width(), h = icon->Height();
        turnedPixels.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
        // The turned image is h wide and w high. Its pixel (x, y) comes from (y, h - 1 - x) of the
        // source, so the source's bottom left corner lands at the top left, which is a clockwise
        // quarter turn.
        for (int32_t y = 0; y < w; ++y)
            for (int32_t x = 0; x < h; ++x)
                turnedPixels[static_cast<size_t>(y) * static_cast<size_t>(h) + static_cast<size_t>(x)] =
                    icon->PixelAt(y, h - 1 - x);
        turnedIcon.InitWithPixels(PRect{0, 0, static_cast<float>(h), static_cast<float>(w)},
                                  turnedPixels.data());
        icon = &turnedIcon;
    }
    if (icon != nullptr && icon->HasPixels())
    {
        // Floored to whole pixels, so an odd difference in size doesn't put the icon between two
        // pixels.
        const double left = x + std::floor((s - icon->Width()) / 2);
        const double top = y + std::floor((s - icon->Height()) / 2);
        surface->DrawBitmap(icon,
                            PRect{static_cast<float>(left), static_cast<float>(top),
                                  static_cast<float>(left + icon->Width()),
                                  static_cast<float>(top + icon->Height())},
                            pixel_mode::Blend);
    }
}
} // namespace

void PhraseEditorElement2::DrawMuteGlyph(PDrawSurface* surface, PPoint at, bool on, int size)
{
    DrawLaneButton(surface, at, on, size, 0xFFFF5050, 0, 0);
    PFormattedText& glyph = fPaint.MuteGlyph();
    // One glyph object serves the lane buttons of the phrases in turn, so its colour is set before
    // each use instead of relying on the last one.
    glyph.SetColour(on ? 0xFF000000 : phrase_theme::Colour(phrase_theme::kTrackButtonGraphics));
    int32_t width = 0, height = 0;
    glyph.GetSize(&width, &height);
    const PPoint origin{at.x + std::floor((size - width) / 2.0f), at.y + std::floor((size - height) / 2.0f)};
    glyph.Draw(surface, &origin);
}

// Paints from back to front: outline or ground, grips, drop hatch, header, then notes or waveform.
// An instance without length, or wholly outside the clip, draws nothing.
void PhraseEditorElement2::DrawPhraseInstance(PDrawSurface* surface, PhraseInstance* instance)
{
    if (surface == nullptr || instance == nullptr) return;
    const int32_t length = instance->GetLength();
    if (length <= 0) return;
    const bool audio = (instance->definition.flags & kAudioDefinitionFlag) != 0;
    // A phrase collapses to one row only in display mode. Note phrases also do so once rows are a
    // pixel high or less; for audio blockDisplay alone decides, as it has no pitch rows.
    const bool singleRow = audio ? mode == EM_DISPLAY && blockDisplay != 0
                                 : mode == EM_DISPLAY && (blockDisplay != 0 || rowHeight <= 1.0f);
    Track* track = instance->track;
    const bool greyed = track != nullptr && track->GetCompositeMode() == 1;
    const PRect clip = surface->Clip();
    const PhraseController* generator = instance->definition.note_generator.get();
    const bool generatorHidden =
        generator != nullptr && (generator->flags & PhraseControllerFlags::kRestGenerator) != 0;
    const PRect box = GetPhraseBox(instance);
    bool titleDrawn = false;
    PPoint titleAt;
    // The test reaches beyond the box: the header sits iconSize above it and the ground runs 6
    // pixels below, and these parts must still be painted when the box itself is outside the clip.
    if (box.left > clip.right || box.right < clip.left || box.top - iconSize > clip.bottom ||
        clip.top > box.bottom + 6)
        return;

    // This frame replaces the ground, grips, hatch and header of the other branch. Its lines lie
    // outside the box and leave the notes at the edges uncovered.
    if ((flags & EF_PHRASE_OUTLINES) != 0)
    {
        const uint32_t colour = instance->selected != 0 ? 0xFF000000 : 0xFF999999;
        FillBox(surface, box.left, box.top - 2, box.right, box.top - 1, colour);
        FillBox(surface, box.left, box.bottom + 2, box.right, box.bottom + 3, colour);
        FillBox(surface, box.left, box.top - 2, box.left + 1, box.bottom + 2, colour);
        FillBox(surface, box.right, box.top - 2, box.right + 1, box.bottom + 2, colour);
    }
    else if (track != nullptr && track->GetCompositeMode() == 0)
    {
        const float frameHeight = fFrame.Height();
        // A lane this low has no room for a header. The limit follows the font size for audio and
        // single rows, and is a fixed 48 pixels for a lane with pitch rows.
        const bool compactLane = audio       ? frameHeight < PFontManager::ScaleSize(1.0f)
                                 : singleRow ? frameHeight < PFontManager::ScaleSize(1.5f)
                                             : frameHeight < 48;
        const double right = std::floor(box.right + 0.5);
        const double bottom = std::floor(box.bottom) + 1;
        const bool header = !compactLane && (flags & EF_NO_PHRASE_HEADERS) == 0;
        if ((flags & EF_EDIT_ALL_INSTANCES) != 0 ||
            ((flags & EF_EDIT_SELECTED_INSTANCE) != 0 && instance->selected != 0))
        {
            // In lane editing the current phrase looks active even when it isn't selected itself,
            // because it holds the selected notes.
            const bool active =
                (mode == EM_LANE_EDIT && instance == currentInstance) || instance->selected != 0;
            const uint32_t ground =
                phrase_theme::Colour(!active               ? phrase_theme::kPhraseUnselected
                                     : WorkspaceHasFocus() ? phrase_theme::kPhraseSelectionActive
                                                           : phrase_theme::kPhraseSelectionInactive);
            if (singleRow)
            {
                FillBox(surface, box.left, box.top, right, bottom, ground, pixel_mode::Blend);
            }
            else
            {
                PRect body{box.left, box.top, static_cast<float>(right), static_cast<float>(bottom)};
                // The ground grows upward to lie behind the header and 6 pixels downward, the same
                // extent that the clip test above allows for. Compact lanes keep to the box.
                if ((flags & EF_COMPACT) == 0)
                {
                    body.top -= header ? static_cast<float>(iconSize) : 0.0f;
                    body.bottom += 6;
                }
                if (body.right > body.left && body.bottom > body.top)
                    DrawStyledRect(surface, &body, 0, 0, 8, ground, 0, false, false, styled_corners::kAll);
            }
        }
        const uint32_t gripFlags = instance->definition.flags & (kRightGripFlag | kLeftGripFlag);
        if (gripFlags != 0)
        {
            // The grips end where the ground ends, but start at the top of the box and so stay
            // clear of the header.
            const double gripBottom = singleRow || (flags & EF_COMPACT) != 0 ? bottom : bottom + 6;
            const double height = gripBottom - box.top;
            const double width = tinyTextSize;
            const bool generated = (instance->definition.flags & PhraseDef::kGenerated) != 0;
            for (const uint32_t side : {kRightGripFlag, kLeftGripFlag})
            {
                if ((gripFlags & side) == 0) continue;
                const double left = side == kRightGripFlag ? right - width : box.left;
                if (generated)
                {
                    // A generated phrase has three grip zones, others two. At a height of 90 the
                    // bounds lie 30 and 60 pixels below the top.
                    const double a = box.top + std::floor(height * 0.3333 + 0.5);
                    const double b = box.top + std::floor(height * 0.6666 + 0.5);
                    FillBox(surface, left, box.top, left + width, a, 0xFF8CBAFF, pixel_mode::Blend);
                    FillBox(surface, left, a, left + width, b, 0xFF60FF60, pixel_mode::Blend);
                    FillBox(surface, left, b, left + width, gripBottom, 0xFFFF6060, pixel_mode::Blend);
                }
                else
                {
                    const double a = box.top + std::floor(height * 0.5 + 0.5);
                    FillBox(surface, left, box.top, left + width, a, 0xFF8CBAFF, pixel_mode::Blend);
                    FillBox(surface, left, a, left + width, gripBottom, 0xFF60FF60, pixel_mode::Blend);
                }
            }
        }
        if (instance == dropTargetInstance)
            DrawDropHatch(surface,
                          PRect{box.left, box.top, static_cast<float>(right), static_cast<float>(bottom)});
        if (header)
        {
            float buttons = 0;
            const int s = iconSize;
            if (mode == EM_DISPLAY)
            {
                const int type = track->GetType();
                float x = box.left;
                // Hands out the current position and then moves x on by one button. Buttons that
                // are skipped never call it and so leave no gap, and the calls have to stay in
                // left-to-right order.
                auto place = [&](float top)
                {
                    const PPoint at{x, top};
                    x += static_cast<float>(s);
                    return at;
                };
                if (!singleRow && type != Track::kTypePercussion && type != Track::kTypeAudio &&
                    !generatorHidden)
                {
                    // Three states from one value: 0 is off, a set 0x80 bit gives 2, anything else
                    // 1. State 2 is shown by the same icon turned, so 0x81 gives a lit, turned
                    // magnet.
                    const int state = instance->magnet_mode == 0            ? 0
                                      : (instance->magnet_mode & 0x80) != 0 ? 2
                                                                            : 1;
                    DrawLaneButton(surface, place(box.top - s), state != 0, s, 0xFF50FF50, FourCC("magn"),
                                   static_cast<int>(s * 0.9f), state == 2);
                }
                if (!singleRow && type != Track::kTypeAudio && !generatorHidden && (flags & EF_DRUMS) == 0)
                    DrawLaneButton(surface, place(box.top - s), instance->lock_to_scale != 0, s, 0xFFFFFF50,
                                   FourCC("lock"), s);
                TESKEditor* editor = TESKEditor::Current();
                const bool muteInRow =
                    editor == nullptr || editor->Preferences().phrase_editor_daw_display_mute != 0;
                // In a single row the button lies inside the box, one pixel below its top, and the
                // preference can hide it; otherwise it sits in the header above.
                if ((!singleRow || muteInRow) && type != Track::kTypeAudio && !generatorHidden)
                    DrawMuteGlyph(surface, place(singleRow ? box.top + 1 : box.top - s), instance->muted != 0,
                                  s);
                if (!singleRow && type != Track::kTypeAudio && generator != nullptr && !generatorHidden)
                    DrawLaneButton(surface, place(box.top - s),
                                   (instance->flags & PhraseInstance::kAutoRegenerate) != 0, s, 0xFFFFB600,
                                   FourCC("flsh"), s);
                // The width the buttons really took; DrawPhraseTitle starts its text after it.
                buttons = x - box.left;
            }
            // Drawn before the title, because it returns the right limit at which the title is cut
            // off.
            const float limit =
                fHeaderControls.DrawHistory(surface, instance, box, static_cast<float>(right), singleRow);
            titleDrawn = DrawPhraseTitle(surface, instance, box, limit, static_cast<float>(right), buttons,
                                         singleRow, audio, &titleAt);
        }
    }

    // The first pass ends with the box and header; notes and waveforms come in a call made without
    // this flag.
    if ((flags & EF_FIRST_PAINT_PASS) != 0) return;
    if (!audio)
    {
        DrawPhraseNotes(surface, instance, greyed);
        return;
    }
    // The waveform covers the title; it is drawn again on top so that the phrase keeps its name.
    if (DrawAudioWaveform(surface, instance, box) && titleDrawn && fPaint.HasTitle())
        fPaint.Title().Draw(surface, &titleAt);
}

namespace
{
// The composition's tempo: the first one set on the way down from the root fragment through first children;
// the host's (120 where that is not above 1) when none is, or when the first one met follows the host, as
// the song then plays at it.
float CompositionTempo(Track* track)
{
    constexpr float kFollowsHost = -2.0f;
    Song* song = track != nullptr ? track->GetSong() : nullptr;
    SongFragment* fragment = song != nullptr ? song->GetRootFragment() : nullptr;
    // The depth limit ends the walk even if the fragments' children should lead back to one
    // another.
    for (int depth = 0; fragment != nullptr && depth < 64; ++depth)
    {
        if (fragment->tempo > 0) return fragment->tempo;
        if (fragment->tempo == kFollowsHost) break;
        fragment = fragment->CountChildren() > 0 ? fragment->ChildAt(0) : nullptr;
    }
    return external_time::TempoOrDefault();
}

// The phrase a ghost shows, followed to the end of its links (a loop of links ends where it closes).
const PhraseInstance* RootSource(const PhraseInstance* instance)
{
    const PhraseInstance* root = instance;
    // The comparison with instance ends a loop that closes at the start. The count of 1000 ends
    // one that closes further along and never comes back to it.
    for (int i = 0; i < 1000 && root->source != nullptr && root->source != instance; ++i)
        root = root->source;
    return root;
}
} // namespace

// False means there was no waveform to draw: no track, or no peaks yet. True is also returned when
// the visible part lies past the end of the audio. The caller redraws the title after true.
bool PhraseEditorElement2::DrawAudioWaveform(PDrawSurface* surface, PhraseInstance* instance,
                                             const PRect& box)
{
    Track* track = instance->track;
    if (track == nullptr) return false;
    // An unselected clip takes three quarters of the track's colour: a channel of 200 becomes 150.
    const uint32_t colour =
        instance->selected != 0 ? 0xFFA3D8FF : ScaleChannels(track->colour.ToARGB(), 192, 256, false);
    const double tempo = CompositionTempo(track);

    AudioSamplePool* pool = AudioSamplePool::Get();
    const int32_t id = instance->definition.audio_sample;
    // The envelope is worked out once from the loaded clip and kept in the pool for later paints.
    // While the clip isn't loaded nothing is drawn, and the next paint tries again.
    std::shared_ptr<const AudioFile> peaks = pool->GetPeakEnvelope(id);
    if (!peaks)
    {
        if (std::shared_ptr<const AudioFile> clip = pool->GetAudioFile(id); clip && clip->IsLoaded())
        {
            peaks = clip->MakePeakEnvelope();
            if (peaks) pool->SetPeakEnvelope(id, peaks);
        }
    }
    if (!peaks || peaks->FrameCount() == 0 || peaks->Channels() <= 0) return false;

    const PRect clip = surface->Clip();
    const int64_t count = static_cast<int64_t>(peaks->FrameCount());
    const int channels = peaks->Channels();
    const std::span<const float> values = peaks->Samples();
    // Positions count peak values (128 a second of audio); a tick is 30 / tempo of them at the phrase's
    // tempo, a pixel the clip's values over the root phrase's width.
    double position = 0;
    double x = box.left;
    if (instance->start < viewStartTick)
    {
        // The phrase begins left of the view, so the values before it are skipped. At tempo 120 a
        // tick is 30 / 120 = 0.25 values, and 400 hidden ticks start the drawing at value 100.
        position = std::floor((static_cast<double>(viewStartTick) - instance->start) * 30 / tempo);
        x = fFrame.left + margin + ((flags & EF_KEYBOARD) != 0 ? keyboardWidth : 0);
    }
    // The root's length is used so that a ghost shows the audio at the scale of the phrase it
    // repeats. At least 1 keeps the division below from meeting zero.
    const double rootLength = std::max(RootSource(instance)->definition.length, 1);
    // Values per pixel, cut to steps of 1/65536. With 1024 values, a length of 1024 ticks and 64
    // pixels a quarter, the product is 262144, and dividing by 65536 gives a step of 4.
    double step = std::floor(static_cast<double>(count) * 16777216.0 /
                             (rootLength * std::max<double>(pixelsPerQuarter, 1e-4))) /
                  65536.0;
    // A step cut down to zero would draw the same value in each column, so the smallest fraction
    // takes its place.
    if (!(step > 0)) step = 1.0 / 65536.0;
    x = std::floor(x);
    if (x < clip.left)
    {
        // Columns left of the clip are skipped by arithmetic: from x 10 to a clip at 50 with step
        // 4, position moves on by 160.
        position += step * (std::floor(clip.left) - x);
        x = std::floor(clip.left);
    }
    const double limit = std::min<double>(clip.right, box.right);
    const double height = fFrame.Height() - 2.0 * margin;
    const double centre = std::floor(fFrame.bottom - margin - height / 2);
    const bool stereo = channels >= 2;
    // Samples are interleaved by channel, so value 3 of channel 1 in a stereo envelope is at 3 * 2
    // + 1 = 7.
    auto valueAt = [&](int64_t index, int channel)
    { return values[static_cast<size_t>(index * channels + channel)]; };
    // The mean of the values from the last column's index to the new one, both included.
    auto mean = [&](int64_t from, int64_t to, int channel)
    {
        // The caller keeps from at or below to, so there is at least one value and no division by
        // zero.
        double sum = 0;
        for (int64_t i = from; i <= to; ++i)
            sum += valueAt(i, channel);
        return static_cast<float>(sum / static_cast<double>(to - from + 1));
    };
    auto column = [&](double at, double middle, double half, float value)
    {
        double h = std::floor(half * value + 0.5);
        // Silence still shows as a line one pixel high, since half a height of 1 fills from middle
        // - 1 to middle.
        if (h == 0) h = 1;
        FillBox(surface, at, middle - h, at + 1, middle + h - 1, colour);
    };
    if (!(position < static_cast<double>(count))) return true;
    int64_t previous = static_cast<int64_t>(position);
    // Each column averages from the previous index to its own, so values between two pixels aren't
    // lost. With step 4 the first column shows value 0 and the second the mean of 0 to 4.
    for (bool first = true; x < limit; x += 1, position += step, first = false)
    {
        const int64_t index = std::min(static_cast<int64_t>(position), count - 1);
        const int64_t from = first ? index : std::min(previous, index);
        for (int channel = 0; channel < (stereo ? 2 : 1); ++channel)
        {
            const float value = first ? valueAt(index, channel) : mean(from, index, channel);
            // Two channels get a quarter of the height to either side of their own centre lines;
            // with more than two, the first two are shown. Mono uses the full height around the
            // middle.
            if (stereo)
                column(x, std::floor(centre + 0.5 + (channel == 0 ? -height / 4 : height / 4)), height / 4,
                       value);
            else
                column(x, centre, height / 2, value);
        }
        previous = index;
        // Ends the wave with the audio when the phrase is longer; the index limit above would
        // otherwise repeat the last value up to the phrase's right edge.
        if (position + step >= static_cast<double>(count)) break;
    }
    return true;
}

// Returns whether a title was drawn and fills drawnAt only in that case, so the caller must not
// use the position after false. limit cuts the title, while right is passed on for the override
// label.
bool PhraseEditorElement2::DrawPhraseTitle(PDrawSurface* surface, PhraseInstance* instance, const PRect& box,
                                           float limit, float right, float buttons, bool singleRow,
                                           bool audio, PPoint* drawnAt)
{
    TESKEditor* editor = TESKEditor::Current();
    const bool nameInRow = editor != nullptr && editor->Preferences().phrase_editor_daw_display_name != 0;
    if (instance->track == nullptr || titleKind <= 0 || (singleRow && !nameInRow)) return false;
    std::string text;
    if (titleKind == 2)
    {
        text = ArticulationName(instance->phrase_articulation, instance->controller_set,
                                instance->articulation_set, instance->articulation_hash);
    }
    else
    {
        if ((flags & EF_TRACK_NAME_IN_HEADER) != 0)
        {
            // With the track name on, "Piano" and a phrase "Verse" give "Piano:Verse". A phrase
            // without a name shows the track name alone, and then carries no ghost mark either.
            text = instance->track->GetDisplayName().String();
            if (!instance->definition.name.IsEmpty())
                text += std::string(":") + (instance->IsGhost() ? "['ghst'] " : "") +
                        instance->definition.name.String();
        }
        else
        {
            if (instance->IsGhost()) text = "['ghst'] ";
            text += instance->definition.name.String();
            // The suffix needs the flag, an amount and a mode together, so a transposition by zero
            // isn't mentioned.
            if ((instance->definition.flags & kTransposedDefinitionFlag) != 0 &&
                instance->transpose_amount != 0 && instance->transpose_mode != 0)
                text += " (Transposed)";
        }
    }
    PFormattedText& title = fPaint.Title();
    // The title object is shared. DrawPhraseNotes writes articulation names into it as well, so
    // the text is compared with what it holds now and set again when it differs.
    if (title.Text() != text.c_str()) title.SetText(text.c_str());
    title.SetColour(phrase_theme::Colour(instance->selected != 0 || instance == dropTargetInstance
                                             ? phrase_theme::kPhraseSelectedLabel
                                             : phrase_theme::kPhraseUnselectedLabel));
    int32_t ascent = 0, descent = 0, gap = 0;
    PFontManager::Get()->GetFontMetrics(title.Font(), &ascent, &descent, &gap);
    const PRect saved = surface->Clip();
    PRect narrowed = saved;
    // Only the right edge of the clip moves, so a long name stops at the limit, and a clip that
    // was already narrower is kept.
    narrowed.right = std::min(saved.right, limit);
    surface->SetClip(narrowed);
    // The text normally stands above the box, in the header. Audio and single rows put it inside
    // at the top. With the box at 100 and 32 pixels of buttons it starts at 134.
    const PPoint at{box.left + 2 + buttons, audio || singleRow ? box.top : box.top - ascent - 3};
    title.Draw(surface, &at);
    surface->SetClip(saved);
    *drawnAt = at;
    // Drawn after the clip is restored, so the title's limit doesn't cut it.
    DrawOverrideLabel(surface, instance, box, right);
    return true;
}

// Paints in two passes over the same list: first the notes on layer 0 with labels and velocity
// bars, then the higher overlap layers in rising order, so that an upper layer lies over a lower
// one. A rest generator's bar comes last.
void PhraseEditorElement2::DrawPhraseNotes(PDrawSurface* surface, PhraseInstance* instance, bool greyed)
{
    const uint32_t base = greyed ? kGreyedPhraseColour : GetPhraseBaseColor(instance);
    PhraseNoteList* list = GetNoteList(instance);
    if (list == nullptr) return;
    const int set = OverlapLayerSet();
    const int shape = CurrentNoteShape();
    const int64_t start = instance->start;
    // A note that ends exactly at viewStartTick or starts at viewEndTick is outside. Used by both
    // passes, so they agree on which notes count.
    auto visible = [&](const PhraseNoteEvent& note)
    {
        const int64_t at = start + note.start;
        return !note.IsDeleted() && at < viewEndTick && viewStartTick < at + note.length &&
               note.note_rendered >= -12;
    };
    auto offFrame = [&](float l, float t, float r, float b)
    { return b < fFrame.top || t > fFrame.bottom || r < fFrame.left || l >= fFrame.right; };
    const bool compactHits = (flags & EF_COMPACT) != 0 && (flags & EF_COMPACT_KEEPS_LENGTHS) == 0;
    int highestLayer = 0;
    for (PhraseNoteEvent& note : list->events)
    {
        if (!visible(note)) continue;
        // The cast has to come before the shift: as a signed byte, a mark with a count of 8 or
        // more would give a negative count.
        const uint8_t layerByte = static_cast<uint8_t>(note.editor_marks[set]);
        const int layer = layerByte & 0x0F;
        const int count = layerByte >> 4;
        // Higher layers are put off to the second pass. The highest one met here sets how many
        // rounds that pass makes.
        if (layer > 0)
        {
            highestLayer = std::max(highestLayer, layer);
            continue;
        }
        float l, t, r, b;
        GetNoteRect(instance, note, &l, &t, &r, &b);
        if (offFrame(l, t, r, b)) continue;
        // In overlap style 1 a note with another layer above it is made a pixel taller, so its
        // lower edge shows. With a count of 2, layer 0 is below 1 and gets the extra pixel.
        if (overlapStyle == 1 && count >= 2 && layer < count - 1) b += 1;
        // Leaves a gap before the next note on the row, but keeps very short notes at least one
        // pixel wide.
        r -= 2;
        if (r <= l) r = l + 1;
        uint32_t outline = 0;
        uint32_t fill = GetNoteColor(base, instance, &note, &outline);
        if (greyed) outline = kGreyedOutline;
        if (outline != 0)
        {
            const float height = b - t;
            if (rowHeight > 2 && rowHeight < 7)
            {
                // On low rows a full outline would swallow the note, so it is mixed with the fill,
                // more strongly the lower the note: a height of 3 takes 96/256 of the fill, a
                // height of 6 just 16/256.
                const uint32_t alpha = height == 3   ? 96
                                       : height == 4 ? 64
                                       : height == 5 ? 32
                                       : height == 6 ? 16
                                                     : 0;
                if (alpha != 0) outline = BlendColors(fill, outline, alpha);
            }
            else if (outline == 0xFF000000)
            {
                // A pure black outline on larger rows becomes a darker tone of the note's own
                // fill, about 73 percent of it.
                outline = ScaleChannels(fill, 187, 256, true);
            }
        }
        if (titleKind == 2 && note.articulation != PhraseNoteEvent::kNoArticulation)
        {
            const std::string name = ArticulationName(note.articulation, note.controller_set,
                                                      note.articulation_set, note.articulation_hash);
            if (!name.empty())
            {
                PFormattedText& block = fPaint.Title();
                block.SetText(name.c_str());
                block.SetColour(phrase_theme::Colour(instance->selected != 0
                                                         ? phrase_theme::kPhraseSelectedLabel
                                                         : phrase_theme::kPhraseUnselectedLabel));
                int32_t ascent = 0, descent = 0, gap = 0;
                PFontManager::Get()->GetFontMetrics(block.Font(), &ascent, &descent, &gap);
                const PPoint at{l + 2, t - ascent - descent};
                block.Draw(surface, &at);
            }
        }
        // Compact hits are icons of fixed size placed at the note's start, so the note's length
        // isn't visible. Icon 3 marks a selection and wins over the accent; the others follow the
        // level, with 2 for anything that is neither weak nor medium.
        if (compactHits)
        {
            const bool selectedHit =
                (instance->selected != 0 && (flags & EF_NO_SELECTION_HIGHLIGHT) == 0 && mode == EM_DISPLAY) ||
                ((mode == EM_EDIT_NOTES || mode == EM_LANE_EDIT) &&
                 (note.flags & PhraseNoteEvent::kSelected) != 0);
            const int which = selectedHit                                    ? 3
                              : note.level == PhraseNoteEvent::kWeakAccent   ? 0
                              : note.level == PhraseNoteEvent::kMediumAccent ? 1
                                                                             : 2;
            if (const PDrawSurface* icon = HitIcon(which); icon != nullptr)
                surface->DrawBitmap(icon, PRect{l - 7, t + 1, l + 9, t + 17}, pixel_mode::Blend);
            continue;
        }
        if ((flags & EF_DRUMS) != 0)
        {
            DrawNoteMark(surface, l, t, r, b, fill, outline);
            continue;
        }
        if (rowHeight > 1 && rowHeight != 2)
        {
            // A shape outside 0-3 draws nothing at all, label and velocity bar included.
            if (shape < 0 || shape > 3) continue;
            const float h = b - t;
            // Shapes 1 to 3 are handed a right edge pulled in by a share of the note's height: at
            // 10 pixels these are 4, 2 and 1. The label below gets the same narrowed box.
            const float shortening = shape == 1   ? std::floor(h * 0.4f)
                                     : shape == 2 ? std::floor(h * 0.2f)
                                     : shape == 3 ? std::floor(h * 0.1f)
                                                  : 0.0f;
            DrawNoteShape(shape, surface, l, t, r - shortening, b, fill, outline);
            if (velocityDrag != 0)
            {
                // The bar sits in the middle of the note inside its outline. A note 14 pixels high
                // has 12 inside: thickness 3, offset 4. Its length is the velocity's share of the
                // inner width, so 76 on 100 pixels gives 59.
                const double thickness = std::floor((b - t - 2) * 0.25 + 0.5);
                const double offset = std::floor((b - t - 2 - thickness) * 0.5);
                const double barLength = std::floor((r - l - 2) * LevelVelocity(note.level) / 127.0);
                const uint32_t tint = phrase_theme::Colour(phrase_theme::kVelocityBar);
                // The theme colour's alpha byte serves as the weight over the fill, so the bar
                // follows the note's colour.
                FillBox(surface, l + 1, t + 1 + offset, l + 1 + barLength, t + 1 + offset + thickness,
                        BlendColors(tint, fill, tint >> 24));
            }
            DrawNoteLabel(surface, instance, note, PRect{l, t, r - shortening, b});
        }
        else
        {
            // These rows are too low for an outline, so half of its colour goes into the fill and
            // a selected or special note can still be told apart by its tone.
            if (outline != 0) fill = BlendColors(outline, fill, 128);
            FillBox(surface, l, t, r, rowHeight == 2 ? b : t + 1, fill);
        }
    }

    // Compact lanes leave the higher layers out; notes hidden under others don't show there.
    if (overlapStyle > 0 && (flags & EF_COMPACT) == 0)
    {
        for (int k = 1; k <= highestLayer; ++k)
        {
            for (PhraseNoteEvent& note : list->events)
            {
                const uint8_t layerByte = static_cast<uint8_t>(note.editor_marks[set]);
                if ((layerByte & 0x0F) != k || !visible(note)) continue;
                const int count = layerByte >> 4;
                float l, t, r, b;
                GetNoteRect(instance, note, &l, &t, &r, &b);
                if (offFrame(l, t, r, b)) continue;
                if (overlapStyle == 1 && k < count - 1) b += 1;
                uint32_t outline = 0;
                const uint32_t fill = GetNoteColor(base, instance, &note, &outline);
                // Here a note needs an outline even where GetNoteColor gives none, as it lies over
                // another note and would merge with it. 5/8 of the fill turns 160 into 100.
                if (outline == 0) outline = ScaleChannels(fill, 5, 8, false);
                if (greyed) outline = kGreyedOutline;
                // The outline is weakened far more than in the first pass: at rows of 3 pixels
                // 229/256 of it is fill, and from 7 pixels up it stays as it is.
                const uint32_t alpha = rowHeight == 3   ? 0xE5
                                       : rowHeight == 4 ? 0xCC
                                       : rowHeight == 5 ? 0x99
                                       : rowHeight == 6 ? 0x66
                                                        : 0;
                if (alpha != 0) outline = BlendColors(fill, outline, alpha);
                if (rowHeight > 1 && rowHeight != 2)
                    DrawNoteShape(shape, surface, l, t, r, b, fill, outline);
                else
                    FillBox(surface, l, t, r - 1, rowHeight == 2 ? t + 2 : t + 1, fill);
            }
        }
    }

    const PhraseController* generator = instance->definition.note_generator.get();
    if (generator != nullptr && (generator->flags & PhraseControllerFlags::kRestGenerator) != 0)
    {
        // A stand-alone event that never enters the list. It spans the phrase at one pitch and
        // lets GetNoteColor and GetNoteRect place and colour the bar like a note.
        PhraseNoteEvent bar(0, instance->GetLength(), 60, 127);
        uint32_t outline = 0;
        const uint32_t fill = GetNoteColor(base, instance, &bar, &outline);
        float l, t, r, b;
        GetNoteRect(instance, bar, &l, &t, &r, &b);
        // Draws a bar with taller ends. For a note from 100 to 120, c is 110 and radius 4, so the
        // bar fills 106 to 115 and the ends 102 to 119.
        const double c = std::floor(b * 0.5 + t * 0.5 + 0.5);
        const double radius = std::floor((b - t) * 0.2);
        FillBox(surface, l + 1, c - radius, r - 1, c + radius + 1, fill);
        FillBox(surface, l + 1, c - 2 * radius, l + 1 + radius, c + 2 * radius + 1, fill);
        FillBox(surface, r - 1 - radius, c - 2 * radius, r - 1, c + 2 * radius + 1, fill);
    }
}

namespace
{
std::string LabelAccidental(int alteration)
{
    switch (alteration)
    {
    case 2:
        return "\u266F\u266F";
    case 1:
        return "\u266F";
    case -1:
        return "\u266D";
    case -2:
        return "\u266D\u266D";
    default:
        return "";
    }
}

// A scale degree as its accidental and roman numeral (1 the root).
std::string ScaleDegreeText(int degree, int alteration)
{
    // Degrees outside the table are pulled to its first or last numeral, so a degree of 0 reads as
    // the root instead of indexing before the array.
    const int index = std::clamp(degree, 1, static_cast<int>(kUnicodeRomanNumerals.size())) - 1;
    return LabelAccidental(alteration) + kUnicodeRomanNumerals[static_cast<size_t>(index)];
}

// A chord tone as its accidental and its number above the root (1, 3, 5, 7, 9 ...).
std::string ChordDegreeText(int degree, int alteration)
{
    // A chord tone shows at most one sharp or flat, unlike a scale degree, which may show two.
    // Degree 5 altered by -2 gets a single flat.
    return LabelAccidental(std::clamp(alteration, -1, 1)) + std::to_string(degree);
}
} // namespace

void PhraseEditorElement2::DrawNoteLabel(PDrawSurface* surface, PhraseInstance* instance,
                                         const PhraseNoteEvent& note, const PRect& rect)
{
    const bool locked = (note.flags & PhraseNoteEvent::kFrozen) != 0;
    // Notes of 10 pixels or less have no room for text. A frozen note is labelled even with labels
    // turned off; it then falls to the last branch below and shows its lock mark with the pitch
    // name.
    if (rect.bottom - rect.top <= 10 || (noteLabelKind <= 0 && !locked)) return;
    std::string text = locked ? "['lock'] " : "";
    char name[kNoteNameBufferSize];
    TESKEditor* editor = TESKEditor::Current();
    // Without an editor the defaults are chord degrees and absolute names on, octave offsets off.
    const bool chordDegrees = editor == nullptr || editor->Preferences().use_chord_degree_for_labels != 0;
    const bool absoluteToo = editor == nullptr || editor->Preferences().display_absolute_note_in_labels != 0;
    const bool octaveOffsets =
        editor != nullptr && editor->Preferences().display_octave_offset_in_labels != 0;
    if (noteLabelKind == 1)
    {
        // The names follow the harmony where the note sounds.
        if (chordDegrees && instance->track != nullptr)
            if (Song* song = instance->track->GetSong(); song != nullptr)
                if (SongFragment* fragment = song->GetFragmentAt(instance->start + note.start, -1))
                {
                    // Where the song gives no chord or scale, the last one found stays in
                    // currentChord and currentScale and is used for the name.
                    if (const BasicChord* chord = fragment->GetChord()) currentChord = *chord;
                    if (const Scale* scale = fragment->GetScale(0)) currentScale = *scale;
                }
        text += note.GetHarmonicName(&currentScale, &currentChord).String();
    }
    else if (noteLabelKind == 3)
    {
        // Each note class has its own wording: a name outside the scale, a roman numeral for a
        // scale degree, a number for a chord tone. A note of another class adds nothing here, and
        // its label consists of the parts added below.
        if (note.note_class == PhraseNoteEvent::kOutOfScaleNote)
            text += GetNoteNameText(note.class_index, name, &currentScale, true);
        else if (note.note_class == PhraseNoteEvent::kScaleNote)
            text += ScaleDegreeText(note.label_number, note.label_accidental);
        else if (note.note_class == PhraseNoteEvent::kChordNote)
            text += chordDegrees ? ChordDegreeText(note.label_number, note.label_accidental)
                                 : "#" + std::to_string(note.class_index);
    }
    if (noteLabelKind == 1 || noteLabelKind == 3)
    {
        // A note set an octave or more away from the harmony it follows says by how many, as the note's own
        // description does, when the user asks for it.
        if (octaveOffsets && note.oct != 0) text += PString::Format("%+d Oct", note.oct).String();
        // An absolute note gets no extra pitch name. For the others the sounding pitch follows an
        // arrow, because a degree alone doesn't tell which key is played.
        if (absoluteToo && (note.flags & PhraseNoteEvent::kAbsolute) == 0)
        {
            text += " \u25B8";
            text += GetNoteNameWithOctave(note.note_rendered, name, &currentScale, true);
        }
    }
    else
    {
        text += GetNoteNameWithOctave(note.note_rendered, name, &currentScale, true);
    }
    // The label for this row height is selected first, since SetRowLabelText names no label itself
    // and the size measured below depends on both.
    PFormattedText& label = fPaint.SelectRowLabel(true, rowHeight);
    fPaint.SetRowLabelText(text.c_str());
    // In display mode the phrase's selection decides, in the two editing modes the note's own.
    // DrawPhraseNotes chooses its compact hit icon by the same test, so change them together.
    const bool highlighted =
        (instance->selected != 0 && (flags & EF_NO_SELECTION_HIGHLIGHT) == 0 && mode == EM_DISPLAY) ||
        ((mode == EM_EDIT_NOTES || mode == EM_LANE_EDIT) && (note.flags & PhraseNoteEvent::kSelected) != 0);
    label.SetColour(phrase_theme::Colour(highlighted ? phrase_theme::kNoteSelectedLabel
                                                     : phrase_theme::kNoteUnselectedLabel));
    int32_t width = 0, height = 0;
    label.GetSize(&width, &height);
    const PRect saved = surface->Clip();
    // Intersected with the note's box, so a long label is cut at the note's edge and doesn't run
    // over the next one.
    surface->SetClip(saved & rect);
    // Centred in the row above its one-pixel gap: at a row height of 20 and text of 13 pixels,
    // floor(6 * 0.5 + 0.5) puts it 3 pixels down.
    const PPoint at{rect.left + 2, rect.top + std::floor((rowHeight - 1 - height) * 0.5f + 0.5f)};
    label.Draw(surface, &at);
    surface->SetClip(saved);
}
