// Melody presets: the page's generation settings, scale, chords track, playback values and melody as one
// 'MelX' chunk, kept by a preset store of the page's own ("MelodyPresets", files "*.vqMLDY"; the store makes
// safe file names and writes through a temporary file).
#include "editor/melody/MelodyEditorContext.h"

#include "editor/chords/UIScaleController2.h"
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "framework/PApplication.h"
#include "framework/PBuffer.h"
#include "generate/generators/MelodyEditorSettings.h"
#include "library/GenericPresetDB.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteList.h"
#include "ui/toolkit/UIButton.h"
#include "ui/widgets/GenericPresetPanel.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>

namespace
{
constexpr int32_t kMelodyPresetTag = 0x4D656C58; // 'MelX'
constexpr const char* kMelodyPresetFolder = "MelodyPresets";
constexpr const char* kMelodyPresetExtension = "vqMLDY";
constexpr const char* kMelodyPresetError = "Preset error. Melody preset could not be loaded.";

// A short buffer gives 0 here rather than an error, and the caller decides what that becomes, such
// as a melody length of 1.
int32_t ReadPresetInt(PBuffer& in)
{
    int32_t value = 0;
    in.ReadInt32(&value); // past the end: 0
    return value;
}

// The window lock where it can be taken (its own thread may hold it) while the preset replaces the state.
class MelodyPresetLock
{
public:
    // Remembers whether the lock was really taken, so the destructor releases only what this
    // object holds. With no window or a refused lock the caller carries on unlocked.
    explicit MelodyPresetLock(UIWindowBase* window)
        : fWindow(window), fLocked(window != nullptr && window->LockWindow())
    {
    }
    ~MelodyPresetLock()
    {
        if (fLocked) fWindow->UnlockWindow();
    }
    MelodyPresetLock(const MelodyPresetLock&) = delete;
    MelodyPresetLock& operator=(const MelodyPresetLock&) = delete;

private:
    UIWindowBase* fWindow;
    bool fLocked;
};
} // namespace

// The order written here is the format: UnflattenPreset reads the parts back in the same order. A
// new value needs a higher kPresetVersion and a matching version test there, and the notes stay
// last.
void MelodyEditorContext::FlattenPreset(PBuffer& out) const
{
    MelodyEditorSettings* settings = Settings();
    out.AddInt32(kMelodyPresetTag);
    out.AddInt32(kPresetVersion);
    out.AddInt32(melodyLength);
    out.AddInt32(motiveCount);
    out.AddInt32(rhythmCount);
    out.AddInt32(rhythmFeel);
    int32_t tempoBits = 0;
    // The tempo's bits are kept in an integer so the float comes back exactly: 120.0f is stored as
    // 0x42F00000.
    std::memcpy(&tempoBits, &tempo, sizeof tempoBits);
    out.AddInt32(tempoBits);
    if (settings != nullptr)
        settings->Flatten(&out);
    else
        MelodyEditorSettings().Flatten(&out);
    scale.Flatten(&out);
    // The flag tells the reader whether chords follow; with 0 the next integer is already
    // playChordsTrack.
    out.AddInt32(chordsTrackOn != 0 ? 1 : 0);
    if (chordsTrackOn != 0) chordsTrack.Flatten(&out);
    out.AddInt32(playChordsTrack);
    out.AddInt32(chordsRootPosition != 0 ? 1 : 0);
    out.AddInt32(chordsVelocity);
    // Holds a place that the reader skips; dropping it on one side only would shift the chords
    // instrument index.
    out.AddInt32(0);
    out.AddInt32(chordsInstrumentIndex);
    // An empty list is still written when there is no working instance, since the reader expects
    // one.
    if (fWorkInstance != nullptr)
        fWorkInstance->edit_notes.Flatten(out);
    else
        PhraseNoteList(PhraseNoteList::kEmpty).Flatten(out);
}

