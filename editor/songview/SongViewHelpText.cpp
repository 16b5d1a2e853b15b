// The song view's help text, shown when the pointer rests: what the spot under the pointer does. The
// structure strip lists its gestures; a master-track chord names itself, its scale and tempo and the chord
// gestures; in the header column each small control says what a click on it does, and a lane's piano
// keyboard how it scrolls and zooms.
#include "editor/songview/SongView.h"

#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "framework/FourCC.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "theory/BasicChord.h"
#include "theory/PitchClass.h"
#include "theory/Scale.h"
#include "ui/toolkit/UIElementWindow.h"

#include <cmath>
#include <cstdint>
#include <string>

namespace
{
// In this editing mode the keyboard strip of a lane's header yields empty help, though it still
// claims the point.
constexpr int32_t kIdeaToolMode = 4;
constexpr uint32_t kChordNameStyle = 15;

constexpr const char* kStructureStripHelp =
    "[b]Drag[/b] to rearrange lines.\n[b]Shift-drag[/b] to rearrange parts.\n[b]Ctrl-drag[/b] to zoom.\n"
    "[b]Alt-click[/b] to split/join lines.\n[b]Double-click[/b] to zoom in to a line.\n"
    "[b]Shift-double-click[/b] to zoom in to a part.\n[b]Right-click[/b] to select the line on the "
    "timeline.\n[b]Shift-right-click[/b] to select the part on the timeline.";
constexpr const char* kKeyboardStripHelp =
    "Drag the piano keyboard (or use the mouse wheel) to move the notes vertically.\nCtrl-drag (or "
    "Ctrl-mouse "
    "wheel) will zoom the keyboard.\nDouble-click will reset the piano keyboard to its default view.";
// Used twice: by the track table's drag entry and by the composite track's case in
// HeaderControlHelpText, so an edit here changes both.
constexpr const char* kTrackDragHelp =
    "[m]Drag track as MIDI[/m].\n\nTo drag only the timeline selection:\nRight-click the 'Drag Composition' "
    "button (['flmu'])\nand select 'Timeline Selection'.";
constexpr const char* kChordDragHelp =
    "[m]Drag chords as MIDI[/m].\nShift-drag to use voice leading.\n\nTo drag only the timeline selection:\n"
    "Right-click the 'Drag Composition' button (['flmu'])\nand select 'Timeline Selection'.";
constexpr const char* kControllerViewHelp =
    "Click for MIDI CC rendering options.\nMIDI CC can be edited as individual 'events' or continuous "
    "'curves'.\n\nIn 'curves' mode a click inserts CC events smartly, as densely as the curve's slope "
    "needs;\nin 'events' mode they are inserted at equal times, down to 1/1024 resolution.";

// Pairs a header control's id with a fixed text. The text points to a string literal, so a pointer
// handed out by FindHelp stays valid for the whole run.
struct header_help
{
    uint32_t id;
    const char* text;
};

// Only texts that do not depend on any state belong here, because the lookup sees nothing but the
// id. The same id may mean something else on another kind of row, so each kind has its own table
// or case.
constexpr header_help kMasterHeaderHelp[] = {
    {FourCC("AAAA"), "Select master track A.\nRight-click to open context menu."},
    {FourCC("BBBB"), "Select master track B.\nRight-click to open context menu."},
    {FourCC("cde1"), "Set chord naming scheme (letters or universal notation)"},
    {FourCC("drgM"), kChordDragHelp},
    {FourCC("gene"), "Generate master track only."},
    {FourCC("guit"), "Enable displaying guitar chords"},
    {FourCC("idea"), "When enabled the master track will be regenerated, otherwise it remains unchanged."},
    {FourCC("keyb"),
     "Click to override master track chords from your MIDI keyboard.\nWhen no keys are held down, the "
     "master track chords are used."},
    {FourCC("prev"), "Enable chord preview when clicking on a chord."},
    {FourCC("view"), "Set chord color scheme."},
    {FourCC("voic"), "Open chord voicing editor below the master track."},
};

// The mute, solo, envelope, folder and generate controls are left out on purpose: their wording
// depends on the track and is chosen in HeaderControlHelpText after this table has been searched.
constexpr header_help kTrackHeaderHelp[] = {
    {FourCC("abso"),
     "Click to convert notes to absolute MIDI notes.\nNote: phrase generators are turned into ordinary "
     "phrases."},
    {FourCC("chor"),
     "Click to convert notes to chord-relative.\nNote: this will not affect phrase generators.\n"
     "Ctrl-click to convert phrase generators too.\nAlt-click to replace master track chords."},
    {FourCC("scal"),
     "Click to convert notes to scale-relative.\nNote: this will not affect phrase generators.\n"
     "Ctrl-click to convert phrase generators too."},
    {FourCC("drgM"), kTrackDragHelp},
    {FourCC("eye_"), "Click to show/hide notes of the included tracks in the folder track."},
    {FourCC("idea"), "Enable/disable inclusion in idea generation."},
    {FourCC("view"), "Track display options"},
    {FourCC("vst "), "Open instrument plug-in editor window."},
};

// Linear search in which the first match wins. An unknown id gives nullptr, which the caller turns
// into empty help.
const char* FindHelp(const header_help* table, size_t count, uint32_t id)
{
    for (size_t i = 0; i < count; ++i)
        if (table[i].id == id) return table[i].text;
    return nullptr;
}

const char* MuteHelp(const Track& track)
{
    return track.IsEffectivelyMuted() ? "Track is muted.\nClick to unmute."
                                      : "Track is not muted.\nClick to mute.";
}

const char* SoloHelp(const Track& track)
{
    return track.GetSolo() != 0 ? "Track is solo.\nClick to give up solo status."
                                : "Track is not solo.\nClick to make it solo.";
}

// A tempo with two decimals, whatever the locale.
std::string TempoText(float tempo)
{
    // Rounds to whole hundredths first, so that the rest is integer work and no locale can put a
    // comma in: 120.456 becomes 12046, then "120." and "46".
    const auto hundredths = static_cast<long long>(std::llround(static_cast<double>(tempo) * 100.0));
    std::string text = std::to_string(hundredths / 100) + ".";
    const long long fraction = hundredths % 100;
    // Without the padding 90.05 (9005 hundredths, fraction 5) would read "90.5".
    if (fraction < 10) text += "0";
    return text + std::to_string(fraction);
}
} // namespace

