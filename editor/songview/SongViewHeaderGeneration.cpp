// The generate buttons of the master track header and of the track headers: the master track's chords, or a
// track's (or a folder's tracks') phrases, made anew in the part the page shows, by the composition
// generator's target and repeat count.
#include "editor/TESKEditor.h"
#include "editor/songview/SongEditorContext.h"
#include "editor/songview/SongView.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "ui/toolkit/UIElementWindow.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace
{
constexpr int kTargetReplaceSelection = 2;
constexpr int kTargetReplaceCurrentPart = 3;
constexpr const char* kNoPartMessage = "To use 'Replace Part' first open a part\nby double-clicking on it!";
constexpr const char* kNoSelectionMessage = "'Replace Selection' requires valid timeline selection!";

// Holds the window lock for its scope when it could be taken.
class HeaderWindowLock
{
public:
    explicit HeaderWindowLock(UIElementWindow* window)
        : fWindow(window != nullptr && window->LockWindow() ? window : nullptr)
    {
    }
    ~HeaderWindowLock()
    {
        if (fWindow != nullptr) fWindow->UnlockWindow();
    }
    HeaderWindowLock(const HeaderWindowLock&) = delete;
    HeaderWindowLock& operator=(const HeaderWindowLock&) = delete;
    bool Held() const { return fWindow != nullptr; }

private:
    UIElementWindow* fWindow;
};

// The first line of the part: the span the repeat count copies.
SongFragment* FirstLineOf(SongFragment* part)
{
    return part != nullptr && part->CountChildren() > 0 ? part->ChildAt(0) : nullptr;
}
} // namespace

void HeaderGeneration::ShowHeaderError(const PString& text)
{
    fView.last_feedback = text;
    if (auto* window = dynamic_cast<UIWindowBase*>(fView.Window()))
        UIWindowBase::ShowErrorFeedback(window, text);
}

SongFragment* HeaderGeneration::GenerationPart(bool* valid, std::pair<int32_t, int32_t>* range)
{
    *valid = true;
    *range = {0, 0};
    fView.song->UpdateStructure();
    SongFragment* view = fView.ActiveViewFragment();
    const int32_t start = view != nullptr ? view->start : 0;
    SongFragment* part = SongFragment::FindFragmentAt(start, fView.song->GetRootFragment(), 1);
    const int32_t target = fView.song->generatorSettings.target;
    if (target == kTargetReplaceCurrentPart)
    {
        if (part == nullptr || part->length <= 0)
        {
            ShowHeaderError(PString(kNoPartMessage));
            *valid = false;
        }
        else
            *range = {part->start, part->start + part->length};
    }
    if (target == kTargetReplaceSelection)
    {
        *range = fView.HighlightedRange();
        if (range->first >= range->second)
        {
            ShowHeaderError(PString(kNoSelectionMessage));
            *valid = false;
        }
        else
            // The selection is generated in the part that holds its start.
            part = SongFragment::FindFragmentAt(range->first, fView.song->GetRootFragment(), 1);
    }
    return part;
}

void HeaderGeneration::GenerateMasterTrackFromHeader()
{
    fView.last_press_handler = "generate master track";
    if (fView.song == nullptr) return;
    {
        HeaderWindowLock lock(fView.Window());
        // Changing the structure needs the window: without its lock nothing is generated.
        if (lock.Held() || fView.Window() == nullptr)
        {
            bool valid = true;
            std::pair<int32_t, int32_t> range;
            SongFragment* part = GenerationPart(&valid, &range);
            if (!valid) return;
            PString messages;
            if (fView.song->generatorSettings.target >= kTargetReplaceSelection)
            {
                // New chords are made in a scratch part and written over the range alone; what they say
                // about the range is not shown.
                if (SongFragment* scratch =
                        fView.song->PrepareGenerationPart(messages, range.first, range.second, true))
                {
                    fView.song->PlaceChordSlots(scratch->start, scratch->length, range.first);
                    fView.song->RemoveGenerationPart(scratch);
                }
                fView.song->InvalidateTracks(range.first, range.second, true);
                fView.song->UpdateStructure();
            }
            else if (part != nullptr)
            {
                fView.song->GenerateProgressionForPart(part, messages);
                RepeatFirstLine(part);
                fView.song->SetStructureChanged(true);
                fView.song->InvalidateTracks(0, SongView::kWholeSongEnd, true);
                fView.song->UpdateStructure();
                if (!messages.IsEmpty()) ShowHeaderError(messages);
            }
            regenerated = 1;
            fView.RebuildLayout();
        }
    }
    fView.RecordUndo("Master track generated");
    fView.BroadcastChange("TrackContentsChanged", nullptr);
}

