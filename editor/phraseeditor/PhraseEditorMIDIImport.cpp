// What a MIDI file dropped on a lane may ask before its preview is kept: the track of the file to take,
// whether its controller curves come along (and get lanes of their own in the track), whether the silence
// before the first note goes, and which key-switch notes transposition leaves alone. The answers stay for the
// next drop while the program runs.
#include "editor/phraseeditor/PhraseEditorElement2.h"

#include "editor/TESKEditor.h"
#include "editor/phraseeditor/DroppedMIDIPhrases.h"
#include "fileio/MIDIDropContext.h"
#include "framework/Context.h"
#include "framework/FourCC.h"
#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "model/curves/MIDICCCurve.h"
#include "model/curves/MIDICCCurveList.h"
#include "model/curves/MIDICCNames.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteListRange.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "theory/PitchClass.h"
#include "ui/toolkit/UICheckBox.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UIString.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

namespace
{
constexpr uint32_t kImportTrackCode = FourCC("ImTr");
constexpr uint32_t kImportNoteCode = FourCC("ImNo");
constexpr uint32_t kImportTextColour = 0xFF0000;
// The track menu's entry for every track of the file, a track each.
constexpr int32_t kAllTracks = -1;
constexpr const char* kAllTracksText = "All tracks, a track each";
// The found controllers' names wrap once a line grows past this many characters.
constexpr size_t kImportFoundLineLength = 60;

UIString* ImportText(const char* text)
{
    return new UIString(text, kImportTextColour, 0, 0, 0);
}

// A phrase of the dropped file's track: its first, when it holds a note.
const PhraseInstance* ImportableFirstPhrase(Song* song, int index)
{
    Track* track = song != nullptr && index < song->GetTrackCount() ? song->GetTrack(index) : nullptr;
    if (track == nullptr || track->GetPhraseCount() == 0) return nullptr;
    const PhraseInstance* first = track->GetPhrase(0);
    return first->definition.notes.CountEvents() > 0 ? first : nullptr;
}

// One end of a key-switch range: the 128 notes by name. A low end set above the high one (or a high end below
// the low one) takes the other end's note.
UIMenuField* KeySwitchChooser(int16_t* value, const int16_t* low, const int16_t* high, bool lowEnd,
                              const char* help)
{
    auto* notes = new UIPopUp;
    for (int note = 0; note < 128; ++note)
        notes->AddItem(new UIMenuItem(GetNoteName(note, true, nullptr, false).String(), kImportNoteCode));
    notes->ItemAt(*value)->SetMarked(true);
    auto* field = new UIMenuField("", GetNoteName(*value, true, nullptr, false).String(), 0, notes,
                                  UIMF_MARK_CHOSEN | UIMF_SHOW_MARKED,
                                  [value, low, high, lowEnd](UIMenuField* chooser, UIMenuItem* chosen)
                                  {
                                      int note = chooser->GetPopUp()->IndexOf(chosen);
                                      if (note < 0) return;
                                      note = lowEnd ? std::min<int>(note, *high) : std::max<int>(note, *low);
                                      *value = static_cast<int16_t>(note);
                                      UIPopUp* menu = chooser->GetPopUp();
                                      for (int i = 0; i < menu->CountItems(); ++i)
                                          menu->ItemAt(i)->SetMarked(i == note);
                                      chooser->SetLabel(GetNoteName(note, true, nullptr, false).String());
                                      chooser->Invalidate();
                                  });
    field->SetHelpText(help);
    return field;
}

// The check box and its two choosers of one key-switch range.
UIElement* KeySwitchRow(const char* caption, int32_t* lock, int16_t* low, int16_t* high)
{
    auto* row = new UIElement(HORIZONTAL, caption, 0, 0);
    auto* box = new UICheckBox(caption, uint32_t(0), nullptr, false);
    box->SetHelpText("Select if you want to lock key-switch notes to prevent transposition.");
    box->SetState(*lock != 0 ? 1 : 0);
    UIMenuField* from =
        KeySwitchChooser(low, low, high, true, "Select the lowest note of the key-switch range");
    UIMenuField* to =
        KeySwitchChooser(high, low, high, false, "Select the highest note of the key-switch range");
    from->SetEnabled(*lock != 0);
    to->SetEnabled(*lock != 0);
    box->SetClickHandler(
        [lock, from, to](UIButton* clicked)
        {
            *lock = clicked->GetState() != 0 ? 1 : 0;
            from->SetEnabled(*lock != 0);
            to->SetEnabled(*lock != 0);
        });
    row->AddChild(box);
    row->AddChild(from);
    row->AddChild(ImportText("to"));
    row->AddChild(to);
    return row;
}
} // namespace