// Returns 0 when everything was read, otherwise -1 or the code of the part that failed. Values
// read before a failure stay in place, and LoadPreset refreshes the page in either case. Older
// versions hold fewer parts: the scale comes with 2, the chords track with 3, the playback values
// with 4, while the notes end them all.
int32_t MelodyEditorContext::UnflattenPreset(PBuffer& in)
{
    MelodyEditorSettings* settings = Settings();
    int32_t tag = 0;
    int32_t version = 0;
    if (settings == nullptr || !in.ReadInt32(&tag) || tag != kMelodyPresetTag || !in.ReadInt32(&version) ||
        version < 1 || version > kPresetVersion)
        return -1;
    // Values past their range are brought inside it: a preset never makes the page unusable.
    melodyLength = std::clamp(ReadPresetInt(in), 1, kMaxMelodyQuarters);
    // For example, 0 becomes 1 and 12 becomes 8.
    motiveCount = std::clamp(ReadPresetInt(in), 1, 8);
    rhythmCount = std::clamp(ReadPresetInt(in), 1, 8);
    rhythmFeel = std::clamp(ReadPresetInt(in), 0, 3);
    const int32_t tempoBits = ReadPresetInt(in);
    float storedTempo = 0;
    std::memcpy(&storedTempo, &tempoBits, sizeof storedTempo);
    // Unlike the counts, a tempo out of range is dropped rather than clamped, and the page keeps
    // its current one.
    if (std::isfinite(storedTempo) && storedTempo >= 10.0f && storedTempo <= 999.0f) tempo = storedTempo;
    const int32_t read = settings->Unflatten(&in);
    if (read != 0) return read;
    // The page takes its counts from the settings when it renders: they carry the preset's.
    settings->melody_variety = motiveCount;
    settings->rhythm_variety = rhythmCount;
    settings->rhythm_feel = rhythmFeel;
    if (version >= 2)
    {
        // Read in any case, because more data follows it in the buffer; restoreScale only decides
        // whether it is used.
        Scale stored;
        if (in.AtEnd() || stored.Unflatten(&in) != 0) return -1;
        if (restoreScale != 0) scale = stored;
    }
    if (version >= 3)
    {
        chordsTrackOn = ReadPresetInt(in) != 0 ? 1 : 0;
        if (chordsTrackOn != 0)
        {
            // Read into a local first, so a failed read leaves the page's own chords as they were.
            ChordProgression stored;
            if (stored.Unflatten(&in) != 0)
            {
                chordsTrackOn = 0;
                return -1;
            }
            chordsTrack.CopyFrom(&stored, false);
        }
    }
    else
        chordsTrackOn = 0;
    if (version >= 4)
    {
        playChordsTrack = ReadPresetInt(in) != 0 ? 1 : 0;
        chordsRootPosition = ReadPresetInt(in) != 0 ? 1 : 0;
        chordsVelocity = std::clamp(ReadPresetInt(in), 1, 127);
        ReadPresetInt(in);
        chordsInstrumentIndex = std::max(ReadPresetInt(in), -1);
    }
    // The melody as it was rendered goes into both of the working instance's lists.
    PhraseNoteList rendered(PhraseNoteList::kEmpty);
    // Read completely before the working instance is touched, so a failure here leaves its notes
    // alone.
    const int32_t notesRead = rendered.Unflatten(in);
    if (notesRead != 0) return notesRead;
    RefreshWorkInstance();
    fWorkInstance->edit_notes = rendered;
    fWorkInstance->rendered_notes = rendered;
    return 0;
}

