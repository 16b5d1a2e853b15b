/*
 * Fills the control lists of the band headers. A control is a mini_element_info holding a
 * four-character id, usually the track, song or curve it acts on, a starting size and the draw
 * function or button that shows it. Nothing is positioned here: the layout methods of SongView
 * later look some controls up by id and take others by index, so the order of the AddItem calls is
 * a contract between the two sides. Some optional controls are left out of the list altogether,
 * and the layout accepts not finding them.
 */
#include "editor/songview/SongViewHeaderItems.h"

#include "editor/TESKEditor.h"
#include "editor/songview/MiniElementInfo.h"
#include "editor/songview/SongView.h"
#include "editor/songview/SongViewHeaderCallbacks.h"
#include "editor/songview/SongViewTheme.h"
#include "editor/songview/UILightWeightButton.h"
#include "framework/PFontManager.h"
#include "model/curves/MIDICCCurveList.h"
#include "model/song/Song.h"
#include "model/song/Track.h"

#include <cmath>

namespace
{
constexpr float kTitleWidth = 120.0f;
using Draw = mini_element_info::DrawFunction;

void AddSquare(SongView& view, header_items::List& list, uint32_t id, Draw draw, Track* track = nullptr)
{
    list.AddItem(new mini_element_info(id, track, draw, view.caption_size, view.caption_size));
}

// Like AddSquare, but the item is tied to the view's song instead of a track.
void AddSongSquare(SongView& view, header_items::List& list, uint32_t id, Draw draw)
{
    list.AddItem(new mini_element_info(id, view.song, draw, view.caption_size, view.caption_size));
}

void AddTitle(SongView& view, header_items::List& list, Draw draw, Track* track = nullptr)
{
    list.AddItem(new mini_element_info(FourCC("name"), track, draw, kTitleWidth, view.caption_size));
}

// Decided while a list is being filled. When this is false the idea and gene items are absent, not
// just unavailable, so the layout's lookups give null for them and the neighbouring controls close
// up.
bool IdeaControlsShown(const SongView& view)
{
    return view.editing_mode == 4 || view.show_idea_column != 0;
}

// R, G and B at 129/256, alpha kept: the colour of a button whose track holds some notes of its kind.
uint32_t HalfIntensity(uint32_t colour)
{
    // Integer division rounds down: 255 becomes 128 and 128 becomes 64, so 0xFFFF8000 turns into
    // 0xFF804000. No channel can exceed 128 afterwards, so the shifts below cannot spill into a
    // neighbouring channel.
    const uint32_t r = ((colour >> 16) & 0xFF) * 129 / 256;
    const uint32_t g = ((colour >> 8) & 0xFF) * 129 / 256;
    const uint32_t b = (colour & 0xFF) * 129 / 256;
    return (colour & 0xFF000000) | r << 16 | g << 8 | b;
}

struct note_kind_button
{
    uint32_t id;
    const char* caption;
    uint32_t colourEntry;
    float widthUnits;
};

// Keep abso last: the track layout takes its index as the end of this group and stacks whatever
// follows it as further rows.
constexpr note_kind_button kNoteKindButtons[] = {
    {FourCC("chor"), "Chord+", song_theme::kChordNote, 3.5f},
    {FourCC("scal"), "Scale+", song_theme::kScaleNote, 3.5f},
    {FourCC("abso"), "Abs", song_theme::kAbsoluteNote, 2.0f},
};

// Any id other than chor and scal falls through to the absolute field, so a new kind in the table
// needs its own case here. The result points into the track itself and is valid only as long as
// the track is.
const uint8_t* NoteSummary(const Track& track, uint32_t id)
{
    if (id == FourCC("chor")) return &track.noteKindChord;
    if (id == FourCC("scal")) return &track.noteKindScale;
    return &track.noteKindAbsolute;
}

void AddNoteKindButtons(SongView& view, header_items::List& list, Track* track)
{
    const float height = PFontManager::Get()->GetFontHeight() - 1;
    for (const note_kind_button& kind : kNoteKindButtons)
    {
        // With a null draw function these items are skipped when the layout asks for availability,
        // and DrawHeaderControls paints them through their button.
        auto* item =
            new mini_element_info(kind.id, track, nullptr, PFontManager::ScaleSize(kind.widthUnits), height);
        item->max_width = 200;
        // The colour is the theme's at the time the list is built, as a later theme change rebuilds it.
        const uint32_t colour = song_theme::Colour(kind.colourEntry);
        item->button = std::make_unique<UILightWeightButton>(kind.caption, 0xFFFFFFFF, 0xFF000000,
                                                             HalfIntensity(colour), colour);
        // The button gets the address of the track's field, not its value, so the track has to
        // outlive the button.
        item->button->bound_state = NoteSummary(*track, kind.id);
        // A pointer is captured because capturing the reference by value would copy the whole
        // view. The view and the track must both still exist when a click arrives.
        SongView* owner = &view;
        const uint32_t id = kind.id;
        item->button->on_click = [owner, track, id](UILightWeightButton* clicked)
        { owner->fNoteConversions.ConvertTrackNotes(track, id, clicked); };
        list.AddItem(item);
    }
}
} // namespace

