// A song body as composition_view_fuzz reads and lays it out, then edited note by note: every track lane
// edits its notes (a guitar track's on its strings), a selection rule picks notes in every lane, the pointer
// passes over them and the picked notes are copied, then the view goes back to the arrangement
// (fuzz/SongViewFuzz.h).
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/songview/SelectionRule.h"
#include "fuzz/SongViewFuzz.h"
#include "model/song/Track.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace
{
constexpr float kPointerPlaces = 64;

void ShowNoteEditing(SongView& view, UIKitWindow* window, uint8_t pick)
{
    view.SetEditingMode(1);
    window->RecalculateLayout2(false);
    if (view.editing_mode.load() != 1) std::abort();
    const auto& rules = SongView::NoteSelectionRules();
    const uint32_t rule = rules[static_cast<size_t>(pick >> 3) % rules.size()].code;
    for (const segmentinfo& band : view.segments)
    {
        PhraseEditorElement2* lane = band.piano_roll;
        if (band.kind != segment_kind::SEG_TRACK || lane == nullptr || band.track == nullptr) continue;
        const bool tab = band.track->type == Track::kTypeGuitarTab;
        if (band.track->type != Track::kTypeFolder && lane->mode != (tab ? EM_TAB_EDIT : EM_LANE_EDIT))
            std::abort();
        lane->SelectNotesByRule(rule);
        // Every 37 pixels, or at 64 places spread over a lane wider than that: a long song's lanes are many
        // screens wide, and a pass over all of them every 37 pixels took a third of the target's time.
        const PRect frame = lane->GetFrame();
        const float step = std::max(37.0f, frame.Width() / kPointerPlaces);
        for (float x = frame.left; x < frame.right; x += step)
            lane->MouseMoved(PPoint{x, (frame.top + frame.bottom) / 2}, UI_TRANSIT_INSIDE, nullptr);
        lane->MouseMoved(PPoint{frame.right + 1, frame.top}, UI_TRANSIT_EXITED, nullptr);
    }
    view.CopySelectedNotesToClipboard();
    window->RunFrame();
    view.SetEditingMode(0);
    window->RecalculateLayout2(false);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::unique_ptr<Song> song = song_view_fuzz::ReadSong(data, size);
    if (song == nullptr) return 0;
    const auto pick = static_cast<uint8_t>(size);
    song_view_fuzz::LineByLine shown(*song, pick);
    shown.ShowRows(false);
    ShowNoteEditing(*shown.view, shown.window, pick);
    return 0;
}
