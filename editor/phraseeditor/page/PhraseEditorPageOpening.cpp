// Opening a phrase in the phrase editor page: a record of the phrase or rhythm library, the rendered notes
// of a phrase (the chat, the phrase inspector), or a phrase of the arrangement (the song view).
#include "editor/phraseeditor/page/PhraseEditorPage.h"

#include "editor/PhraseEditHistory.h"
#include "editor/TESKEditor.h"
#include "editor/timeline/UITimeline.h"
#include "editor/timeline/UITimelineView.h"
#include "generate/generators/PhraseDB.h"
#include "library/DatabaseRecord.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "model/phrase/PhraseNoteListTransforms.h"
#include "model/phrase/RhythmDB.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"

#include <algorithm>

namespace
{
constexpr uint32_t kGeneratorKindBits = 0xC140;
constexpr int32_t kLinkChainLimit = 1024;

// The phrase a link chain ends at; a chain that loops ends where it was first seen again.
PhraseInstance* EndOfLinkChain(PhraseInstance* phrase)
{
    for (int32_t hops = 0; phrase != nullptr && phrase->source != nullptr && hops < kLinkChainLimit; ++hops)
        phrase = phrase->source;
    return phrase;
}

// The signature the program starts new compositions with; 4/4 when the setting makes no signature.
TimeSignature DefaultSignature(const TESKEditor& editor)
{
    int32_t numerator = editor.Options().newSignatureNumerator;
    int32_t denominator = editor.Options().newSignatureDenominator;
    if (numerator <= 0) return TimeSignature::FourFour();
    if (numerator > 16) numerator = 4;
    if (denominator != 1 && denominator != 2 && denominator != 4 && denominator != 8 && denominator != 16)
        denominator = 4;
    return TimeSignature(static_cast<int8_t>(numerator), static_cast<uint8_t>(denominator));
}

// The signature in force at a fragment: the first valid one from it upwards; the external marker or the
// top without one gives the default.
TimeSignature SignatureInForce(const TESKEditor& editor, const SongFragment* fragment)
{
    for (const SongFragment* at = fragment; at != nullptr; at = at->parent)
    {
        if (at->signature.IsExternalMarker()) break;
        if (at->signature.IsValid()) return at->signature;
    }
    return DefaultSignature(editor);
}

// A page opened from elsewhere may still be hidden: it then fits when it is shown.
void ZoomOutTimeline(UITimelineView* view)
{
    if (view != nullptr) view->ZoomOutWhenShown();
}
} // namespace

void PhraseEditorPage::EditLibraryPhrase(DatabaseRecord* record)
{
    if (record == nullptr) return;
    PhraseDB* phrases = GetPhraseDB();
    RhythmDB* rhythms = GetRhythmDB();
    const bool fromRhythms = rhythms != nullptr && record->owner == rhythms;
    const PhraseDef* found = nullptr;
    if (fromRhythms)
        found = rhythms->GetPhraseDef(record);
    else if (phrases != nullptr && record->owner == phrases)
        found = phrases->GetPhraseDef(record);
    if (found == nullptr) return;

    PhraseDef& edited = Edited();
    {
        std::lock_guard lock(History().PhraseLock());
        if (found->IsGenerated())
        {
            // The generator's notes, once, as a plain phrase.
            PhraseInstance generated(found);
            const int32_t length = found->length > 0 ? found->length : kNewPhraseLength;
            generated.definition.flags |= PhraseDef::kRegenerate;
            generated.definition.length = length;
            generated.length = length;
            generated.rendered_notes.length = length;
            generated.Regenerate(nullptr);
            edited.CopyFrom(*found, false);
            edited.RemoveGenerators();
            edited.notes = generated.rendered_notes;
            edited.notes.length = length;
            // The notes were made over this length: the page shows them over it as well.
            edited.length = length;
            edited.CopyCurvesFrom(found);
            libraryName = found->name;
        }
        else
        {
            edited.CopyFrom(*found, true);
            libraryName = edited.name;
        }
        // A record whose bytes no longer read gives an empty definition: it opens as a new phrase's length
        // under the record's name, not as a phrase of no length.
        if (edited.length <= 0)
        {
            edited.length = kNewPhraseLength;
            edited.notes.length = kNewPhraseLength;
        }
        if (libraryName.IsEmpty()) libraryName = record->name;
    }
    libraryFlag = true;
    sourceInstance = nullptr;
    sourceTrack = nullptr;
    TakeSongPlace(nullptr, nullptr);
    // The group of the library the kind of phrase belongs to.
    Database2* groups = (edited.flags & 0x1) != 0 ? static_cast<Database2*>(rhythms) : phrases;
    const char* group =
        groups != nullptr && record->group >= 0 ? groups->GetGroupPath(record->group) : nullptr;
    libraryGroup = group != nullptr ? group : "";
    harmonyPosition = kNoHarmonyPosition;
    signature = TimeSignature::FourFour();
    ResetPhraseEditorHistory(true);
    ReloadPhraseEditor();
}

