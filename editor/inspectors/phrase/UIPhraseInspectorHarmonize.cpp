// 'Har!': chords for the inspected melody (or the selected phrases' melody together), written into the
// composition's structure.
#include "editor/inspectors/phrase/UIPhraseInspector.h"

#include "editor/TESKEditor.h"
#include "editor/songview/SongEditorContext.h"
#include "editor/songview/SongView.h"
#include "framework/Context.h"
#include "framework/FourCC.h"
#include "framework/RunAsync.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Harmonizer.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <functional>
#include <memory>

namespace
{
// One melody of the selected phrases: their sounding notes at their places, from the earliest start.
std::unique_ptr<PhraseInstance> MergedMelody(const std::vector<PhraseInstance*>& phrases)
{
    int32_t first = INT32_MAX;
    int32_t last = 0;
    for (PhraseInstance* phrase : phrases)
    {
        first = std::min(first, phrase->start);
        last = std::max(last, phrase->start + phrase->GetLinkedLength());
    }
    auto merged = std::make_unique<PhraseInstance>();
    merged->definition.name = "Melody";
    merged->rendered_notes.Clear(last - first);
    for (PhraseInstance* phrase : phrases)
        for (int32_t i = 0; i < phrase->rendered_notes.CountEvents(); ++i)
        {
            PhraseNoteEvent note = *phrase->rendered_notes.events.ItemAt(i);
            note.start += phrase->start - first;
            merged->rendered_notes.AddEvent(note);
        }
    merged->definition.notes = merged->rendered_notes;
    merged->definition.length = last - first;
    merged->start = first;
    merged->length = last - first;
    merged->track = phrases.front()->track;
    return merged;
}
} // namespace

// One background search: the job it works on and the flag its Cancel sets. The thread holds this and
// nothing of the inspector; its end is queued to the window thread, which finds the inspector again by name.
struct UIPhraseInspector::harmonize_run
{
    std::unique_ptr<MelodyHarmonyJob> job;
    std::atomic<bool> cancel{false};
    Song* song = nullptr; // the composition the chords are for
    bool harmonyTrack = false;
};

namespace
{
// Queued to the window's looper, where the inspector's commands run.
void PostHarmonizeEnd(UIWindowBase* window, std::function<void()> end)
{
    if (window == nullptr) return;
    window->PostLambda(
        [end = std::move(end)](PMessage*, void*)
        {
            end();
            return true;
        });
}
} // namespace

