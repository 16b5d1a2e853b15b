// The assistant's phrase requests: a new phrase for the selected track, or a variation of the selected
// phrase, asked for with the AI phrase preferences and read from the reply's phrase item.
#include "ai/AIChordReplacement.h"
#include "ai/AIHelper.h"
#include "ai/ReplyPhraseBuilder.h"
#include "editor/EditorAIRequests.h"
#include "editor/TESKEditor.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteList.h"
#include "model/phrase/PitchResolution.h"
#include "model/song/FittedChords.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "theory/PitchClass.h"
#include "theory/Scale.h"
#include "ui/toolkit/UIButton.h"
#include "ui/window/UIWindowBase.h"

#include <memory>

namespace
{
constexpr const char* kAINoPhraseText = "The AI reply holds no phrase";
constexpr const char* kAINoSelectedPhraseText = "Please select a phrase to vary first";
// The tick unit of the song model; the counts sent to the assistant are these ticks divided by
// 256.
constexpr int32_t kTicksPerQuarter = 256;

// Turns the note kind stored in the preferences into a note mode. Any value other than the two
// relative kinds counts as absolute notes.
RelativeMode PhraseNoteMode(int32_t noteKind)
{
    if (noteKind == kChordRelative) return kChordRelative;
    if (noteKind == kScaleRelative) return kScaleRelative;
    return kAbsoluteNotes;
}

// A quarter-note count in the reply format: whole numbers without a point.
PString QuarterNotes(int32_t ticks)
{
    // 512 ticks give "2", 384 give "1.5" and 64 give "0.25". Positions that do not divide evenly
    // are rounded to three significant digits: 86 ticks give "0.336".
    if (ticks % kTicksPerQuarter == 0) return PString::Format("%d", ticks / kTicksPerQuarter);
    return PString::Format("%.3g", static_cast<double>(ticks) / kTicksPerQuarter);
}

// The note words of a phrase's sounding pitches in the reply format of a note mode: note names, or the chord
// note or scale degree of the harmony in force where each note starts, as the reply reader reads them back.
// A pitch between the chord's notes (the scale's) is written as the nearest one: the format has no word for
// the difference.
class ReplyNoteWords
{
public:
    // A phrase without a track has no song to take a harmony from. Absolute words still work then,
    // while the relative modes give empty words.
    ReplyNoteWords(const PhraseInstance& phrase, RelativeMode mode)
        : fMode(mode), fSong(phrase.track != nullptr ? phrase.track->GetSong() : nullptr),
          fGuitar(pitch_resolution::TrackUsesOwnGuitarVoicing(phrase.track))
    {
    }

    // Empty where the mode needs a harmony that no fragment holds. tick: song ticks, in start order.
    PString Word(int32_t tick, int pitch)
    {
        // Needs a pitch from 0 to 127, which the caller makes sure of. Pitch 60 has remainder 0
        // and octave 60 / 12 - 1 = 4; pitch 0 lies in octave -1.
        if (fMode == kAbsoluteNotes)
            return PString(kSharpNoteNames[static_cast<size_t>(pitch % 12)]) +
                   PString::Format("%d", pitch / 12 - 1);
        const FittedChords::AtFragment* at = HarmonyAt(tick);
        if (at == nullptr || at->scale == nullptr) return PString();
        // Filled by the nearest-note searches with the distance from the note found. It is never
        // written out.
        int8_t offset = 0;
        int8_t octave = 0;
        if (fMode == kScaleRelative)
        {
            // Degrees go on past the scale's last note into the next octave ("7" above a seven-note root).
            const int degree = at->scale->FindNearestDegree(pitch, &offset, &octave);
            if (degree < 0) return PString();
            // Octaves are folded into the degree number. In a seven-note scale, degree 0 one
            // octave up is 0 + 1 * 7 = 7, and degree 2 one octave down is 2 - 7 = -5.
            return PString::Format("%d", degree + octave * at->scale->intervals.Count());
        }
        // Only the chord mode needs the fitted chord, so this test comes after the scale branch
        // has returned.
        if (at->fitted == nullptr) return PString();
        const int index = at->fitted->chord.FindNearestChordTone(pitch, &offset, &octave);
        if (index < 0) return PString();
        // Chord notes keep the octave apart from the index: index 2 is "2" in the chord's own
        // octave, "2+1oct" one above and "2-1oct" one below.
        return octave == 0 ? PString::Format("%d", index) : PString::Format("%d%+doct", index, octave);
    }

private:
    // Keeps the last fragment and asks again only when the tick leaves it, so a run of notes under
    // one chord costs one search. Null without a song or where no fragment covers the tick.
    const FittedChords::AtFragment* HarmonyAt(int32_t tick)
    {
        if (fSong == nullptr) return nullptr;
        // The end is exclusive: a fragment at 0 of length 1024 covers ticks 0 to 1023. The sum is
        // made in 64 bits so that a late start with a great length cannot overflow.
        if (fFragment == nullptr || tick < fFragment->start ||
            static_cast<int64_t>(tick) >= static_cast<int64_t>(fFragment->start) + fFragment->length)
        {
            // The search is handed the previous fragment and the running cursor, which is why
            // ticks should come in start order.
            const FittedChords::Innermost next =
                fChords.InnermostAt(*fSong, tick, fFragment, fGuitar, fCursor);
            fFragment = next.fragment;
            fAt = next.at;
        }
        return fFragment != nullptr ? fAt : nullptr;
    }