void PhraseEditorPage::EditRenderedPhrase(PhraseInstance* phrase, PhraseInstance* source)
{
    phrase = EndOfLinkChain(phrase);
    if (phrase == nullptr) return;
    PhraseDef& edited = Edited();
    {
        std::lock_guard lock(History().PhraseLock());
        const bool generated = phrase->definition.IsGenerated();
        edited.CopyFrom(phrase->definition, false);
        edited.RemoveGenerators();
        if (generated) edited.flags &= ~kGeneratorKindBits;
        edited.notes = phrase->rendered_notes;
        edited.length = phrase->rendered_notes.length;
        edited.CopyCurvesFrom(&phrase->definition);
        if (edited.length <= 0) edited.length = phrase->length;
        if (edited.length <= 0) edited.length = kNewPhraseLength;
        edited.notes.length = edited.length;
    }
    sourceInstance = source;
    harmonyPosition = source != nullptr ? source->start : 0;
    sourceTrack = source != nullptr ? source->track : nullptr;
    TakeSongPlace(source, sourceTrack);
    libraryFlag = false;
    libraryGroup = "{title}";
    libraryName = edited.name;

    Song* song = sourceTrack != nullptr ? sourceTrack->GetSong() : nullptr;
    if (song != nullptr && song->GetRootFragment() != nullptr)
    {
        song->UpdateStructure();
        SongFragment* root = song->GetRootFragment();
        const int32_t tick =
            std::clamp(harmonyPosition, root->start, root->start + std::max(0, root->length - 1));
        SongFragment* fragment = SongFragment::FindFragmentAt(tick, root, -1);
        signature = SignatureInForce(fEditor, fragment);
    }
    else
        signature = TimeSignature::FourFour();
    ResetPhraseEditorHistory(true);
    ReloadPhraseEditor();
    ZoomOutTimeline(fTimelineView);
}

void PhraseEditorPage::EditCompositionPhrase(PhraseInstance* phrase, Track* track, SongFragment* fragment)
{
    if (phrase == nullptr || phrase->definition.IsAudio()) return;
    PhraseInstance* shown = EndOfLinkChain(phrase);
    PhraseDef& edited = Edited();
    {
        std::lock_guard lock(History().PhraseLock());
        if (shown->definition.IsGenerated())
        {
            edited.CopyFrom(shown->definition, false);
            edited.RemoveGenerators();
            edited.notes = shown->definition.notes;
            edited.length = shown->definition.notes.length;
            for (PhraseNoteEvent& note : edited.notes.events)
                if (!note.IsDeleted()) note.flags &= ~PhraseNoteEvent::kGenerated;
            edited.flags &= ~kGeneratorKindBits;
            edited.CopyCurvesFrom(&shown->definition);
        }
        else
            edited.CopyFrom(shown->definition, true);
        if (track != nullptr && track->GetType() == Track::kTypePercussion)
            TransposeSemitones(edited.notes, phrase->GetTransposeAmount());
        if (edited.length <= 0) edited.length = phrase->length;
        if (edited.length <= 0) edited.length = kNewPhraseLength;
        edited.notes.length = edited.length;
    }
    if (track != nullptr)
    {
        previewInstrumentChoice = -1;
        if (Song* song = track->GetSong())
            for (int i = 0; i < song->GetTrackCount(); ++i)
                if (song->GetTrack(i) == track) previewInstrumentChoice = i;
    }
    sourceInstance = phrase;
    harmonyPosition = fragment != nullptr ? fragment->start : phrase->start;
    sourceTrack = track;
    TakeSongPlace(phrase, track);
    libraryFlag = false;
    libraryGroup = shown->definition.category;
    libraryName = edited.name;
    signature = SignatureInForce(fEditor, fragment);
    ResetPhraseEditorHistory(true);
    ReloadPhraseEditor();
    ZoomOutTimeline(fTimelineView);
}
