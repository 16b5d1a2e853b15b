#include "editor/chords/ChordPreview.h"

#include "editor/TESKEditor.h"
#include "editor/chords/UIChordSettings.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteList.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "platform/os/SystemTime.h"
#include "playback/AudioRenderer.h"
#include "theory/BasicChord.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

namespace
{
using namespace chord_preview_option;

// A message of its kind is shown at most once in this time.
constexpr int64_t kMessageInterval = 120LL * 1000000;

// The stamps of the instrument messages, one pair per operation.
struct message_stamps
{
    std::atomic<int64_t> muted{0};
    std::atomic<int64_t> noActive{0};
};
message_stamps gPreviewStamps;
message_stamps gStopStamps;

// The instrument a preview plays on: a track's instrument, channel and device.
struct preview_target
{
    Track* track = nullptr;

    bool Valid() const { return track != nullptr; }
    const Instrument* Setting() const { return track != nullptr ? &track->instrument : nullptr; }
    uint8_t Channel() const { return track != nullptr ? static_cast<uint8_t>(track->channel & 0xFF) : 0; }
    int32_t Device() const { return track != nullptr ? track->midiOutputDevice : -1; }
};

void AllNotesOff(AudioRenderer* output, const preview_target& target)
{
    if (output != nullptr && target.Valid())
        output->InstrumentAllNotesOff(target.Setting(), target.Channel(), target.Device());
}

void SendNote(AudioRenderer* output, const preview_target& target, int pitch, int velocity)
{
    if (output == nullptr || !target.Valid() || pitch < 0 || pitch > 127) return;
    output->PlayPreviewEvent(target.Setting(), target.Channel(), pitch, velocity,
                             AudioRenderer::kNoArticulation);
}

void ShowMessage(TESKEditor* editor, UIWindowBase* feedback, const char* text, bool error)
{
    UIWindowBase* window =
        feedback != nullptr ? feedback : (editor != nullptr ? editor->GetWindow() : nullptr);
    if (window == nullptr) return;
    if (error)
        UIWindowBase::ShowErrorFeedback(window, text);
    else
        UIWindowBase::ShowInfoFeedback(window, text, nullptr, true);
}

// Whether a message stamped at stamp is due at now; a due message renews the stamp.
bool MessageDue(std::atomic<int64_t>& stamp, int64_t now)
{
    const int64_t last = stamp.load();
    if (last != 0 && now - last <= kMessageInterval) return false;
    stamp.store(now);
    return true;
}

preview_target ChooseTarget(TESKEditor* editor, uint32_t options, UIWindowBase* feedback,
                            message_stamps& stamps, int64_t now, chord_preview_message* held = nullptr)
{
    preview_target target;
    if (editor == nullptr) return target;
    target.track = editor->Previews().GetPreviewTrack(PreviewRole::Chord);
    if ((options & kWithActiveTrack) == 0) return target;
    if (Track* track =
            ChoosePreviewTrack(editor, options, feedback, stamps.muted, stamps.noActive, now, held))
        target.track = track;
    return target;
}

std::function<void()> gSongReadHook;
// The phrase from its start over the chord and scale on the target, at the composition's opening tempo;
// each velocity scaled by velocityFactor (kept within 1 to 127).
void PlayPhraseOverChord(Song* song, AudioRenderer* output, const preview_target& target,
                         const PhraseDef& definition, int32_t transpose, int32_t transposeMode,
                         const BasicChord& chord, const Scale* scale, float velocityFactor = 1.0f)
{
    PhraseInstance instance(&definition);
    instance.SetTransposeAndInversion(transpose, transposeMode, false);
    instance.SetPosition(0);
    const int length = definition.length;
    instance.Regenerate(nullptr);
    BasicChord harmony(chord);
    harmony.CalculateNotes(scale);
    instance.CalculateNotePitches(0, length, &harmony, scale, true, true, false);
    // A voiced chord sounds some tones in further octaves: the phrase's chord tones follow them there, and
    // the duplicates take their own pitches.
    const int resolved = instance.rendered_notes.CountEvents();
    instance.ApplyChordVoicing(harmony);
    if (instance.rendered_notes.CountEvents() != resolved)
        instance.CalculateNotePitches(0, length, &harmony, scale, true, true, false);
    std::vector<PreviewNoteListNote> notes;
    const PhraseNoteList& rendered = instance.rendered_notes;
    for (int i = 0; i < rendered.CountEvents(); ++i)
    {
        const PhraseNoteEvent& note = rendered.EventAt(i);
        if (note.IsDeleted()) continue;
        const int velocity =
            std::clamp(static_cast<int>(std::lround(note.MidiVelocity() * velocityFactor)), 1, 127);
        notes.push_back({note.start, note.length, note.note_rendered, static_cast<uint8_t>(velocity)});
    }
    const float tempo = song != nullptr ? song->GetTempoAt(0) : 0.0f;
    if (output != nullptr && target.Valid())
        output->PlayNoteList(target.Setting(), target.Channel(), notes, tempo > 0 ? tempo : 120.0f,
                             target.Device());
}

// Values 16, 32 and 64: the phrase of their source played over the chord. Only a browser without a
// selection is reported as nothing started: the browser's caller then stops its own preview.
bool PreviewPhraseFromSource(TESKEditor* editor, uint32_t what, AudioRenderer* output,
                             const preview_target& target, const BasicChord& chord, const Scale* scale,
                             UIWindowBase* feedback, int64_t now)
{
    AllNotesOff(output, target);
    PhraseDef phrase;
    int32_t transpose = 0;
    int32_t transposeMode = 0;
    const phrase_source_result found =
        TakePreviewPhrase(editor, what, feedback, now, phrase, &transpose, &transposeMode, false);
    if (found == phrase_source_result::kNoBrowserSelection) return false;
    if (found != phrase_source_result::kTaken) return true;
    const float factor =
        what == kBrowserPhrase ? editor->Preferences().phrase_preview_velocity_multiplier : 1.0f;
    PlayPhraseOverChord(editor->GetSong(), output, target, phrase, transpose, transposeMode, chord, scale,
                        factor);
    return true;
}
} // namespace