// Lays the saved notes over the rendering, cuts them to the phrase's length and recomputes the
// note range. LoadPreset copies the notes before UpdateMelody renders and calls this after it; in
// the other order the rendering would replace them.
void MelodyEditorContext::ShowStoredNotes(const PhraseNoteList& notes)
{
    if (fWorkInstance == nullptr) return;
    const int32_t length = fWorkInstance->length;
    fWorkInstance->edit_notes = notes;
    fWorkInstance->rendered_notes = notes;
    // Starting values outside 0..127, so the first valid note replaces both: 60, 67 and 64 give 60
    // and 67. With no valid note they stay 200 and -200.
    int16_t lowest = 200;
    int16_t highest = -200;
    for (PhraseNoteList* list : {&fWorkInstance->edit_notes, &fWorkInstance->rendered_notes})
    {
        list->length = length;
        // Runs backwards so a removal does not shift the events still to be checked. A note
        // starting exactly at the length is dropped too.
        for (int i = list->CountEvents() - 1; i >= 0; --i)
            if (list->events.ItemAt(i)->start >= length) list->events.RemoveAt(i);
    }
    for (const PhraseNoteEvent& event : fWorkInstance->edit_notes.events)
    {
        if (event.note_rendered < 0 || event.note_rendered > 127) continue;
        lowest = std::min(lowest, event.note_rendered);
        highest = std::max(highest, event.note_rendered);
    }
    fWorkInstance->edit_lowest = fWorkInstance->rendered_lowest = lowest;
    fWorkInstance->edit_highest = fWorkInstance->rendered_highest = highest;
    if (fPianoRoll != nullptr)
    {
        fPianoRoll->ComputeNoteRange();
        fPianoRoll->Invalidate();
    }
}

// The store is made on first use and kept. With a data folder of /data the presets lie in
// /data/MelodyPresets; with none the store gets an empty path.
GenericPresetDB& MelodyEditorContext::Presets()
{
    if (!fPresets)
    {
        std::string folder;
        if (PApplication* application = PApplication::Current())
        {
            const PString data = application->GetDataFolder();
            if (!data.IsEmpty()) folder = std::string(data.String()) + "/" + kMelodyPresetFolder;
        }
        fPresets = std::make_shared<GenericPresetDB>(folder.c_str(), kMelodyPresetExtension);
    }
    return *fPresets;
}

void MelodyEditorContext::SetPresetsFolder(const char* folder)
{
    fPresets = std::make_shared<GenericPresetDB>(folder, kMelodyPresetExtension);
}

bool MelodyEditorContext::LoadPreset(const char* group, const char* name)
{
    const GenericPreset* preset = Presets().FindPreset(group != nullptr ? group : "", name);
    if (preset == nullptr || Settings() == nullptr) return false;
    int32_t result = 0;
    std::optional<PhraseNoteList> stored;
    {
        MelodyPresetLock lock(Window());
        PBuffer data = preset->data.ReadingView();
        result = UnflattenPreset(data);
        if (result == 0) stored = WorkInstance()->edit_notes;
        // The settings get the page's scale and chords even after a failed read, so that both
        // agree when the melody is rendered below.
        Settings()->SetScale(&scale);
        if (chordsTrackOn != 0) Settings()->SetGlobalChords(true, chordsTrack, scale);
        Settings()->use_global_chords = chordsTrackOn != 0;
    }
    if (result != 0) Feedback(kMelodyPresetError, true);
    if (fScaleSelector != nullptr) fScaleSelector->SetScale(scale, false);
    RefreshChordBands();
    UpdateMelody(true, true);
    // The page shows the melody as it was saved, not a new rendering of it; a preset saved without notes
    // shows the rendering.
    if (stored && stored->CountEvents() > 0) ShowStoredNotes(*stored);
    return result == 0;
}

void MelodyEditorContext::ShowPresetsMenu(UIButton* button)
{
    auto* window = button != nullptr ? dynamic_cast<UIWindowBase*>(button->Window()) : nullptr;
    if (window == nullptr) return;
    // The panel loads and saves through these two callbacks, which hold the page's pointer, so the
    // page must outlive them.
    UIElement* panel = BuildPresetMenu(
        Presets(), "", "Melody Presets",
        [this](const char* group, const char* name)
        {
            LoadPreset(group, name);
            return false;
        },
        [this](const char*, PBuffer* data) { FlattenPreset(*data); });
    const layer_id id = window->OpenStandardModalLayer(button->GetFrame(), 1, panel, nullptr, 0, 0, {});
    window->SetLayerOpener(id, button);
}
