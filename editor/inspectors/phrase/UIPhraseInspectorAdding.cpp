// Adding phrases from the phrase library to tracks, filling a track's range with one, and putting a
// "Vidude Zazavev" into the gap between two phrases.
#include "editor/inspectors/phrase/UIPhraseInspector.h"

#include "editor/TESKEditor.h"
#include "editor/browsers/PhraseBrowserChoice.h"
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/songview/SongEditorContext.h"
#include "framework/FourCC.h"
#include "framework/PMessage.h"
#include "generate/generators/PhraseContainer.h"
#include "generate/generators/PhraseDB.h"
#include "generate/generators/RhythmLab.h"
#include "model/controller/PhraseController.h"
#include "model/controller/PhraseParameter.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Song.h"
#include "model/song/Track.h"

#include <cstring>

namespace
{
// Serves both to find the generator in the library and to recognise a chosen phrase by name, so it
// has to match the library's entry exactly.
constexpr const char* kMorpherName = "Vidude Zazavev";
constexpr const char* kContainerName = "Phrase Container";
// Tested when a phrase is added with "AdX!": if it is set and the phrase holds notes, those notes
// are kept instead of being regenerated.
constexpr uint32_t kNotesMadeFlag = 0x200000;
constexpr uint32_t kAddedOnceFlag = 0x100000;

// An exact, case-sensitive comparison with the definition's name, so a phrase stored under another
// name is not recognised even if it uses the same generator.
bool PhraseNamed(const PhraseDef& def, const char* name)
{
    return std::strcmp(def.name.String(), name) == 0;
}
} // namespace

// Tries three sources in order: the callback, the phrase browser, the library. A callback that is
// set has the final say, even when it returns null. The caller owns the result and has to check it
// for null.
std::unique_ptr<PhraseDef> UIPhraseInspector::BrowserPhrase() const
{
    if (fBrowserPhrase) return fBrowserPhrase();
    if (std::unique_ptr<PhraseDef> chosen =
            PhraseBrowserChoice(fEditor != nullptr ? fEditor->GetBusContext() : nullptr))
        return chosen;
    // Without a phrase chosen in the browser, the library's chord generator is what gets added.
    PhraseDB* library = GetPhraseDB();
    if (library == nullptr) return nullptr;
    auto def = std::make_unique<PhraseDef>();
    // The second name is tried only if the first is not found; when neither exists the result is
    // null.
    for (const char* name : {"Chord Generator", "Chord"})
        if (library->FindGenerator(name, def.get()) == 0) return def;
    return nullptr;
}

// Builds a selected phrase that is not yet on a track and makes sure its length is positive. The
// position matters only for a definition without a length, where it decides which time signature
// applies.
std::unique_ptr<PhraseInstance> UIPhraseInspector::NewPhraseFrom(const PhraseDef& def, int32_t position) const
{
    auto phrase = std::make_unique<PhraseInstance>(&def);
    if (phrase->definition.length <= 0)
    {
        Song* song = CurrentSong();
        const TimeSignature signature =
            song != nullptr ? song->GetTimeSignatureAt(position) : TimeSignature();
        const EditorOptionValues* options = fEditor != nullptr ? &fEditor->Options() : nullptr;
        const int32_t bars = options != nullptr ? options->generatedBars : 1;
        const int32_t beats = options != nullptr ? options->generatedBeats : 0;
        // With 2 bars and 1 beat set, a bar of 1024 ticks and a beat of 256, the length is 2 *
        // 1024 + 256 = 2304. Without an editor it is one bar.
        phrase->definition.length = bars * signature.TicksPerBar() + beats * signature.TicksPerBeat();
        // Bars and beats can both be set to 0, which would give an empty phrase; the default
        // length steps in.
        if (phrase->definition.length <= 0) phrase->definition.length = PhraseInstance::kDefaultLength;
    }
    phrase->SetLength(phrase->definition.length, PhraseInstance::kSetGeneratorLength, false);
    phrase->selected = 1;
    return phrase;
}