chord_preview_timing& ChordPreviewTiming(TESKEditor* editor)
{
    static chord_preview_timing withoutEditor;
    return editor != nullptr ? editor->ChordTiming() : withoutEditor;
}

chord_preview_timing& ChordPreviewTiming()
{
    return ChordPreviewTiming(TESKEditor::Current());
}

int PlaceBassPitch(int bassPitch, int lowNote)
{
    const int pitchClass = ((bassPitch % 12) + 12) % 12;
    const int lowClass = lowNote % 12;
    return lowNote - lowClass + pitchClass + (pitchClass < lowClass ? 12 : 0);
}

int BassPreviewLowNote(const TESKEditor& editor)
{
    return std::clamp(editor.Options().bassLowestNote, 0, 127);
}

int PreviewNotePitch(int pitch, bool voicedOrRootPosition, bool fromC4)
{
    if (voicedOrRootPosition) return fromC4 ? pitch : pitch - 12;
    return pitch > 67 ? pitch - 12 : pitch;
}

void SetChordPreviewSongReadHook(std::function<void()> hook)
{
    gSongReadHook = std::move(hook);
}

Track* ChoosePreviewTrack(TESKEditor* editor, uint32_t, UIWindowBase* feedback,
                          std::atomic<int64_t>& mutedStamp, std::atomic<int64_t>& noActiveStamp, int64_t now,
                          chord_preview_message* held)
{
    Song* song = editor != nullptr ? editor->GetSong() : nullptr;
    if (song == nullptr) return nullptr;
    if (gSongReadHook) gSongReadHook();
    const auto show = [&](const char* text, bool error)
    {
        if (held != nullptr)
            *held = {text, error};
        else
            ShowMessage(editor, feedback, text, error);
    };
    Track* active = nullptr;
    for (int i = 0; i < song->GetTrackCount() && active == nullptr; ++i)
        if (song->GetTrack(i)->selected) active = song->GetTrack(i);
    if (active != nullptr && !active->IsMuted()) return active;
    if (active != nullptr)
    {
        if (MessageDue(mutedStamp, now))
            show("The active track is muted. The first non-muted track is used for preview.", false);
    }
    else if (MessageDue(noActiveStamp, now))
    {
        show("There is no active track. The first non-muted track is used for preview.", false);
    }
    for (int i = 0; i < song->GetTrackCount(); ++i)
        if (!song->GetTrack(i)->IsMuted()) return song->GetTrack(i);
    show("No un-muted track found for chord preview.", true);
    return nullptr;
}

bool ChordPreviewSongPlaying()
{
    TESKEditor* editor = TESKEditor::Current();
    return editor != nullptr && editor->IsSongPlaying();
}