PhraseEditorElement2::midi_import_settings& PhraseEditorElement2::MIDIImportSettings()
{
    static midi_import_settings settings;
    return settings;
}

Song* PhraseEditorElement2::GetDropImportSong() const
{
    if (fDragPreviews.active == 0 || fDragPreviews.phraseDrag != 0) return nullptr;
    return importSong;
}

bool PhraseEditorElement2::SelectImportTrack(int index)
{
    Song* song = GetDropImportSong();
    const PhraseInstance* source = ImportableFirstPhrase(song, index);
    PhraseInstance* shown = ShownDragPreview();
    if (source == nullptr || shown == nullptr) return false;
    const int32_t at = shown->start;
    const bool inLane = fDragPreviews.IsShown(shown);
    if (inLane) fDragPreviews.TakeOut(shown);
    // The chosen track's phrase takes the shown reading's place: a one-track file has no other reading.
    auto* replacement = new PhraseInstance(*source, false);
    dropped_midi::CopyImportedCurvesOf(*song->GetTrack(index), *replacement);
    replacement->track = nullptr;
    replacement->id = 0;
    replacement->edit_notes = replacement->definition.notes;
    replacement->SetPosition(at);
    PhraseInstance*& slot = fDragPreviews.ShownReading();
    delete slot;
    slot = replacement;
    // A choice is no hover: the preview waits for a render that holds the song.
    fDragPreviews.waitsForSong = 1;
    if (inLane) fDragPreviews.Insert(replacement, at);
    fDragPreviews.waitsForSong = 0;
    fDragPreviews.Redraw();
    return true;
}

void PhraseEditorElement2::UpdateFoundText(MIDICCCurveList* curves)
{
    if (importFoundText == nullptr) return;
    const bool any = curves != nullptr && curves->CountCurves() > 0;
    std::string found;
    if (any)
    {
        std::string line;
        for (int i = 0; i < curves->CountCurves(); ++i)
        {
            if (!line.empty()) line += ", ";
            line += GetMIDICCName(curves->CurveAt(i)->Controller());
            if (line.size() > kImportFoundLineLength)
            {
                found += line + "\n";
                line.clear();
            }
        }
        if (!line.empty()) found += line + "\n";
        while (!found.empty() && found.back() == '\n')
            found.pop_back();
    }
    importFoundText->SetText(("Found: " + (any ? found : std::string("none"))).c_str());
    if (importControllersBox != nullptr) importControllersBox->SetEnabled(any);
    if (importLanesBox != nullptr)
        importLanesBox->SetEnabled(any && MIDIImportSettings().importControllers != 0);
}