// Carries out the commands that put library phrases on tracks. Only "AdX!" reads the message and
// returns true, which it does on its error paths too; the other codes return false whether or not
// something was added.
bool UIPhraseInspector::AddingCommand(uint32_t code, PMessage* message)
{
    Song* song = CurrentSong();
    switch (code)
    {
    case FourCC("AdX!"):
    {
        // A missing or negative position means the transport cursor.
        int32_t position = message->GetInt32("insert_pos", -1);
        if (position < 0)
        {
            if (SongEditor() == nullptr && fEditor == nullptr) return true;
            position = fEditor->GetTransportModel().Cursor();
        }
        // The pitch row double-clicked or dropped on, unless the user keeps added phrases as they are.
        int32_t note = message->GetInt32("insert_note", 0);
        // A note of 0 means no target row, so this option switches off the transposition further
        // down.
        if (fEditor != nullptr && fEditor->Options().resetTranspose != 0) note = 0;
        // Starts as null, so a message without a track falls through to the song's selected track.
        // The sender has to store a Track pointer, because the cast below cannot check the type.
        void* pointer = nullptr;
        message->FindPointer("insert_track", &pointer);
        auto* track = static_cast<Track*>(pointer);
        if (track == nullptr)
        {
            track = song != nullptr ? song->GetSelectedTrack(0) : nullptr;
            if (track == nullptr)
            {
                ErrorFeedback("Select a track to add the phrase to");
                return true;
            }
        }
        // A track locked in the composite track takes nothing, whether it was clicked or only selected.
        if (track->IsEditingDisabled())
        {
            ErrorFeedback("Editing is disabled for selected track.\nPlease select another track to edit.");
            return true;
        }
        std::unique_ptr<PhraseDef> def = BrowserPhrase();
        if (def == nullptr)
        {
            ErrorFeedback("Select a phrase in the browser first");
            return true;
        }
        std::unique_ptr<PhraseInstance> phrase = NewPhraseFrom(*def, position);
        // Refers into the phrase that is moved to the track below. Whatever is needed after the
        // move, such as the name and the melody and transpose decisions, is therefore worked out
        // before it.
        PhraseDef& own = phrase->definition;
        // Existing notes are kept only if the flag is set and there is at least one; in the other
        // cases the generator is asked to make them.
        if ((own.flags & kNotesMadeFlag) == 0 || own.notes.CountEvents() == 0)
            own.flags |= PhraseDef::kRegenerate;
        own.flags &= ~kAddedOnceFlag;
        if (track->GetType() == Track::kTypePercussion && PhraseNamed(own, kMorpherName) &&
            own.note_generator != nullptr)
            for (size_t i = 1; i <= 5 && i < own.note_generator->parameters.size(); ++i)
                own.note_generator->parameters[i].value = 0.0f;
        if (track->GetType() == Track::kTypePercussion && PhraseNamed(own, kContainerName))
            GivePhraseContainerDefaultBeat(own);
        if (song != nullptr) FitChordGeneratorRhythmLab(own, song->GetTimeSignatureAt(position).Packed());
        const std::string name = own.name.String();
        const char* generatorName = own.note_generator != nullptr ? own.note_generator->name.String() : "";
        const bool melody = std::strcmp(generatorName, "Melody Generator") == 0;
        // Melodies and drum parts keep their own pitches; anything else sounds at the row it was put on.
        const bool transpose = note > 0 && !melody && std::strcmp(generatorName, "Percussion Generator") != 0;
        PhraseInstance* placed = track->AddNewPhrase(std::move(phrase), position);
        if (placed == nullptr) return true;
        Mark(placed);
        if (transpose)
        {
            // The highest note is found among the rendered ones: render first. The track's own
            // transposition comes on top of the phrase's.
            track->Update();
            // The track's transposition is taken off the target first. For row 72 on a track
            // transposed by 12, the phrase aims at 60 and sounds at 72.
            placed->AutoTransposeForMagnet_HighestNoteFollowsEnvelope(
                static_cast<float>(note - track->GetTransposeAmount()), fEditor->Options().transposeMode);
            Mark(placed);
            track->Update();
        }
        // The cursor moves to the end of the new phrase, so adding again without a position
        // continues right after it: 1024 plus a length of 512 gives 1536.
        fEditor->GetTransportModel().SetCursor(position + placed->GetLength());
        if (melody)
        {
            PMessage hint(FourCC("msg0"));
            MessageReceived(&hint);
        }
        PostTrackContents(false);
        PostSelectionChanged();
        PMessage copy(FourCC("copy"));
        MessageReceived(&copy);
        // Ticks are divided by 256 for display, so position 1024 reads as 4.00.
        Do("Phrase '%s' added at %.2f", name.c_str(), static_cast<double>(position) / 256.0);
        return true;
    }
    case FourCC("Add!"):
    {
        std::unique_ptr<PhraseDef> def = BrowserPhrase();
        // The live source element is checked here because it is used on the next line. Nothing has
        // been changed yet when one of the three is missing.
        if (LiveSourceElement() == nullptr || def == nullptr || fCurrentTrack == nullptr) return false;
        fSourceElement->DeselectAllPhrases();
        std::unique_ptr<PhraseInstance> phrase = NewPhraseFrom(*def, fPosition);
        // Set without a condition, so notes that came with the chosen definition are generated
        // anew, unlike in "AdX!".
        phrase->definition.flags |= PhraseDef::kRegenerate;
        const std::string name = phrase->definition.name.String();
        PhraseInstance* placed = fCurrentTrack->AddNewPhrase(std::move(phrase), fPosition);
        if (placed == nullptr) return false;
        // The next phrase goes after this one.
        fPosition += placed->GetLength();
        fEditor->GetTransportModel().SetCursor(fPosition);
        fCurrentTrack->MarkDirty(0, 0x7fffff, true);
        fCurrentTrack->Update();
        PostSelectionChanged();
        PostTrackContents(false);
        Do("Phrase '%s' added at %.2f", name.c_str(), static_cast<double>(fPosition) / 256.0);
        return false;
    }
    case FourCC("add!"):
    {
        std::unique_ptr<PhraseDef> def = BrowserPhrase();
        if (def == nullptr || song == nullptr) return false;
        Track* track = song->GetSelectedTrack(0);
        if (track == nullptr)
        {
            InfoFeedback("Please select a track first.");
            return false;
        }
        if (track->ghostOf != nullptr)
        {
            InfoFeedback("It is not possible to add a phrase to a ghost track.");
            return false;
        }
        // This variant works from the song's selected track and the transport cursor, so it needs
        // neither the source element nor the stored fPosition.
        const int32_t position = fEditor->GetTransportModel().Cursor();
        track->DeselectAllPhrases();
        std::unique_ptr<PhraseInstance> phrase = NewPhraseFrom(*def, position);
        phrase->definition.flags |= PhraseDef::kRegenerate;
        const std::string name = phrase->definition.name.String();
        PhraseInstance* placed = track->AddNewPhrase(std::move(phrase), position);
        if (placed == nullptr) return false;
        Mark(placed);
        const int32_t end = position + placed->GetLength();
        fEditor->GetTransportModel().SetCursor(end);
        PostSelectionChanged();
        PostTrackContents(false);
        Do("Phrase '%s' added at %.2f", name.c_str(), static_cast<double>(end) / 256.0);
        return false;
    }
    case FourCC("Fil!"):
    case FourCC("fil!"):
    {
        std::unique_ptr<PhraseDef> def = BrowserPhrase();
        if (def == nullptr || song == nullptr) return false;
        if (code == FourCC("Fil!") && LiveSourceElement() == nullptr) return false;
        // The two fill codes share their steps but not their target: "Fil!" takes the current
        // track and needs a live source element, "fil!" takes the song's selected track.
        Track* track = code == FourCC("Fil!") ? fCurrentTrack : song->GetSelectedTrack(0);
        if (PhraseNamed(*def, kMorpherName))
        {
            InfoFeedback("It is not possible to fill a track with 'Vidude Zazavev'!\nIt has to be inserted "
                         "between two phrases.");
            return false;
        }
        if (track == nullptr && code == FourCC("fil!"))
        {
            InfoFeedback("Please select a track first.");
            return false;
        }
        if (track != nullptr && track->ghostOf != nullptr)
        {
            InfoFeedback("It is not possible to fill a ghost track.");
            return false;
        }
        if (code == FourCC("Fil!"))
            fSourceElement->DeselectAllPhrases();
        else
            track->DeselectAllPhrases();
        const EditorTransportModel& model = fEditor->GetTransportModel();
        // The transport selection sets the range to fill; without a valid one no phrases are
        // placed.
        if (track != nullptr && model.HasValidSelection())
        {
            // A definition without a length cannot be repeated over a range. A temporary phrase
            // built at the start of the selection supplies the length that a single added phrase
            // would get there.
            if (def->length <= 0)
                def->length = NewPhraseFrom(*def, model.SelectionStart())->definition.length;
            track->FillRangeWithPhrase(def.get(), model.SelectionStart(), model.SelectionEnd(), true, false,
                                       false);
            track->MarkDirty(0, 0x7fffff, true);
        }
        PostTrackContents(false);
        PostSelectionChanged();
        Do("Track filled with phrases");
        return false;
    }
    case FourCC("Morp"):
    {
        PhraseDB* library = GetPhraseDB();
        PhraseDef morpher;
        if (library == nullptr || library->FindGenerator(kMorpherName, &morpher) != 0) return false;
        const std::vector<PhraseInstance*> selection = EditorSelection();
        // Only the first two selected phrases are used; any further ones are ignored.
        if (selection.size() < 2) return false;
        PhraseInstance* first = selection[0];
        PhraseInstance* second = selection[1];
        // Both phrases have to be on the same track, and a phrase without a track is refused,
        // since the track is used below.
        if (first->track == nullptr || first->track != second->track) return false;
        // The selection's order need not follow time, so the pair is sorted by start before the
        // gap is measured.
        PhraseInstance* earlier = first->start <= second->start ? first : second;
        PhraseInstance* later = earlier == first ? second : first;
        const int32_t gapStart = earlier->start + earlier->GetLinkedLength();
        // Phrases that touch or overlap leave no gap. With the earlier one at 0 and 1024 ticks
        // long and the later one at 1536, the gap starts at 1024 and the new phrase gets 512
        // ticks.
        if (gapStart >= later->start) return false;
        Track* track = earlier->track;
        auto phrase = std::make_unique<PhraseInstance>(&morpher);
        const int32_t length = later->start - gapStart;
        // The length comes from the gap and not from the bar and beat options, which is why
        // NewPhraseFrom is not used here.
        phrase->definition.length = length;
        phrase->SetLength(length, PhraseInstance::kSetGeneratorLength, false);
        phrase->definition.flags |= PhraseDef::kRegenerate;
        if (track->GetType() == Track::kTypePercussion)
        {
            if (phrase->definition.note_generator != nullptr)
                for (size_t i = 1; i <= 5 && i < phrase->definition.note_generator->parameters.size(); ++i)
                    phrase->definition.note_generator->parameters[i].value = 0.0f;
            // On a percussion track the new phrase takes over the transposition of the phrase
            // before it.
            phrase->SetTransposeAndInversion(earlier->GetTransposeAmount(), 2, false);
        }
        if (track->AddNewPhrase(std::move(phrase), gapStart) == nullptr) return false;
        track->MarkDirty(0, 0x7fffff, true);
        Do("Vidude Zazavev inserted");
        if (Context* songEditor = SongEditor()) PostTrackContentsChanged(songEditor, nullptr, nullptr);
        return false;
    }
    default:
        return false;
    }
}
