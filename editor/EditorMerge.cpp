// Merging another composition (or an imported MIDI file's song) into the current one: the dialog that maps
// the loaded tracks, and the merge itself as one undo step.
#include "editor/EditorMerge.h"
#include "editor/EditorCommandTable.h"
#include "editor/TESKEditor.h"
#include "framework/Context.h"
#include "framework/PMessage.h"
#include "library/Instrument.h"
#include "library/InstrumentDB.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "ui/controls/DescriptorEntryPoints.h"
#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UILabelGroup.h"
#include "ui/toolkit/UIString.h"
#include "ui/window/UIWindowBase.h"

#include <cstdio>
#include <string>

namespace
{
constexpr int32_t kWholeSongEnd = 0x7FFFFF;
constexpr const char* kMergeRefusedText = "The composition is busy and was not merged.";
// The label's middle part: the instrument's group name, the name of the library file its record came from
// (without folder and extension), as the instrument menus name it. An instrument the library does not hold
// (a composition from another machine) has none.
PString InstrumentGroupName(const Instrument& instrument)
{
    PString name;
    if (InstrumentDB* library = GetInstrumentDB();
        library != nullptr && instrument.record != nullptr && library->HoldsRecord(instrument.record))
        GetRecordFileName(*library, &name, instrument.record);
    return name;
}

// A choice text inside a descriptor: the descriptor's own brackets and separators would end it early.
std::string DescriptorSafe(const char* text)
{
    std::string safe = text != nullptr ? text : "";
    for (char& c : safe)
        if (c == '{' || c == '}' || c == '[' || c == ']' || c == '=' || c == '(' || c == ')' || c == '\'')
            c = ' ';
    return safe;
}
template <typename Action> void PostMergeAction(UIWindowBase* window, Action action)
{
    window->PostLambda(
        [action](PMessage*, void*)
        {
            if (TESKEditor* editor = TESKEditor::Current()) (editor->Merge().*action)();
            return true;
        });
}
} // namespace

void AddMergeCommands(EditorCommandTable& table)
{
    table.Add(merge_command::kMerge,
              [](TESKEditor& editor, PMessage& message)
              {
                  if (const char* file = message.GetString("file", 0))
                      editor.Merge().MergeCompositionFile(file);
              });
}

CompositionMerge::CompositionMerge(TESKEditor& editor) : fEditor(editor) {}

CompositionMerge::~CompositionMerge() = default;

void CompositionMerge::MergeCompositionFile(const char* path)
{
    auto loaded = std::make_unique<Song>();
    if (path == nullptr || loaded->Load(path) != 0)
    {
        if (fEditor.GetWindow() != nullptr)
            UIWindowBase::ShowErrorFeedback(fEditor.GetWindow(), "File open error.");
        return;
    }
    MergeSongWithOptions(std::move(loaded), false);
}