    RelativeMode fMode;
    Song* fSong;
    bool fGuitar;
    FittedChords fChords;
    // Goes with fAt: both are replaced together after a search, and fAt describes the harmony of
    // this fragment only.
    SongFragment* fFragment = nullptr;
    const FittedChords::AtFragment* fAt = nullptr;
    size_t fCursor = 0;
};

// First means the lowest track index, then the lowest phrase index in that track, not the earliest
// position in the song. Null when there is no song or nothing is selected.
PhraseInstance* FirstSelectedPhrase(Song* song)
{
    if (song == nullptr) return nullptr;
    for (int t = 0; t < song->tracks.CountItems(); ++t)
    {
        Track* track = song->GetTrack(t);
        for (int i = 0; track != nullptr && i < track->GetPhraseCount(); ++i)
            if (PhraseInstance* phrase = track->GetPhrase(i); phrase != nullptr && phrase->selected != 0)
                return phrase;
    }
    return nullptr;
}
} // namespace

// 1024 ticks give "4/4", 1536 give "6/4" and 384 give "1.5/4". A length of zero or less gives an
// empty text, so no length is named.
PString AIPhraseLengthText(int32_t ticks)
{
    if (ticks <= 0) return PString();
    return QuarterNotes(ticks) + "/4";
}

// Writes start, length and word for each sounding note. In the chord mode, a quarter on index 0
// followed by an eighth on index 2 reads "[ 0 1 0 | 1 0.5 2 ]". A phrase with nothing to write
// gives "[ ]".
PString AIPhraseReplyText(const PhraseInstance& phrase, int32_t noteKind)
{
    PString text("[");
    bool first = true;
    ReplyNoteWords words(phrase, PhraseNoteMode(noteKind));
    // The rendered notes rather than the definition's, so the text shows the phrase as it is
    // heard.
    const PhraseNoteList& notes = phrase.rendered_notes;
    for (int i = 0; i < notes.CountEvents(); ++i)
    {
        const PhraseNoteEvent& event = notes.EventAt(i);
        if (event.IsDeleted() || !PhraseNoteList::IsSounding(event) || event.length <= 0) continue;
        const int pitch = event.note_rendered;
        if (pitch < 0 || pitch > 127) continue;
        // Event starts count from the phrase's beginning, while the harmony is looked up in song
        // ticks, so the phrase's start is added here. The start written into the text stays
        // relative to the phrase.
        const PString word = words.Word(phrase.start + event.start, pitch);
        if (word.IsEmpty()) continue;
        text += first ? " " : " | ";
        // Cleared only once a word is really written, so notes skipped at the front leave no stray
        // separator.
        first = false;
        text += QuarterNotes(event.start) + " " + QuarterNotes(event.length) + " " + word;
    }
    text += " ]";
    return text;
}

// Builds the phrase from the reply's items and tells the user when there is none. It touches the
// window, so both callers run it inside an onWindow step. The caller owns the result; null means
// the error has already been shown.
std::unique_ptr<PhraseDef> EditorAIRequests::AIPhraseFromReply(const PString& reply, TArray<PString>& items,
                                                               int32_t noteKind, bool explain,
                                                               UIButton* button)
{
    std::unique_ptr<PhraseDef> phrase;
    if (items.CountItems() > 0) phrase = CreatePhraseFromReplyItem(items, PhraseNoteMode(noteKind));
    // A phrase that was read but holds no notes is treated like a missing one, so an empty phrase
    // is never placed and never replaces a selected one.
    if (!phrase || phrase->notes.CountEvents() == 0)
    {
        UIWindowBase::ShowErrorFeedback(fEditor.GetWindow(), kAINoPhraseText);
        return nullptr;
    }
    phrase->name = "AI Phrase";
    if (explain)
    {
        const PString explanation = AIProgressionExplanation(reply);
        if (!explanation.IsEmpty()) AIShowExplanationBubble(explanation.String(), button);
    }
    return phrase;
}