// Tries the lanes first and the header column second. The two lookups split the view at the
// header's width, so one point is never accepted by both. The lane lookup also succeeds where no
// band lies; the row is then null and the help comes out empty.
void SongView::UpdateHelpText(PPoint point)
{
    // Leaves the help text as it was, rather than clearing it; UpdateHoverCursor does nothing in
    // this mode either.
    if (editing_mode == 5) return;
    UIElementWindow* window = Window();
    // Built without the lock when the window's thread is busy elsewhere: it only reads.
    const bool locked = window != nullptr && window->TryLockWindow();
    PString text;
    PPoint hit = point;
    segmentinfo* row = nullptr;
    segmentphrase* cell = nullptr;
    PPoint local{0, 0};
    if (FindLaneSegmentAt(&hit, &row, &local, &cell))
    {
        // The strip's help does not depend on the cell. A chord's help needs a cell with a
        // fragment and a point strictly inside it: with x 100 and width 40, positions 101 to 139
        // count, while 100 and 140 give no text.
        if (row != nullptr && row->kind == segment_kind::SEG_STRUCTURE_STRIP)
            text.SetTo(kStructureStripHelp);
        else if (row != nullptr && row->kind == segment_kind::SEG_MASTER_TRACK && cell != nullptr &&
                 cell->fragment != nullptr && static_cast<int>(local.x) > cell->x &&
                 static_cast<int>(local.x) < cell->x + cell->width)
            text = ChordCellHelpText(*cell);
    }
    else
    {
        // The lane lookup adds the scroll to the point even when it returns false, so the header
        // lookup must start again from the original. With the frame at 0, a header 200 wide and a
        // scroll of 300, a pointer at 50 would otherwise arrive as 350 and be taken for a lane.
        hit = point;
        if (FindHeaderSegmentAt(&hit, &row, &local) && row != nullptr)
            text = HeaderControlHelpText(*row, local);
    }
    // Also called with an empty text, which replaces the hint of the spot the pointer has left.
    SetHelpText(text);
    if (locked) window->UnlockWindow();
}

