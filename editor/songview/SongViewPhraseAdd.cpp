// Completing a phrase a lane added for notes drawn outside every phrase: the lanes, the song's current
// fragment, the phrase inspector and the play cursor follow the new phrase, and the addition is one undo
// step.
#include "editor/TESKEditor.h"
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/songview/SongEditorContext.h"
#include "editor/songview/SongView.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"

#include <algorithm>
#include <utility>

namespace
{
constexpr const char* kCompositionPage = "Composition";
} // namespace

bool SongView::FinishPhraseAdd(bool commit)
{
    PhraseEditorElement2* lane = std::exchange(pending_phrase_editor, nullptr);
    // A lane the layout has let go of since is looked for, not read.
    if (lane == nullptr || !piano_rolls.HasItem(lane) || song == nullptr) return false;
    PhraseInstance* phrase = lane->TakeAddedPhrase(commit);
    if (phrase == nullptr) return false;
    Track* track = phrase->track;
    if ((phrase->flags & PhraseEditorElement2::kNewPhraseMark) != 0)
    {
        phrase->flags &= ~PhraseEditorElement2::kNewPhraseMark;
        song->UpdateStructure();
        if (SongFragment* root = song->GetRootFragment())
        {
            const int32_t tick = std::clamp(phrase->start, 0, std::max(root->length - 1, 0));
            if (SongFragment* deepest = SongFragment::FindFragmentAt(tick, root, -1))
                song->currentFragment = deepest;
        }
    }
    for (PhraseEditorElement2* each : piano_rolls)
        if (each != nullptr) each->currentTrack = track;
    if (Window() != nullptr) Invalidate();
    // The phrase inspector shows the phrase the selection change names.
    PostPhraseSelectionChanged(OwningContext(), phrase, lane);
    SetTimelinePosition(phrase->start + phrase->GetLength(), false, false);
    UpdateLayout(true);
    RecordUndo("Phrase added");
    if (editor != nullptr && editor->ActivePageBits() != 0 &&
        editor->ActivePageBits() != 1u << TESKEditor::MainPageNumber(kCompositionPage))
        editor->SelectMainTab(kCompositionPage);
    return true;
}