bool PreviewChordsOrPhrase(uint32_t options, const BasicChord& chord, const Scale* scale,
                           UIWindowBase* feedback)
{
    return PreviewChordsOrPhrase(TESKEditor::Current(), options, chord, scale, feedback);
}

bool PreviewChordsOrPhrase(TESKEditor* editor, uint32_t options, const BasicChord& chord, const Scale* scale,
                           UIWindowBase* feedback)
{
    if (editor != nullptr && editor->IsSongPlaying()) return false;
    const bool voiced = !chord.VoicingNameText().IsEmpty();
    if (options != kGuitarStrum && (options & kModeMask) == 0) return false;
    const int64_t now = vq::os::SystemTimeMicros();
    chord_preview_timing& timing = ChordPreviewTiming(editor);
    timing.lastStart.store(now);
    timing.stopDeadline.store(0);
    if (editor == nullptr) return true;
    AudioRenderer* output = editor->GetAudioRenderer();
    const EditorPreferences& preferences = editor->Preferences();

    if (options == kGuitarStrum)
    {
        // The strum plays the guitar fingering's strings through the guitar preview instrument.
        preview_target guitar{editor->Previews().GetPreviewTrack(PreviewRole::Guitar)};
        AllNotesOff(output, guitar);
        BasicChord copy(chord);
        const guitar_fingering& fingering = copy.GetGuitarFingering(false);
        static constexpr int kOpenStrings[6] = {40, 45, 50, 55, 59, 64};
        int step = 128;
        int end = 1024;
        switch (preferences.guitar_preview_phrase)
        {
        case 0:
            end = 1536;
            break;
        case 1:
            step = 16;
            break;
        case 2:
            end = 768;
            break;
        default:
            break;
        }
        const bool twice = preferences.guitar_preview_phrase == 2;
        // The strings as a phrase of absolute notes, played like any phrase preview but at 120 BPM: the
        // strum keeps its speed whatever the composition's tempo.
        PhraseDef strum;
        strum.length = twice ? 2048 : end;
        strum.notes.Clear(strum.length);
        const int velocity = preferences.guitar_preview_velocity;
        int played = 0;
        for (int i = 0; i < fingering.Used(); ++i)
        {
            const guitar_position& position = fingering.positions[i];
            if (position.fret < 0 || position.string < 0 || position.string >= 6) continue;
            const int pitch = kOpenStrings[position.string] + position.fret;
            const int start = played * step;
            strum.notes.AddEventCopy(PhraseNoteEvent(start, end - start, pitch, velocity));
            if (twice)
                strum.notes.AddEventCopy(
                    PhraseNoteEvent(768 + 16 * played, 2048 - (768 + 16 * played), pitch, velocity));
            ++played;
        }
        strum.notes.SortEvents();
        PhraseInstance instance(&strum);
        instance.SetPosition(0);
        instance.Regenerate(nullptr);
        BasicChord harmony(chord);
        harmony.CalculateNotes(scale);
        instance.CalculateNotePitches(0, strum.length, &harmony, scale, true, true, false);
        std::vector<PreviewNoteListNote> notes;
        const PhraseNoteList& rendered = instance.rendered_notes;
        for (int i = 0; i < rendered.CountEvents(); ++i)
        {
            const PhraseNoteEvent& note = rendered.EventAt(i);
            if (note.IsDeleted()) continue;
            notes.push_back({note.start, note.length, note.note_rendered,
                             static_cast<uint8_t>(std::clamp(velocity, 1, 127))});
        }
        if (output != nullptr && guitar.Valid() && !notes.empty())
            output->PlayNoteList(guitar.Setting(), guitar.Channel(), notes, 120.0f, guitar.Device());
        return true;
    }

    const preview_target target = ChooseTarget(editor, options, feedback, gPreviewStamps, now);
    const uint32_t what = options & kWhatMask;
    if (what == kSelectedPhrase || what == kPhraseEditor || what == kBrowserPhrase)
        return PreviewPhraseFromSource(editor, what, output, target, chord, scale, feedback, now);
    if (what != kChord && what != kChordAndBass) return true;

    const preview_target bassTarget{(options & kWithPreviewInstrument) != 0
                                        ? editor->Previews().GetPreviewTrack(PreviewRole::Bass)
                                        : target.track};
    AllNotesOff(output, target);
    if (what == kChordAndBass)
        AllNotesOff(output, preview_target{editor->Previews().GetPreviewTrack(PreviewRole::Bass)});

    BasicChord copy(chord);
    if (voiced) copy.SetVoicingPattern(BasicChord(chord).GetVoicingName());
    copy.CalculateNotes(scale);
    const bool lower = voiced || (options & kRootPosition) != 0;
    const bool fromC4 = preferences.chord_preview_from_c4 != 0;
    const int velocity = preferences.preview_velocity;
    if (voiced && copy.voicedNotes.Count() > 0)
        for (int i = 0; i < copy.voicedNotes.Count(); ++i)
            SendNote(output, target, PreviewNotePitch(copy.voicedNotes[i], lower, fromC4), velocity);
    else
        for (int i = 0; i < copy.intervals.Count(); ++i)
            SendNote(output, target, PreviewNotePitch(copy.notes[i], lower, fromC4), velocity);
    if (what == kChordAndBass && !voiced)
        SendNote(output, bassTarget, PlaceBassPitch(copy.GetBassPitch(scale), BassPreviewLowNote(*editor)),
                 velocity);
    return true;
}