bool UIPhraseInspector::HarmonizeCommand(uint32_t code, PMessage* message)
{
    if (code == FourCC("rule"))
    {
        const char* name = nullptr;
        if (message->FindString("rulename", &name) == 0 && name != nullptr) fRuleSetName = name;
        return false;
    }
    if (code == FourCC("HarC"))
    {
        // The search stops at its next step; nothing is written for it.
        if (fHarmonizeRun != nullptr && !fHarmonizeRun->cancel.exchange(true, std::memory_order_acq_rel))
            InfoFeedback("Auto-Harmonizing cancelled");
        return true;
    }
    if (code != FourCC("Har!")) return false;
    // One search at a time: the button is "Cancel" while one runs.
    if (fHarmonizeRun != nullptr) return true;
    Song* song = CurrentSong();
    if (fCurrentPhrase == nullptr || song == nullptr || fEditor == nullptr) return false;
    // The options as the Harmonize page shows them: a key never stored has the page's default.
    const auto option = [this](const char* key) { return HarmonizeOption(key); };
    const int32_t algorithm = option("algo");
    SongFragment* fragment = SongFragment::FindFragmentAt(fCurrentPhrase->start, song->GetRootFragment(), -1);
    if (fragment == nullptr) return false;
    const int32_t dominant = algorithm == 0   ? option("allowdom7")
                             : algorithm == 1 ? option("allow6th7th")
                                              : option("simplifyc");
    std::unique_ptr<MelodyHarmonyJob> job;
    UIWindowBase* window = fEditor->GetWindow();
    const bool locked = window != nullptr && window->LockWindow();
    if (Song* held = fEditor->LockSong())
    {
        const std::vector<PhraseInstance*> selection = EditorSelection();
        std::unique_ptr<PhraseInstance> merged = selection.size() > 1 ? MergedMelody(selection) : nullptr;
        PhraseInstance* melody = merged != nullptr ? merged.get() : fCurrentPhrase;
        // A composition without a scale of its own harmonises in the one its tracks fall back to.
        const Scale* scale = fragment->GetScale(0);
        if (scale == nullptr && melody->track != nullptr) scale = melody->track->GetScaleAt(melody->start);
        job = PrepareMelodyHarmony(held, algorithm, scale, fRuleSetName.String(), melody,
                                   static_cast<uint32_t>(option("startwith") | option("endwith")),
                                   option("chrdpos"), option("invertchrd"), option("allow23and6"), dominant,
                                   option("expectedness"));
        TESKEditor::UnlockSong(held);
    }
    if (locked) window->UnlockWindow();
    if (job == nullptr) return false;
    // Read when pressed: a box unticked while the search runs does not change what this run writes.
    const bool harmonyTrack = option("addharmony") != 0;

    // The rule search may take seconds: it runs on a thread of its own while the window goes on, with a
    // Cancel button in place of "Auto-Harmonize". The other algorithms answer at once.
    if (algorithm == harmonize::kRuleBased && window != nullptr)
    {
        auto run = std::make_shared<harmonize_run>();
        run->job = std::move(job);
        run->song = song;
        run->harmonyTrack = harmonyTrack;
        const bool started = RunAsync(
            [run, window]
            {
                RuleSearchLimits limits;
                limits.cancel = &run->cancel;
                FindMelodyHarmony(*run->job, limits);
                PostHarmonizeEnd(window,
                                 [run]
                                 {
                                     TESKEditor* editor = TESKEditor::Current();
                                     Context* bus = editor != nullptr ? editor->GetBusContext() : nullptr;
                                     auto* inspector =
                                         bus != nullptr
                                             ? dynamic_cast<UIPhraseInspector*>(bus->FindChild("Phrase"))
                                             : nullptr;
                                     if (inspector != nullptr) inspector->FinishHarmonize(run);
                                 });
            });
        if (started)
        {
            fHarmonizeRun = run;
            InfoFeedback("Auto-Harmonizing...");
            UpdateHarmonizationView();
            return false;
        }
        job = std::move(run->job);
    }
    FindMelodyHarmony(*job);
    WriteHarmony(*job, harmonyTrack);
    return false;
}

void UIPhraseInspector::FinishHarmonize(const std::shared_ptr<harmonize_run>& run)
{
    // An end of a search this inspector no longer waits for (it was made again meanwhile) changes nothing.
    if (run == nullptr || run != fHarmonizeRun) return;
    fHarmonizeRun = nullptr;
    UpdateHarmonizationView();
    if (run->cancel.load(std::memory_order_acquire)) return;
    // A composition replaced meanwhile is not the one the chords were found for.
    if (run->song != CurrentSong()) return;
    WriteHarmony(*run->job, run->harmonyTrack);
}

void UIPhraseInspector::CancelHarmonize()
{
    if (fHarmonizeRun != nullptr) fHarmonizeRun->cancel.store(true, std::memory_order_release);
    fHarmonizeRun = nullptr;
}

void UIPhraseInspector::WriteHarmony(MelodyHarmonyJob& job, bool harmonyTrack)
{
    if (fEditor == nullptr) return;
    PString report;
    UIWindowBase* window = fEditor->GetWindow();
    const bool locked = window != nullptr && window->LockWindow();
    if (Song* held = fEditor->LockSong())
    {
        WriteMelodyHarmony(held, job, nullptr, &report);
        held->UpdateStructure();
        // The track plays the new chords an octave down under the melody only; a track of that name kept
        // from an earlier run keeps its settings and loses only its phrases there.
        if (harmonyTrack && job.melody != nullptr)
            held->AddChordTrack("Harmony", -12, job.melody->start,
                                job.melody->start + job.melody->GetLength(), false, false);
        TESKEditor::UnlockSong(held);
    }
    if (!report.IsEmpty()) ErrorFeedback(report.String());
    if (auto* songEditor = dynamic_cast<SongEditorContext*>(SongEditor()); songEditor != nullptr)
        if (SongView* view = songEditor->GetSongView()) view->RebuildLayout();
    if (locked) window->UnlockWindow();
    Broadcast("SongStructureChanged", false);
    Do("Auto-Harmonizing");
}