void CompositionMerge::MergeSongWithOptions(std::unique_ptr<Song> loaded, bool midiFile)
{
    CloseMergeDialog();
    fMergeOptions.clear();
    fMergeSong = std::move(loaded);
    Song* current = fEditor.GetSong();
    if (fMergeSong == nullptr || current == nullptr)
    {
        fMergeSong.reset();
        return;
    }

    fMergeInsertionText.SetTo(midiFile ? "The imported MIDI file will be inserted at "
                                       : "The opened composition will be inserted at ");
    const int32_t end = current->rootFragment != nullptr ? current->rootFragment->length : 0;
    fMergeInsertionText += fEditor.FormatPosition(end);

    // A loaded track goes into the current track at its own index when their names are equal.
    for (int i = 0; i < fMergeSong->GetTrackCount(); ++i)
    {
        Track* source = fMergeSong->GetTrack(i);
        merge_track_options option;
        option.sourceTrackId = source->id;
        option.displayName = source->GetDisplayName();
        Track* same = i < current->GetTrackCount() ? current->GetTrack(i) : nullptr;
        if (same != nullptr && same->GetDisplayName() == option.displayName) option.targetTrackId = same->id;
        fMergeOptions.push_back(option);
    }

    UIWindowBase* window = fEditor.GetWindow();
    if (window == nullptr) return;
    auto* dialog = new UIElement(VERTICAL, "mergedialog", 0, 0);
    dialog->SetSizeLimits(200, 1600, 15, 1500, 0, 0);
    dialog->AddChild(new UIString(fMergeInsertionText.String(), false));
    dialog->AddChild(new UIString("Map loaded tracks to existing tracks:", false));
    for (size_t i = 0; i < fMergeOptions.size(); ++i)
    {
        merge_track_options& option = fMergeOptions[i];
        Track* source = fMergeSong->GetTrack(static_cast<int>(i));
        const PString label = PString::Format("%s (%s - %s):", option.displayName.String(),
                                              InstrumentGroupName(source->instrument).String(),
                                              source->instrument.name.String());
        std::string descriptor = "<AUTO>[{Add as new track=-1}";
        for (Track* target : current->tracks)
        {
            if (target->type == Track::kTypeAudio || target->id == Track::kPreviewTrackId) continue;
            descriptor += "{Add to '" + DescriptorSafe(target->GetDisplayName().String()) +
                          "'=" + std::to_string(target->id) + "}";
        }
        descriptor += "]";
        // The caption is set apart from the descriptor, whose syntax would eat the label's parentheses.
        if (UIElement* field =
                CreateUIElementFor(option.targetTrackId, descriptor.c_str(), [](UIElement*) {}))
            dialog->AddChild(new UILabelGroup(label.String(), field, UILabelGroup::kAlignWidth));
    }
    auto* buttons = new UIElement(HORIZONTAL, "mergebuttons", 0, 0);
    buttons->AddChild(CreateUIElementFromText("<->"));
    // Both buttons close the dialog they sit in: the work runs once the window has finished with the click.
    buttons->AddChild(CreateUIElementFor("[Cancel]", [window](UIElement*)
                                         { PostMergeAction(window, &CompositionMerge::CancelMerge); }));
    buttons->AddChild(CreateUIElementFor("[Merge!]", [window](UIElement*)
                                         { PostMergeAction(window, &CompositionMerge::MergeLoadedSong); }));
    dialog->AddChild(buttons);
    fMergeLayer = window->OpenStandardModalLayer2(dialog, "Merge compositions", 0, 0, nullptr);
}

bool CompositionMerge::MergeLoadedSong()
{
    if (fMergeSong == nullptr) return false;
    Song* song = fEditor.LockSong();
    if (song == nullptr)
    {
        // Nothing merged, so there is nothing to record either.
        if (fEditor.GetWindow() != nullptr)
            UIWindowBase::ShowErrorFeedback(fEditor.GetWindow(), kMergeRefusedText);
        CloseMergeDialog();
        return false;
    }

    Song& loaded = *fMergeSong;
    const int32_t insertAt = song->rootFragment->length;
    SongFragment* sourceRoot = loaded.rootFragment;
    while (sourceRoot != nullptr && sourceRoot->CountChildren() > 0)
    {
        SongFragment* part = sourceRoot->ChildAt(0);
        sourceRoot->children->RemoveItem(part);
        song->rootFragment->AddChild(part);
    }
    song->SetStructureChanged(false);
    song->currentFragment = nullptr;
    song->InvalidateTracks(0, kWholeSongEnd, true);
    song->UpdateStructure();

    for (const merge_track_options& option : fMergeOptions)
    {
        Track* track = loaded.DetachTrack(option.sourceTrackId);
        if (track == nullptr) continue;
        // Everything of the track moves behind the current composition, curve points at its start included.
        track->InsertTime(-1, insertAt);
        if (option.targetTrackId == -1)
        {
            track->id = 0;
            song->AddTrack(track);
            track->MarkAllDirty(true);
            continue;
        }
        Track* target = song->GetTrackByID(option.targetTrackId);
        if (target != nullptr)
        {
            while (track->phrases.CountItems() > 0)
            {
                // Taken out without deleting: the list deletes what it removes through RemoveItem.
                PhraseInstance* p = track->phrases.RemoveAt(0);
                if (!target->AddPhrase(p, p->start)) delete p;
            }
        }
        delete track;
    }
    song->InvalidateTracks(0, kWholeSongEnd, true);
    fEditor.UnlockSong(song);

    // The views rebuild their bands for the new parts and tracks.
    if (Context* bus = fEditor.GetBusContext())
        bus->Broadcast("SongStructureChanged", nullptr, nullptr, 1, nullptr, false);
    fEditor.MarkCompositionModified();
    fEditor.Do("Composition merged");
    CloseMergeDialog();
    return true;
}

void CompositionMerge::CancelMerge()
{
    CloseMergeDialog();
}

void CompositionMerge::CloseMergeDialog()
{
    const uint32_t layer = fMergeLayer;
    fMergeLayer = 0;
    if (layer != 0 && fEditor.GetWindow() != nullptr) fEditor.GetWindow()->CloseLayer(layer, true, false);
    fMergeSong.reset();
}