void StopChordPreview(uint32_t options)
{
    StopChordPreview(TESKEditor::Current(), options);
}

void StopChordPreview(TESKEditor* editor, uint32_t options)
{
    if ((options & kModeMask) == 0) return;
    ChordPreviewTiming(editor).stopDeadline.store(0);
    if (editor == nullptr) return;
    AudioRenderer* output = editor->GetAudioRenderer();
    chord_preview_message held;
    {
        // The stopper's thread stops previews too: the chosen track belongs to the song, which may not be
        // replaced (and deleted) under it until its notes are off. The message waits until the song is let
        // go, as showing it takes the window's lock, which a replacing thread holds while it waits here.
        const std::unique_lock<std::recursive_mutex> hold = editor->HoldSongPointer();
        preview_target target =
            ChooseTarget(editor, options, nullptr, gStopStamps, vq::os::SystemTimeMicros(), &held);
        if ((options & kChord) == 0 && (options & kChordAndBass) != 0)
        {
            AllNotesOff(output, target);
            if ((options & kWithPreviewInstrument) != 0)
                target.track = editor->Previews().GetPreviewTrack(PreviewRole::Bass);
        }
        AllNotesOff(output, target);
    }
    if (held.text != nullptr) ShowMessage(editor, nullptr, held.text, held.error);
}

bool PreviewPhraseOverChord(TESKEditor* editor, uint32_t options, const PhraseDef& phrase,
                            const BasicChord& chord, const Scale* scale, UIWindowBase* feedback)
{
    if (editor == nullptr || editor->IsSongPlaying() || (options & kModeMask) == 0) return false;
    Song* song = editor->GetSong();
    if (song == nullptr) return false;
    const int64_t now = vq::os::SystemTimeMicros();
    chord_preview_timing& timing = ChordPreviewTiming(editor);
    timing.lastStart.store(now);
    timing.stopDeadline.store(0);
    AudioRenderer* output = editor->GetAudioRenderer();
    const preview_target target = ChooseTarget(editor, options, feedback, gPreviewStamps, now);
    // The last preview stops before the next: every note sent gets its note-off.
    AllNotesOff(output, target);
    PlayPhraseOverChord(song, output, target, phrase, 0, 0, chord, scale);
    return true;
}

void ScheduleChordPreviewStop(uint32_t options, int64_t durationMicros)
{
    chord_preview_timing& timing = ChordPreviewTiming();
    timing.stopOptions.store(options);
    timing.stopDeadline.store(timing.lastStart.load() + durationMicros);
}

bool StopDueChordPreview(TESKEditor* editor)
{
    return PollChordPreviewStop(editor, std::numeric_limits<int64_t>::max());
}

bool PollChordPreviewStop(TESKEditor* editor, int64_t now)
{
    chord_preview_timing& timing = ChordPreviewTiming(editor);
    const int64_t deadline = timing.stopDeadline.load();
    if (deadline == 0 || now < deadline) return false;
    // Only the poll that clears this deadline stops: a new preview meanwhile has set its own.
    int64_t expected = deadline;
    if (!timing.stopDeadline.compare_exchange_strong(expected, 0)) return false;
    StopChordPreview(editor, timing.stopOptions.load());
    return true;
}