// Builds the text in order: chord, scale, tempo, gestures. The cell's fragment must not be null;
// UpdateHelpText checks that before calling. A missing chord or scale is allowed and is reported
// as unassigned.
PString SongView::ChordCellHelpText(const segmentphrase& cell)
{
    const SongFragment* slot = cell.fragment;
    const bool locked = segment_lock.TryLock();
    std::string text;
    const BasicChord* found = slot->GetChord();
    const Scale* scale = slot->GetScale();
    // Works on a copy of the chord. With no chord assigned this is only a default placeholder, and
    // the uses below are guarded by found, so its contents never reach the text.
    BasicChord chord = found != nullptr ? *found : BasicChord();
    if (found != nullptr)
    {
        text = "[b]" + std::string(chord.GetName(kChordNameStyle, scale).String()) + "[/b]";
        // The layout marks the cells whose chord the scale in force does not hold.
        if ((chord.status & 1) != 0 || (cell.flags & segmentphrase::kOutOfScale) != 0)
            text += "\nChord has out of scale notes!";
        // These three compare the whole status, so at most one of them adds a line. The
        // out-of-scale warning can still stand above it, since the cell's flag alone is enough to
        // trigger that.
        if (chord.status == 2) text += "\nError: Chord could not be converted to relative!";
        if (chord.status == 4) text += "\nError: Not a 7-degree scale!";
        if (chord.status == 8) text += "\nError: Scale not suitable for harmonic functions!";
        text += "\n[*2](" + std::string(chord.GetFormulaText().String()) + ") (" +
                chord.GetNoteNamesText(scale).String() + ")[/*]";
    }
    else
        text = "Chord unassigned";
    // The bold tag opened here is closed in each of the two branches below; a new branch has to
    // close it too.
    text += "\n\nScale: [b]";
    if (scale != nullptr)
    {
        // With no chord the set is 0, so the scale's notes are listed without any being coloured.
        text += std::string(scale->GetName().String()) + "[/b]\n[*2]";
        // The chord's notes among the scale's, by pitch class (C is the set's highest bit).
        const int classes = found != nullptr ? chord.GetPitchClassSet() : 0;
        for (int i = 0; i < scale->intervals.Count(); ++i)
        {
            // Folds root plus interval into 0 to 11. The second step matters for negative sums, as
            // % keeps the sign in C++: 9 + 5 = 14 gives 2, and -1 gives 11.
            const int pitch = ((scale->root + scale->intervals[i]) % 12 + 12) % 12;
            // Pitch 0 tests 0x800 and pitch 11 tests 0x001. A C major triad is 0x890, so E (pitch
            // 4, bit 0x080) is marked and D (pitch 2, bit 0x200) is not.
            const bool marked = (classes & (0x800 >> pitch)) != 0;
            // Added before the colour tag, so the comma keeps the normal colour.
            if (i > 0) text += ", ";
            if (marked) text += "[c:00FF30]";
            text += GetNoteName(pitch, false, scale, true).String();
            if (marked) text += "[/c]";
        }
        text += "[/*]";
    }
    else
        text += "unassigned[/b]";
    text += "\n\nTempo: [b]" + TempoText(slot->GetTempo()) + " BPM[/b]";
    text +=
        "\n\n[b]Alt-click[/b] to split/join chords.\n[b]Shift-drag[/b] the edge to stretch selected chords."
        "\nHolding [b]Ctrl[/b] preserves harmonic rhythm,\nholding [b]Alt[/b] swaps chords during dragging.";
    if (locked) segment_lock.Unlock();
    PString out;
    out.SetTo(text.c_str(), static_cast<int>(text.size()));
    return out;
}

