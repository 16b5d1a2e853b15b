#include "editor/TESKEditor.h"
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/songview/SongView.h"
#include "model/song/Song.h"
#include "model/song/Track.h"

#include <algorithm>

using namespace editing_flags;

namespace
{
// A folder's note view: every note in its own track's colour, vertically fitted and centred, no phrase
// headers, no note hits and no rubber band (it shows, it does not edit).
constexpr EditingFlags2 kFolderNoteViewFlags = 0x220800014B4B;
// Note shading and phrase backgrounds stay off in the folder's band.
constexpr EditingFlags2 kFolderNoteViewCleared = 0x2000B00;
// Velocity-shaded notes in the track colours.
constexpr int32_t kFolderNoteColouring = 139;
} // namespace

PhraseEditorElement2* SongView::BuildFolderNoteView(Track* folder, int32_t start, int32_t end)
{
    if (folder == nullptr || song == nullptr) return nullptr;
    auto* view = new PhraseEditorElement2(editor != nullptr ? editor->GetHub() : nullptr,
                                          kFolderNoteViewFlags, EM_DISPLAY);
    view->SetOwnerElement(this);
    view->flags &= ~kFolderNoteViewCleared;
    view->SetShowNoteNames(0);
    view->SetChordShading(0);
    view->SetScaleShading(0);
    piano_rolls.AddItem(view);
    folder_note_views.push_back(view);

    // Only the folder's own visible tracks: a folder inside it shows its tracks in its own band.
    for (Track* track : song->tracks)
        if (track != nullptr && track != folder && track->hidden == 0 && track->folderId == folder->id)
            view->AddTrack(track);

    const int32_t noteRow = editor != nullptr ? editor->Options().noteHeight : 32;
    const int32_t height = segments.empty() ? 0 : segments.back().height;
    view->SetTickRange(start, end);
    view->SetNoteColouring(kFolderNoteColouring);
    view->titleKind = 0;
    view->SetHorizontalZoom(LaneZoom(pixels_per_beat, view->maxPixelsPerQuarter));
    view->SetMinRows(12);
    view->SetNoteAreaHeight(static_cast<float>(height - 1));
    view->SetRowHeight(noteRow);
    view->SetPitchPadding(4);
    view->ComputeNoteRange();
    view->SetOverlapStyle(editor != nullptr ? editor->Options().overlap : 2);
    return view;
}

bool SongView::IsFolderNoteView(const PhraseEditorElement2* roll) const
{
    return roll != nullptr &&
           std::find(folder_note_views.begin(), folder_note_views.end(), roll) != folder_note_views.end();
}