namespace header_items
{
void FillTimelineHeader(SongView& view, List& list)
{
    AddTitle(view, list, DrawTimelineTitle);
    AddSquare(view, list, FourCC("stru"), DrawStructureButton);
}

// The layout reads the first nine entries by index: the handle is 0, the name 1, AAAA 2, BBBB 3,
// and keyb to guit are 4 to 8. Inserting a control among them would shift the later ones into the
// wrong places.
void FillMasterHeader(SongView& view, List& list)
{
    // The drag handle carries no track; the others belong to the view's song.
    AddSquare(view, list, FourCC("drgM"), DrawDragHandle);
    list.AddItem(
        new mini_element_info(FourCC("name"), view.song, DrawMasterTitle, kTitleWidth, view.caption_size));
    AddSongSquare(view, list, FourCC("AAAA"), DrawMasterAButton);
    AddSongSquare(view, list, FourCC("BBBB"), DrawMasterBButton);
    AddSongSquare(view, list, FourCC("keyb"), DrawKeyboardOverrideButton);
    AddSongSquare(view, list, FourCC("voic"), DrawVoicingButton);
    AddSongSquare(view, list, FourCC("view"), DrawMenuButton);
    AddSongSquare(view, list, FourCC("prev"), DrawChordPreviewButton);
    AddSongSquare(view, list, FourCC("guit"), DrawGuitarChordsButton);
    AddSongSquare(view, list, FourCC("cde1"), DrawChordNamingButton);
    // These two come after the indexed entries and, like cde1, are found by id, so leaving them
    // out moves nothing else.
    if (IdeaControlsShown(view))
    {
        AddSongSquare(view, list, FourCC("idea"), DrawIdeaButton);
        AddSongSquare(view, list, FourCC("gene"), DrawGenerateButton);
    }
}

// The layout takes these as entries 0, 1 and 2 and counts members from entry 3, so a fourth
// control here would break its grouping.
void FillCompositeHeader(SongView& view, List& list)
{
    AddTitle(view, list, DrawCompositeTitle);
    AddSquare(view, list, FourCC("view"), DrawMenuButton);
    AddSquare(view, list, FourCC("over"), DrawOverwriteButton);
}

// Adds exactly six entries in the order the composite layout unpacks them: bar and name for the
// upper row, then bar, mute, solo and edit for the lower one. The bars' 8 by 16 is only a starting
// size, since the layout fits them to their rows, while the name's height of 20 sets the height of
// the upper row.
void AddCompositeMember(SongView& view, List& list, Track* member)
{
    list.AddItem(new mini_element_info(FourCC("trc1"), member, DrawTrackColorBar, 8, 16));
    list.AddItem(new mini_element_info(FourCC("trnm"), member, DrawCompositeTrackName, 120, 20));
    list.AddItem(new mini_element_info(FourCC("trc2"), member, DrawTrackColorBar, 8, 16));
    AddSquare(view, list, FourCC("trmu"), DrawMuteButton, member);
    AddSquare(view, list, FourCC("trso"), DrawSoloButton, member);
    AddSquare(view, list, FourCC("tred"), DrawCompositeEditButton, member);
}

void FillVoicingHeader(SongView& view, List& list)
{
    AddTitle(view, list, DrawVoicingTitle);
    AddSquare(view, list, FourCC("view"), DrawMenuButton);
    AddSquare(view, list, FourCC("prev"), DrawVoicingPreviewButton);
}

void FillTrackHeader(SongView& view, List& list, Track* track)
{
    const int32_t type = track->type;
    // The audio handle has an id of its own, which the track layout tries only after drgM. A
    // folder gets no handle, and its header begins with the fold button.
    if (type == Track::kTypeAudio)
        AddSquare(view, list, FourCC("drgA"), DrawAudioDragHandle, track);
    else if (type == Track::kTypeMIDI || type == Track::kTypePercussion || type == Track::kTypeRhythm ||
             type == Track::kTypeGuitarTab)
        AddSquare(view, list, FourCC("drgM"), DrawDragHandle, track);
    AddTitle(view, list, DrawTrackName, track);
    AddSquare(view, list, FourCC("mute"), DrawMuteButton, track);
    AddSquare(view, list, FourCC("solo"), DrawSoloButton, track);
    AddSquare(view, list, FourCC("view"), DrawMenuButton, track);
    AddSquare(view, list, FourCC("enve"), DrawEnvelopeButton, track);
    AddSquare(view, list, FourCC("vst "), DrawPluginButton, track);
    if (IdeaControlsShown(view))
    {
        AddSquare(view, list, FourCC("idea"), DrawIdeaButton, track);
        AddSquare(view, list, FourCC("gene"), DrawGenerateButton, track);
    }
    AddSquare(view, list, FourCC("fold"), DrawFolderButton, track);
    AddSquare(view, list, FourCC("eye_"), DrawFolderNotesButton, track);

    // Without an editor there are no preferences to consult, and the buttons count as switched on.
    const bool buttonsOn =
        view.editor == nullptr || view.editor->Preferences().add_chord_scale_abs_track_buttons != 0;
    const bool notesTrack =
        type != Track::kTypeAudio && type != Track::kTypeFolder && type != Track::kTypePercussion;
    if (buttonsOn && notesTrack && view.editing_mode != 1) AddNoteKindButtons(view, list, track);
    // Controller rows go in last: the tall track layout stacks what follows abso, or what follows
    // fold when there are no note kind buttons.
    view.fHeaderSliders.AddTrackControllersToMiniElementList(list, track);
}

void FillControllerHeader(SongView& view, List& list, Track* track, MIDICCCurve* curve)
{
    list.AddItem(new mini_element_info(FourCC("name"), track, curve, DrawControllerName, kTitleWidth,
                                       view.caption_size));
    list.AddItem(new mini_element_info(FourCC("view"), track, curve, DrawMenuButton, view.caption_size,
                                       view.caption_size));
    list.AddItem(new mini_element_info(FourCC("mute"), track, curve, DrawMuteButton, view.caption_size,
                                       view.caption_size));
    // The sliders need the curve's index, found here by comparing pointers. Without a track, a
    // curve list or a match, the header keeps the three controls above, which the lane layout
    // reads as entries 0 to 2.
    if (track != nullptr && track->ccCurves != nullptr)
        for (int i = 0; i < track->ccCurves->CountCurves(); ++i)
            if (track->ccCurves->CurveAt(i) == curve)
                view.fHeaderSliders.AddMinMaxCCSliders(list, track, curve, i);
}
} // namespace header_items