// Settles the keyboard strip first, then finds the control under the point and picks a text by the
// row's kind and the control's id. The point is in scrolled coordinates, as FindHeaderSegmentAt
// returns it. No match at any stage gives an empty string.
PString SongView::HeaderControlHelpText(segmentinfo& row, PPoint local)
{
    PString out;
    const int32_t kind = row.kind;
    Track* track = row.track;
    // A lane's piano keyboard lies at the right end of its header.
    if ((kind == segment_kind::SEG_TRACK || kind == segment_kind::SEG_COMPOSITE_TRACK) &&
        row.piano_roll != nullptr &&
        (track == nullptr ||
         (track->type != Track::kTypeAudio && track->type != Track::kTypeFolder && track->showKeyboard != 0)))
    {
        // The strip ends at row.x, where the lanes begin: with row.x 200 and a keyboard 60 wide,
        // points right of 140 belong to it. Widths of 8 or less are ignored. On a plain track the
        // song's dawView must also be 0; a composite track skips that test.
        const float keyboard = row.piano_roll->keyboardWidth;
        if (keyboard > 8 && local.x > static_cast<float>(row.x) - keyboard &&
            (kind == segment_kind::SEG_COMPOSITE_TRACK || song == nullptr || song->dawView == 0))
        {
            // Returns even when no text was set, so controls lying in the strip's area are not
            // looked up.
            if (editing_mode != kIdeaToolMode) out.SetTo(kKeyboardStripHelp);
            return out;
        }
    }
    // Rows use their own control list unless they are of one of the four kinds below, whose lists
    // belong to the view itself.
    TObjectList<mini_element_info*>* list = row.controls.get();
    if (kind == segment_kind::SEG_TIMELINE) list = &header_items_2;
    if (kind == segment_kind::SEG_MASTER_TRACK) list = &header_items_1;
    if (kind == segment_kind::SEG_COMPOSITE_TRACK) list = &header_items_3;
    if (kind == segment_kind::SEG_VOICING_TRACK) list = &header_items_4;
    const mini_element_info* control = HeaderControlAt(list, local);
    if (control == nullptr) return out;
    const uint32_t id = control->id;
    // A control that carries its own track speaks for that one; otherwise the row's track is
    // meant. Either may be missing, so texts that read the track check owner first.
    Track* owner = control->track != nullptr ? control->track : track;
    const char* text = nullptr;
    switch (kind)
    {
    case segment_kind::SEG_TIMELINE:
        if (id == FourCC("stru")) text = "Click to display parts and lines at the top of the timeline.";
        break;
    case segment_kind::SEG_MASTER_TRACK:
        text = FindHelp(kMasterHeaderHelp, std::size(kMasterHeaderHelp), id);
        break;
    case segment_kind::SEG_CONTROLLER_LANE:
        if (id == FourCC("view")) text = kControllerViewHelp;
        if (id == FourCC("mute")) text = "Mute/unmute MIDI CC events";
        break;
    case segment_kind::SEG_COMPOSITE_TRACK:
        if (id == FourCC("drgM")) text = kTrackDragHelp;
        // The wording follows the song's current mode; without a song the disabled text is shown.
        if (id == FourCC("over"))
            text =
                song != nullptr && song->compositeOverwriteMode != 0
                    ? "Composite track overwrite mode enabled:\n- tracks are automatically selected based on "
                      "phrase selection\n- clicking on a track will move all selected phrases to that track"
                    : "Composite track overwrite mode disabled. Enable it\nto select tracks automatically "
                      "based on phrase\nselection and move phrases to the track that you select.";
        if (id == FourCC("tred"))
            text = "Enabling or disabling editing, or hiding the track in the composite track.";
        if (id == FourCC("trmu") && owner != nullptr) text = MuteHelp(*owner);
        if (id == FourCC("trso") && owner != nullptr) text = SoloHelp(*owner);
        if (id == FourCC("view")) text = "Composite track display options";
        break;
    case segment_kind::SEG_TRACK:
        // The table covers the fixed texts. The ids tested below are not in it, so the lookup
        // gives nullptr for them and they set the text themselves. Leaving early without an owner
        // keeps whatever the table found.
        text = FindHelp(kTrackHeaderHelp, std::size(kTrackHeaderHelp), id);
        if (owner == nullptr) break;
        if (id == FourCC("enve"))
            text = owner->envelopesExpanded != 0
                       ? "Envelopes are displayed for editing.\nClick to hide envelopes."
                       : "Envelopes are hidden.\nClick to show them.\n(First you need to add MIDI "
                         "controllers\nor "
                         "variations to a track and turn a\nparameter into an envelope)";
        if (id == FourCC("fold"))
            text = owner->folderOpen != 0 ? "Folder is open.\nClick to collapse tracks."
                                          : "Folder is closed.\nClick to show tracks.";
        if (id == FourCC("gene"))
            text = owner->type == Track::kTypeFolder ? "Generate all (enabled) tracks in folder!"
                                                     : "Generate track!";
        if (id == FourCC("mute")) text = MuteHelp(*owner);
        if (id == FourCC("solo")) text = SoloHelp(*owner);
        break;
    case segment_kind::SEG_END_ROW:
        if (id == FourCC("ADDt")) text = "Click to add an instrument track";
        break;
    default:
        break;
    }
    // A null text means that nothing is known for this control, and the result stays empty.
    if (text != nullptr) out.SetTo(text);
    return out;
}
