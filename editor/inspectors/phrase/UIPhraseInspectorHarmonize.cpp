// 'Har!': chords for the inspected melody (or the selected phrases' melody together), written into the
// composition's structure.
#include "editor/inspectors/phrase/UIPhraseInspector.h"

#include "editor/TESKEditor.h"
#include "editor/songview/SongEditorContext.h"
#include "editor/songview/SongView.h"
#include "framework/FourCC.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Harmonizer.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <climits>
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

bool UIPhraseInspector::HarmonizeCommand(uint32_t code, PMessage* message)
{
    if (code == FourCC("rule"))
    {
        const char* name = nullptr;
        if (message->FindString("rulename", &name) == 0 && name != nullptr) fRuleSetName = name;
        return false;
    }
    if (code != FourCC("Har!")) return false;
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
    PString report;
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
        HarmonizeMelody(held, algorithm, scale, fRuleSetName.String(), melody,
                        static_cast<uint32_t>(option("startwith") | option("endwith")), option("chrdpos"),
                        option("invertchrd"), option("allow23and6"), dominant, option("expectedness"),
                        nullptr, &report);
        held->UpdateStructure();
        merged.reset();
        TESKEditor::UnlockSong(held);
    }
    if (!report.IsEmpty()) ErrorFeedback(report.String());
    if (auto* songEditor = dynamic_cast<SongEditorContext*>(SongEditor()); songEditor != nullptr)
        if (SongView* view = songEditor->GetSongView()) view->RebuildLayout();
    if (locked) window->UnlockWindow();
    Broadcast("SongStructureChanged", false);
    Do("Auto-Harmonizing");
    return false;
}