// Reads the preferences before the request starts and gives the job its own copies, so changing
// them while the request runs does not affect it. The job returns the placed phrase, which
// RunAIPhraseRequest passes to done.
void EditorAIRequests::AISuggestPhrase(UIButton* button, std::function<void(PhraseInstance*)> done)
{
    const EditorPreferences& p = fEditor.Preferences();
    AIConditions conditions = EditorAIConditions();
    const PString type = p.ai_phrase_type;
    const PString length = AIPhraseLengthText(p.ai_phrase_length);
    const int32_t noteKind = p.ai_phrase_note_kind;
    const bool explain = p.ai_explain_phrase != 0;
    const PString extra = p.ai_phrase_allow_additional_input != 0 ? p.ai_phrase_additional_input : PString();
    RunAIPhraseRequest(button, std::move(done),
                       [=, this](AIHelper& helper, const AIWindowStep& onWindow) mutable
                       {
                           // The nested callbacks write this local through a reference, so the
                           // reply and its window step have to be finished when GetPhrase returns.
                           // It stays null when the reply fails or holds no phrase.
                           PhraseInstance* placed = nullptr;
                           helper.GetPhrase(
                               conditions, type.String(), length.String(), noteKind, explain, extra.String(),
                               [&](int code, const PString& reply, TArray<PString>& items)
                               {
                                   onWindow(
                                       [&]
                                       {
                                           // Waiting ends before any error or explanation is
                                           // shown. RunAIPhraseRequest calls this again
                                           // afterwards, so a second call for the same button must
                                           // do no harm.
                                           AIStopWaiting(button);
                                           if (!AIReplyOK(code, reply)) return;
                                           std::unique_ptr<PhraseDef> phrase =
                                               AIPhraseFromReply(reply, items, noteKind, explain, button);
                                           if (phrase) placed = PlaceAIPhrase(*phrase);
                                       });
                               });
                           return placed;
                       });
}

void EditorAIRequests::AISuggestPhraseVariation(UIButton* button, std::function<void(PhraseInstance*)> done)
{
    // Used only until the request starts. The job captures the text and length made from this
    // phrase, not the pointer, as the phrase may be deleted in the meantime.
    PhraseInstance* source = FirstSelectedPhrase(fEditor.GetSong());
    if (source == nullptr)
    {
        UIWindowBase::ShowErrorFeedback(fEditor.GetWindow(), kAINoSelectedPhraseText);
        // No request is started here, so done has to be told at once or its caller would wait for
        // an answer that never comes.
        if (done) done(nullptr);
        return;
    }
    const EditorPreferences& p = fEditor.Preferences();
    AIConditions conditions = EditorAIConditions();
    const PString type = p.ai_phrase_type;
    const int32_t noteKind = p.ai_phrase_note_kind;
    // The phrase goes out as it sounds, in the note kind the reply is to come back in.
    const PString text = AIPhraseReplyText(*source, noteKind);
    // Taken from the phrase itself, not from the length preference that a new phrase uses.
    const PString length = AIPhraseLengthText(source->GetLength());
    const bool explain = p.ai_explain_phrase != 0;
    const PString extra = p.ai_phrase_allow_additional_input != 0 ? p.ai_phrase_additional_input : PString();
    RunAIPhraseRequest(button, std::move(done),
                       [=, this](AIHelper& helper, const AIWindowStep& onWindow) mutable
                       {
                           PhraseInstance* varied = nullptr;
                           helper.GetPhraseVariation(
                               conditions, text, type.String(), length.String(), noteKind, explain,
                               extra.String(),
                               [&](int code, const PString& reply, TArray<PString>& items)
                               {
                                   onWindow(
                                       [&]
                                       {
                                           AIStopWaiting(button);
                                           if (!AIReplyOK(code, reply)) return;
                                           std::unique_ptr<PhraseDef> phrase =
                                               AIPhraseFromReply(reply, items, noteKind, explain, button);
                                           // The selected phrase may have gone while the request ran.
                                           PhraseInstance* target = FirstSelectedPhrase(fEditor.GetSong());
                                           // Needs both a usable reply and a phrase selected now,
                                           // found afresh through the selection. Otherwise the
                                           // song is unchanged and done gets null.
                                           if (phrase && target != nullptr)
                                               varied = ReplaceWithAIPhrase(*target, *phrase);
                                       });
                               });
                           return varied;
                       });
}

