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

void SongView::ShowHeaderError(const PString& text)
{
    last_feedback = text;
    if (auto* window = dynamic_cast<UIWindowBase*>(Window())) UIWindowBase::ShowErrorFeedback(window, text);
}

SongFragment* SongView::GenerationPart(bool* valid)
{
    *valid = true;
    song->UpdateStructure();
    SongFragment* view = ActiveViewFragment();
    const int32_t start = view != nullptr ? view->start : 0;
    SongFragment* part = SongFragment::FindFragmentAt(start, song->GetRootFragment(), 1);
    const int32_t target = song->generatorSettings.target;
    if (target == kTargetReplaceCurrentPart && (part == nullptr || part->length <= 0))
    {
        ShowHeaderError(PString(kNoPartMessage));
        *valid = false;
    }
    if (target == kTargetReplaceSelection)
    {
        const std::pair<int32_t, int32_t> range = HighlightedRange();
        if (range.first >= range.second)
        {
            ShowHeaderError(PString(kNoSelectionMessage));
            *valid = false;
        }
        else
            // The selection is generated in the part that holds its start.
            part = SongFragment::FindFragmentAt(range.first, song->GetRootFragment(), 1);
    }
    return part;
}

void SongView::GenerateMasterTrackFromHeader()
{
    last_press_handler = "generate master track";
    if (song == nullptr) return;
    bool valid = true;
    SongFragment* part = nullptr;
    {
        HeaderWindowLock lock(Window());
        // Changing the structure needs the window: without its lock nothing is generated.
        if (lock.Held() || Window() == nullptr)
        {
            part = GenerationPart(&valid);
            if (!valid) return;
            if (part != nullptr)
            {
                PString messages;
                song->GenerateProgressionForPart(part, messages);
                RepeatFirstLine(part);
                song->SetStructureChanged(true);
                song->InvalidateTracks(0, kWholeSongEnd, true);
                song->UpdateStructure();
                if (song->generatorSettings.target < kTargetReplaceSelection && !messages.IsEmpty())
                    ShowHeaderError(messages);
            }
            regenerated = 1;
            RebuildLayout();
        }
    }
    RecordUndo("Master track generated");
    BroadcastChange("TrackContentsChanged", nullptr);
}

void SongView::RepeatFirstLine(SongFragment* part)
{
    const int32_t repeats = song->generatorSettings.repeatCount;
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

void SongView::GenerateTrackFromHeader(Track* track)
{
    last_press_handler = "generate track";
    if (song == nullptr || track == nullptr) return;
    PString messages;
    {
        // A track is generated with the window's lock when it can be had, and without it otherwise.
        HeaderWindowLock lock(Window());
        bool valid = true;
        SongFragment* part = GenerationPart(&valid);
        if (!valid) return;
        std::vector<Track*> affected;
        if (track->type == Track::kTypeFolder)
        {
            for (Track* member : song->tracks)
                if (member->folderId == track->id && member != track) affected.push_back(member);
        }
        else
            affected.push_back(track);
        if (part != nullptr)
            for (Track* each : affected)
                GenerateInPartWithRepeat(each, part, &messages);
    }
    if (song->generatorSettings.target < kTargetReplaceSelection && !messages.IsEmpty())
        ShowHeaderError(messages);
    regenerated = 1;
    RecordUndo("Idea generated in track");
    PostTrackContentsChanged(OwningContext(), track, nullptr);
}

void SongView::GenerateInPartWithRepeat(Track* track, SongFragment* part, PString* messages)
{
    track->Generate(part, messages);
    const int32_t repeats = song->generatorSettings.repeatCount;
    SongFragment* first = FirstLineOf(part);
    if (repeats > 0 && first != nullptr && first->length > 0)
    {
        const int32_t s = first->start;
        const int32_t a = first->length;
        int32_t b = s + a;
        for (int i = 0; i < repeats; ++i)
        {
            track->DeletePhrasesInRange(b, b + a, true);
            track->CopyRange(s, a, b);
            b += a;
        }
        song->SetStructureChanged(true);
        song->UpdateStructure();
    }
    track->MarkAllDirty(true);
}