UIElement* PhraseEditorElement2::BuildMIDIImportWithCCElement(MIDICCCurveList* curves)
{
    midi_import_settings& settings = MIDIImportSettings();
    auto* column = new UIElement(VERTICAL, "midi import options", 0, 0);

    // The file's tracks that hold notes, by name or number.
    Song* song = GetDropImportSong();
    std::vector<UIMenuItem*> entries;
    const int count = song != nullptr ? song->GetTrackCount() : 0;
    for (int t = 0; t < count; ++t)
    {
        const PhraseInstance* first = ImportableFirstPhrase(song, t);
        if (first == nullptr) continue;
        const int notes = first->definition.notes.CountEvents();
        const PString& name = song->GetTrack(t)->GetDisplayName();
        const PString text = name.IsEmpty() ? PString::Format("Track %d (%d notes)", t, notes)
                                            : PString::Format("%s (%d notes)", name.String(), notes);
        auto* item = new UIMenuItem(text.String(), kImportTrackCode);
        if (item->Message() != nullptr) item->Message()->AddInt32("track", t);
        entries.push_back(item);
    }
    // Below the tracks a file of several tracks comes in whole, a track each, unless one of them is chosen.
    if (offerAllTracks != 0 && callbacks.allTracksChosen && entries.size() > 1)
    {
        auto* all = new UIMenuItem(kAllTracksText, kImportTrackCode);
        if (all->Message() != nullptr) all->Message()->AddInt32("track", kAllTracks);
        entries.insert(entries.begin(), all);
        allTracksChosen = 1;
    }
    auto* tracks = new UIPopUp;
    for (UIMenuItem* item : entries)
    {
        item->SetMarked(tracks->CountItems() == 0);
        tracks->AddItem(item);
    }
    const PString firstLabel = tracks->CountItems() > 0 ? tracks->ItemAt(0)->Label() : PString("");
    auto* trackRow = new UIElement(HORIZONTAL, "import track", 0, 0);
    trackRow->AddChild(ImportText("Import track:"));
    trackRow->AddChild(new UIMenuField(
        "", firstLabel.String(), 0, tracks, UIMF_MARK_CHOSEN | UIMF_SHOW_MARKED,
        [this](UIMenuField*, UIMenuItem* chosen)
        {
            int32_t track = -1;
            if (chosen->Message() == nullptr || chosen->Message()->FindInt32("track", &track) != 0) return;
            // All tracks keep the preview shown: the choices of the layer apply to each of them.
            allTracksChosen = track == kAllTracks ? 1 : 0;
            if (track != kAllTracks) SelectImportTrack(track);
            PhraseInstance* shown = ShownDragPreview();
            UpdateFoundText(shown != nullptr ? shown->definition.curves.get() : nullptr);
        }));
    column->AddChild(trackRow);

    auto* trim = new UICheckBox("Trim silence", uint32_t(0), nullptr, false);
    trim->SetState(settings.trimSilence != 0 ? 1 : 0);
    trim->SetClickHandler([](UIButton* box) { MIDIImportSettings().trimSilence = box->GetState() != 0; });
    column->AddChild(trim);

    auto* controllers = new UIElement(VERTICAL, "import controllers", 0, 0);
    controllers->SetSpacing(0);
    auto* boxes = new UIElement(HORIZONTAL, "import controller boxes", 0, 0);
    importControllersBox = new UICheckBox("Import MIDI CC's", uint32_t(0), nullptr, false);
    importControllersBox->SetHelpText(
        "Select if you want to import the MIDI CC's.\nThe MIDI CC's are attached to "
        "the phrase\nso moving the phrase will move the CC's with it.");
    importControllersBox->SetState(settings.importControllers != 0 ? 1 : 0);
    importLanesBox = new UICheckBox("and display CC lane(s)", uint32_t(0), nullptr, false);
    importLanesBox->SetHelpText(
        "Display CC lane below the track.\nThis inserts the MIDI CC to the track (if not already added).");
    importLanesBox->SetState(settings.showControllerLanes != 0 ? 1 : 0);
    UICheckBox* lanes = importLanesBox;
    importControllersBox->SetClickHandler(
        [lanes](UIButton* box)
        {
            MIDIImportSettings().importControllers = box->GetState() != 0;
            lanes->SetEnabled(box->GetState() != 0);
        });
    importLanesBox->SetClickHandler([](UIButton* box)
                                    { MIDIImportSettings().showControllerLanes = box->GetState() != 0; });
    boxes->AddChild(importControllersBox);
    boxes->AddChild(importLanesBox);
    controllers->AddChild(boxes);
    auto* foundRow = new UIElement(HORIZONTAL, "import found", 0, 0);
    const float indent = std::floor(PFontManager::ScaleSize(1.0f) * 1.5f);
    foundRow->AddChild(new UIElement(PRect(0, 0, indent, 1), nullptr, 0, indent, indent, 1, 1, NO_RESIZE, 0));
    importFoundText = ImportText("Found: ");
    foundRow->AddChild(importFoundText);
    controllers->AddChild(foundRow);
    column->AddChild(controllers);

    column->AddChild(KeySwitchRow("Lower key-switch range:", &settings.lockLowerKeySwitches,
                                  &settings.lowerLow, &settings.lowerHigh));
    column->AddChild(KeySwitchRow("Upper key-switch range:", &settings.lockUpperKeySwitches,
                                  &settings.upperLow, &settings.upperHigh));
    column->AddChild(ImportText("['info'] Click outside to finish importing"));
    UpdateFoundText(curves);
    return column;
}

bool PhraseEditorElement2::OpenMIDIImportOptions(PPoint at)
{
    if (importLayer != 0 || fDragPreviews.active == 0 || fDragPreviews.audioActive != 0 ||
        fDragPreviews.phraseDrag != 0)
        return false;
    auto* base = dynamic_cast<UIWindowBase*>(GetWindow());
    TESKEditor* editor = TESKEditor::Current();
    PhraseInstance* shown = ShownDragPreview();
    Song* song = GetDropImportSong();
    if (base == nullptr || editor == nullptr || shown == nullptr || song == nullptr ||
        !fDragPreviews.IsShown(shown))
        return false;
    bool ask = editor->Preferences().display_midi_import_options == 0 || song->GetTrackCount() > 1;
    for (int t = 0; t < song->GetTrackCount() && !ask; ++t)
    {
        const Track* track = song->GetTrack(t);
        ask = track->ccCurves != nullptr && track->ccCurves->HasPoints();
    }
    if (!ask) return false;
    UIElement* content = BuildMIDIImportWithCCElement(shown->definition.curves.get());
    // A click outside keeps the file as the options say; Cancel (and Escape) gives the drop up.
    const uint32_t layer = base->OpenStandardModalLayer(PRect{at.x, at.y, at.x + 1, at.y + 1}, 1, content,
                                                        nullptr, modal_buttons::kCancel, 0, nullptr);
    if (layer == 0)
    {
        importFoundText = nullptr;
        importControllersBox = nullptr;
        importLanesBox = nullptr;
        return false;
    }
    importLayer = layer;
    importWindow = base;
    DropContext().layerOpen = true;
    base->SetHandlerById(layer, [this](uint32_t) { CloseMIDIImportLayer(); });
    base->SetCancelHandlerById(layer, [this](uint32_t) { CancelMIDIImportOptions(); });
    // The next file or phrase dragged into the window gives this drop up and is shown in its place.
    base->SetGivenUpByDrags(layer);
    return true;
}