// The frame shared by both requests: it shows the waiting state, runs the job, then ends waiting
// and calls done in a window step. If the request cannot start, the job never runs and done gets
// null directly.
void EditorAIRequests::RunAIPhraseRequest(UIButton* button, std::function<void(PhraseInstance*)> done,
                                          AIPhraseJob job)
{
    AIStartWaiting(button);
    // The job and done are captured by value because the request may outlive this call. The copy
    // also leaves done usable below when the start fails.
    const bool started = StartAIRequest(
        [=, this](AIHelper& helper, const AIWindowStep& onWindow) mutable
        {
            PhraseInstance* made = job(helper, onWindow);
            onWindow(
                [&]
                {
                    AIStopWaiting(button);
                    if (done) done(made);
                });
        });
    if (!started)
    {
        AIStopWaiting(button);
        if (done) done(nullptr);
    }
}

// Adds the phrase at the play cursor, on the selected track or, without one, on a new track. Null
// when there is no song, no track could be made or the track did not accept the phrase.
PhraseInstance* EditorAIRequests::PlaceAIPhrase(const PhraseDef& definition)
{
    Song* song = fEditor.GetSong();
    if (song == nullptr) return nullptr;
    UIWindowBase* window = fEditor.GetWindow();
    // Remembers whether this call got the lock, so that the unlock below is made only for a lock
    // really taken.
    const bool locked = window != nullptr && window->LockWindow();
    Track* track = song->GetSelectedTrack(0);
    if (track == nullptr) track = fEditor.AddNewTrack(nullptr, 0, true, -1);
    // The instance holds its own definition, so the caller's phrase can go once this returns.
    auto phrase = std::make_unique<PhraseInstance>(&definition);
    phrase->definition.flags |= PhraseDef::kRegenerate;
    phrase->SetLength(definition.length, PhraseInstance::kSetGeneratorLength, false);
    phrase->rendered_notes.length = definition.length;
    // Ownership passes to the track only if there is one; otherwise the unique pointer deletes the
    // instance when the function ends.
    PhraseInstance* placed =
        track != nullptr ? track->AddNewPhrase(std::move(phrase), fEditor.GetTransportModel().Cursor())
                         : nullptr;
    // A placed phrase implies a track, so the pointer needs no test of its own here.
    if (placed != nullptr) track->Update();
    if (locked) window->UnlockWindow();
    // Comes after the unlock, so a failed placing does not leave the window locked.
    if (placed == nullptr) return nullptr;
    fEditor.Do("AI phrase added");
    if (fAI->view.relayout) fAI->view.relayout();
    return placed;
}

// Replaces the content inside the existing instance instead of adding a new one, so the phrase
// keeps its track and start, and pointers to it remain valid.
PhraseInstance* EditorAIRequests::ReplaceWithAIPhrase(PhraseInstance& target, const PhraseDef& definition)
{
    UIWindowBase* window = fEditor.GetWindow();
    const bool locked = window != nullptr && window->LockWindow();
    target.definition.CopyFrom(definition, true);
    target.definition.flags |= PhraseDef::kRegenerate;
    // The phrase was sent as it sounded, transposition included: the reply sounds as written.
    target.transpose_amount = 0;
    // Reset together with the amount above. Were the old transposition kept, it would be applied a
    // second time to notes that already include it.
    target.transpose_mode = PhraseInstance::kTransposePhrase;
    target.SetLength(definition.length, PhraseInstance::kSetGeneratorLength, false);
    target.rendered_notes.length = definition.length;
    if (target.track != nullptr)
    {
        // The track is marked before Update so that the new content is taken in. A phrase without
        // a track has nothing to update and skips both.
        target.track->MarkDirty(0, 0x7fffff, true);
        target.track->Update();
    }
    if (locked) window->UnlockWindow();
    fEditor.Do("AI phrase variation");
    // The view's callback is optional, so it is tested before the call. It runs after the window
    // has been unlocked.
    if (fAI->view.relayout) fAI->view.relayout();
    return &target;
}