void HeaderGeneration::RepeatFirstLine(SongFragment* part)
{
    const int32_t repeats = fView.song->generatorSettings.repeatCount;
    SongFragment* first = FirstLineOf(part);
    if (first == nullptr || repeats <= 0) return;
    for (int i = 1; i <= repeats && i < part->CountChildren(); ++i)
    {
        SongFragment* line = part->ChildAt(i);
        SongFragment* copy = part->ChildAt(i - 1)->Clone();
        part->InsertChildBefore(copy, line);
        part->RemoveChild(line);
    }
}

void HeaderGeneration::GenerateTrackFromHeader(Track* track)
{
    fView.last_press_handler = "generate track";
    if (fView.song == nullptr || track == nullptr) return;
    PString messages;
    const bool inRange = fView.song->generatorSettings.target >= kTargetReplaceSelection;
    {
        // A track is generated with the window's lock when it can be had, and without it otherwise.
        HeaderWindowLock lock(fView.Window());
        bool valid = true;
        std::pair<int32_t, int32_t> range;
        SongFragment* part = GenerationPart(&valid, &range);
        if (!valid) return;
        std::vector<Track*> affected;
        if (track->type == Track::kTypeFolder)
        {
            for (Track* member : fView.song->tracks)
                if (member->folderId == track->id && member != track) affected.push_back(member);
        }
        else
            affected.push_back(track);
        // A track that cannot be generated would lose its phrases to the run: none of them runs.
        PString refusal;
        bool refused = false;
        for (Track* each : affected)
            refused = each->LacksIdeaPhrases(&refusal) || refused;
        if (refused)
        {
            ShowHeaderError(refusal);
            return;
        }
        if (inRange)
            GenerateTracksInRange(affected, part, range.first, range.second, &messages);
        else if (part != nullptr)
            for (Track* each : affected)
                GenerateInPartWithRepeat(each, part, &messages);
    }
    if (!inRange && !messages.IsEmpty()) ShowHeaderError(messages);
    regenerated = 1;
    fView.RecordUndo("Idea generated in track");
    PostTrackContentsChanged(fView.OwningContext(), track, nullptr);
}

void HeaderGeneration::GenerateTracksInRange(const std::vector<Track*>& tracks, SongFragment* part,
                                             int32_t start, int32_t end, PString* messages)
{
    // The tracks are made anew over a scratch copy of the range's chords, and only that much of them goes
    // back: the rest of every track stays as it was.
    SongFragment* scratch = fView.song->PrepareGenerationPart(*messages, start, end, false);
    if (scratch == nullptr) return;
    // The repeat copies the part's first line length within the range, from its start.
    const SongFragment* first = FirstLineOf(part);
    const int32_t span = first != nullptr && first->length > 0 ? first->length : scratch->length;
    for (Track* each : tracks)
    {
        // The track's own phrases stand aside meanwhile: one reaching past the song's end into the scratch
        // part would be cut by what is made there.
        std::vector<PhraseInstance*> own = each->TakeOutPhrasesExcept(nullptr);
        each->Generate(scratch, messages);
        RepeatTrackSpan(each, scratch->start, span, scratch->start + scratch->length);
        each->PutBackPhrases(std::move(own));
    }
    for (Track* each : tracks)
    {
        each->DeletePhrasesInRange(start, end, true);
        each->CopyRange(scratch->start, scratch->length, start);
    }
    fView.song->RemoveGenerationPart(scratch);
    for (Track* each : tracks)
        each->MarkAllDirty(true);
}

void HeaderGeneration::RepeatTrackSpan(Track* track, int32_t s, int32_t a, int32_t end)
{
    const int32_t repeats = fView.song->generatorSettings.repeatCount;
    if (repeats <= 0 || a <= 0) return;
    int32_t b = s + a;
    for (int i = 0; i < repeats && b < end; ++i)
    {
        const int32_t length = std::min(a, end - b);
        track->DeletePhrasesInRange(b, b + length, true);
        track->CopyRange(s, length, b);
        b += a;
    }
    fView.song->SetStructureChanged(true);
    fView.song->UpdateStructure();
}

void HeaderGeneration::GenerateInPartWithRepeat(Track* track, SongFragment* part, PString* messages)
{
    track->Generate(part, messages);
    if (const SongFragment* first = FirstLineOf(part); first != nullptr && first->length > 0)
        RepeatTrackSpan(track, first->start, first->length, SongView::kWholeSongEnd);
    track->MarkAllDirty(true);
}