void PhraseEditorElement2::ForgetMIDIImportLayer()
{
    importLayer = 0;
    importWindow = nullptr;
    importFoundText = nullptr;
    importControllersBox = nullptr;
    importLanesBox = nullptr;
    offerAllTracks = 0;
    allTracksChosen = 0;
    DropContext().layerOpen = false;
}

void PhraseEditorElement2::CancelMIDIImportOptions()
{
    if (importLayer == 0) return;
    const uint32_t layer = importLayer;
    UIWindowBase* window = importWindow;
    ForgetMIDIImportLayer();
    replacingDrop = 0;
    if (window != nullptr) window->CloseLayer(layer, true, false);
    FinishDragPreview(false);
    fDragPreviews.PutBackReplacedPhrases();
    if (callbacks.fileDropFinished) callbacks.fileDropFinished(false, this);
}

void PhraseEditorElement2::AbandonDropOfGoneTrack()
{
    const uint32_t layer = importLayer;
    UIWindowBase* window = importWindow;
    if (layer != 0) ForgetMIDIImportLayer();
    replacingDrop = 0;
    // The track held the shown preview (and an audio lane its audio preview) and deleted it; the element
    // owns only the others.
    PhraseInstance*& shown = fDragPreviews.ShownReading();
    shown = nullptr;
    if ((flags & EF_AUDIO_TRACK) != 0) fDragPreviews.audio = nullptr;
    for (PhraseInstance** preview : {&fDragPreviews.plain, &fDragPreviews.analysed, &fDragPreviews.audio})
    {
        delete *preview;
        *preview = nullptr;
    }
    fDragPreviews.active = 0;
    fDragPreviews.audioActive = 0;
    importSong = nullptr;
    dropTargetInstance = nullptr;
    // The phrases the drop would have replaced went with the track that held them.
    tracks.MakeEmpty();
    if (window != nullptr) window->CloseLayer(layer, true, false);
}

void PhraseEditorElement2::CloseMIDIImportLayer()
{
    if (importLayer == 0) return;
    const bool all = allTracksChosen != 0 && callbacks.allTracksChosen;
    Song* imported = GetDropImportSong();
    ForgetMIDIImportLayer();
    if (all && imported != nullptr)
    {
        // The lane's preview is one of the tracks the owner brings in: it goes, and nothing of this drop
        // stays in the lane (the owner may take the lane away).
        replacingDrop = 0;
        FinishDragPreview(false);
        fDragPreviews.PutBackReplacedPhrases();
        callbacks.allTracksChosen(imported, this);
        return;
    }
    if (PhraseInstance* shown = ShownDragPreview(); shown != nullptr)
    {
        // Beside the file's other tracks the lane's track loses only the silence they share.
        const int32_t shared = MIDIImportSettings().trimSilence != 0 && callbacks.sharedDropSilence
                                   ? callbacks.sharedDropSilence(*shown, this)
                                   : -1;
        dropped_midi::ApplyMIDIImportChoices(*shown, shared < 0);
        if (shared > 0) dropped_midi::CutSilenceInPlace(*shown, shared);
    }
    PhraseInstance* kept = KeepDroppedFile();
    if (kept == nullptr) return;
    Track* track = tracks.CountItems() > 0 ? tracks.ItemAt(0) : nullptr;
    TESKEditor* editor = TESKEditor::Current();
    if (track != nullptr && dropped_midi::AddImportedControllerLanes(*track, kept->definition.curves.get()) &&
        editor != nullptr && editor->GetBusContext() != nullptr)
        editor->GetBusContext()->Broadcast("SongStructureChanged", nullptr, nullptr, 1, nullptr, false);
}
