// Where a chord preview's phrase comes from: the phrase editor page, the composition's first selected phrase
// or the phrase browser's selection, with the messages the user gets when there is none.
#include "editor/PhraseEditHistory.h"
#include "editor/TESKEditor.h"
#include "editor/chords/ChordPreview.h"
#include "editor/chords/UIChordSettings.h"
#include "generate/generators/PhraseDB.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "ui/widgets/DatabaseUI.h"
#include "ui/window/UIWindowBase.h"

#include <functional>
#include <mutex>
#include <string>

namespace
{
using namespace chord_preview_option;

// Time of the latest preview made with several phrases selected; 0 means there was none yet. It is
// shared by all calls, whichever window they come from.
std::atomic<int64_t> gSourcesSeveralStamp{0};
// One hour in microseconds: 3600 seconds times 1,000,000.
constexpr int64_t kSourcesSeveralInterval = 3600LL * 1000000;

// A message in the spelling of where it shows: with a period in the asking window, without in the editor's.
void ShowSourceMessage(TESKEditor* editor, UIWindowBase* feedback, const char* text, bool error,
                       bool withoutPeriod)
{
    // Works on a copy, since at most one final period is cut off. With withoutPeriod set, it is
    // cut in the asking window too.
    std::string shown(text);
    if ((feedback == nullptr || withoutPeriod) && !shown.empty() && shown.back() == '.') shown.pop_back();
    // The asking window comes first, then the editor's; with neither the message is dropped.
    UIWindowBase* window =
        feedback != nullptr ? feedback : (editor != nullptr ? editor->GetWindow() : nullptr);
    if (window == nullptr) return;
    if (error)
        UIWindowBase::ShowErrorFeedback(window, shown.c_str());
    else
        UIWindowBase::ShowInfoFeedback(window, shown.c_str(), nullptr, true);
}

// The first fragment from the root down whose signature is valid; 4/4 when none is.
TimeSignature SourceSongSignature(Song* song)
{
    // Doubles as the stop signal: once it is set, the running loops end and further calls return
    // at once.
    SongFragment* found = nullptr;
    std::function<void(SongFragment*)> walk = [&](SongFragment* fragment)
    {
        if (fragment == nullptr || found != nullptr) return;
        // A fragment is tested before its children, so a valid signature on the root wins over
        // those deeper down.
        if (fragment->signature.IsValid())
        {
            found = fragment;
            return;
        }
        for (int i = 0; i < fragment->CountChildren() && found == nullptr; ++i)
            walk(fragment->ChildAt(i));
    };
    // Without a song the walk gets null and returns at once, which leads to the 4/4 default.
    walk(song != nullptr ? song->rootFragment : nullptr);
    return found != nullptr ? found->signature : TimeSignature::FourFour();
}

// Deleted events can still be in the list, so its size alone does not tell whether anything would
// sound.
bool SourcePhraseHasNotes(const PhraseDef& definition)
{
    for (const PhraseNoteEvent& note : definition.notes.events)
        if (!note.IsDeleted()) return true;
    return false;
}
} // namespace

// Fills out with a copy of the phrase and returns kTaken. The caller should use out only after
// that result: an empty phrase editor page, for one, is copied before it is found empty. The two
// transposition pointers may be null.
phrase_source_result TakePreviewPhrase(TESKEditor* editor, uint32_t what, UIWindowBase* feedback, int64_t now,
                                       PhraseDef& out, int32_t* transpose, int32_t* transposeMode,
                                       bool withoutPeriod)
{
    // Both are cleared before the first return, so they read 0 for the sources that have no
    // transposition of their own.
    if (transpose != nullptr) *transpose = 0;
    if (transposeMode != nullptr) *transposeMode = 0;
    // The word is compared as a whole, not bit by bit. kNoSource comes back without a message,
    // which leaves the report to the caller.
    if (what != kPhraseEditor && what != kSelectedPhrase && what != kBrowserPhrase)
        return phrase_source_result::kNoSource;
    if (editor == nullptr) return phrase_source_result::kMissing;
    if (what == kPhraseEditor)
    {
        // The chord selector's window previews while the editor's window edits: copied under the page's lock.
        PhraseEditHistory& history = editor->PhraseHistory();
        {
            std::lock_guard lock(history.PhraseLock());
            out.CopyFrom(history.EditedPhrase(), true);
        }
        // The test reads the copy after the lock is released, so no message is opened while the
        // page is locked.
        if (!SourcePhraseHasNotes(out))
        {
            ShowSourceMessage(editor, feedback, "Phrase Editor is empty, nothing to preview.", true,
                              withoutPeriod);
            return phrase_source_result::kMissing;
        }
        return phrase_source_result::kTaken;
    }
    if (what == kSelectedPhrase)
    {
        Song* song = editor->GetSong();
        PhraseInstance* first = nullptr;
        int selected = 0;
        // Goes through the tracks in order, so "first" means the lowest track index, not the
        // earliest in time. Counting goes on after the first hit: with one phrase selected on
        // track 0 and one on track 3, the first is used and the count is 2.
        for (int t = 0; song != nullptr && t < song->GetTrackCount(); ++t)
            for (PhraseInstance* phrase : song->GetTrack(t)->phrases)
                if (phrase->selected)
                {
                    if (first == nullptr) first = phrase;
                    ++selected;
                }
        if (first == nullptr)
        {
            ShowSourceMessage(editor, feedback, "Select one phrase in the composition to use for preview.",
                              true, withoutPeriod);
            return phrase_source_result::kMissing;
        }
        if (selected > 1)
        {
            // The stamp moves with each such preview, whether the notice is shown or not. Previews
            // at minutes 5, 45 and 85 show it once, because each gap is only 40 minutes.
            const int64_t last = gSourcesSeveralStamp.exchange(now);
            if (last == 0 || now - last >= kSourcesSeveralInterval)
                ShowSourceMessage(editor, feedback,
                                  "From multiple selected phrases the first one is used for preview.", false,
                                  withoutPeriod);
        }
        // The transposition belongs to the placed instance and not to its definition, so it is
        // handed over separately.
        out.CopyFrom(first->definition, true);
        if (transpose != nullptr) *transpose = first->transpose_amount;
        if (transposeMode != nullptr) *transposeMode = first->transpose_mode;
        return phrase_source_result::kTaken;
    }
    PhraseDB* library = GetPhraseDB();
    TList<DatabaseRecord*> selected;
    DatabaseUI::SelectedInContextTree(library, editor->GetBusContext(), &selected);
    if (selected.IsEmpty())
    {
        // The browser's own wording, wherever it shows.
        UIWindowBase* window = feedback != nullptr ? feedback : editor->GetWindow();
        if (window != nullptr)
            UIWindowBase::ShowErrorFeedback(window, "Please select a phrase in the browser to preview it");
        return phrase_source_result::kNoBrowserSelection;
    }
    // Just the first selected record counts. It is checked before the copy, so out is left
    // untouched when the record has no definition or no notes.
    const PhraseDef* definition = library->GetPhraseDef(selected.ItemAt(0));
    if (definition == nullptr || !SourcePhraseHasNotes(*definition)) return phrase_source_result::kMissing;
    out.CopyFrom(*definition, true);
    // A phrase never given a length lasts a bar of the composition.
    if (out.length <= 0)
    {
        // Only the copy gets the new length; the library's phrase stays as it is. The definition
        // and its note list each hold a length, and the two are kept equal.
        out.length = SourceSongSignature(editor->GetSong()).TicksPerBar();
        out.notes.length = out.length;
    }
    return phrase_source_result::kTaken;
}
