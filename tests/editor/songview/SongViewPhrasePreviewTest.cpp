// A newly selected phrase sounds once when the editor's preview options ask for it: its notes, or the file of
// an audio phrase while nothing plays; a cleared selection silences a preview unless the song plays.
#include "SongViewFixture.h"

#include "fileio/AudioFile.h"
#include "fileio/AudioSamplePool.h"
#include "model/phrase/PhraseInstance.h"
#include "playback/AudioRenderer.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"

namespace song_view_phrase_preview_test
{

namespace
{
// Calls PhraseSelectionChanged directly under different preview options and renderer states and
// reads the outcome from the audio output. An unrelated clip is started before each call, and its
// disappearance shows that the view stopped what was sounding. One phrase of notes, one audio
// phrase and at most one renderer are shared by the rows of a table, so a row sets up its renderer
// and clip again before the call.
class SongViewPhrasePreview : public SongViewTest
{
public:
    void SetUp() override
    {
        SongViewTest::SetUp();
        editor.SetSong(&song);
        MakeView();
        notes = AddPhrase(instrument, false);
        sound = AddPhrase(audio, true);
        output = editor.GetAudioRenderer();
        ASSERT_NE(output, nullptr);
    }
    void TearDown() override
    {
        // Sound and renderer go first, while the song they were set up with is still in the
        // editor; the view is released before the editor loses that song.
        output->StopAllNotes(nullptr);
        if (renderer != nullptr) editor.PlaybackHub()->RemoveRenderer(renderer);
        view.reset();
        editor.SetSong(nullptr);
        SongViewTest::TearDown();
    }

    // Both kinds carry the same single note in all three lists, so only the flag and the path make
    // a phrase an audio one. The fixture keeps the returned pointer but never deletes it.
    PhraseInstance* AddPhrase(Track* track, bool audioFile)
    {
        auto* instance = new PhraseInstance();
        instance->length = 1024;
        instance->definition.length = 1024;
        PhraseNoteList list(PhraseNoteList::kEmpty);
        list.length = 1024;
        list.AddEvent(PhraseNoteEvent(0, 256, 60, 100));
        instance->definition.notes = list;
        instance->edit_notes = instance->rendered_notes = list;
        if (audioFile)
        {
            instance->definition.flags = PhraseDef::kAudio;
            instance->definition.audio_path.SetTo("#audio220Hz"); // the sample pool's built-in tone
        }
        track->AddPhrase(instance, 0);
        return instance;
    }

    // A preview sounding before the selection changes: whether it is still there tells whether the view
    // stopped the notes.
    void StartUnrelatedPreview() { output->PlayAudioClip(fUnrelated); }
    bool UnrelatedPreviewSounds() const { return output->IsPlayingAudioClip(fUnrelated.get()); }

    // Gives three states: no renderer, an idle one, or a playing one. With present false, playing
    // is ignored.
    void SetRenderer(bool present, bool playing)
    {
        RTSongRendererHandler* hub = editor.PlaybackHub();
        if (renderer != nullptr) hub->RemoveRenderer(renderer);
        // Cleared before the early return, so that neither the next call nor TearDown removes the
        // same renderer twice.
        renderer = nullptr;
        if (!present) return;
        renderer = hub->AddRenderer(new RTSongRenderer(&song, false, false), nullptr);
        if (playing) renderer->Play(0, 0, 4096, false, false);
        ASSERT_EQ(renderer->IsPlaying(), playing);
    }

    PhraseInstance* notes = nullptr;
    PhraseInstance* sound = nullptr;
    AudioRenderer* output = nullptr;
    RTSongRenderer* renderer = nullptr;

private:
    std::shared_ptr<AudioFile> fUnrelated = std::make_shared<AudioFile>(48000, 2, 48000);
};
} // namespace

TEST_F(SongViewPhrasePreview, ASelectedPhraseSoundsOnlyWhenThePreviewOptionsAskForIt)
{
    // The selection's bit is the lowest: 254 is 255 without it and silences the preview, while 1
    // alone is enough. During playback an audio phrase still stops the earlier clip, but its own
    // file isn't loaded.
    const struct
    {
        const char* label;
        bool audioPhrase;
        bool selected;
        int32_t enable;
        int32_t bits;
        bool playing;
        bool stopped;    // the preview sounding before was stopped
        bool fileLoaded; // the audio phrase's file became the preview
    } rows[] = {
        {"notes", false, true, 1, 255, false, true, false},
        {"notes, preview off", false, true, 0, 255, false, false, false},
        {"notes, selection bit clear", false, true, 1, 254, false, false, false},
        {"notes, only the selection bit", false, true, 1, 1, false, true, false},
        {"notes, phrase not selected", false, false, 1, 255, false, false, false},
        {"audio", true, true, 1, 255, false, true, true},
        {"audio while the song plays", true, true, 1, 255, true, true, false},
        {"audio, preview off", true, true, 0, 255, false, false, false},
    };
    for (const auto& r : rows)
    {
        // Passing the same value twice means that rows without playback have no renderer at all,
        // rather than an idle one.
        SetRenderer(r.playing, r.playing);
        editor.Options().enablePreview = r.enable;
        editor.Options().phrasePreview = r.bits;
        PhraseInstance* phrase = r.audioPhrase ? sound : notes;
        phrase->selected = r.selected ? 1 : 0;
        // A load in an earlier row leaves a positive sample number; without this reset, "audio
        // while the song plays" would count as loaded after "audio".
        sound->definition.audio_sample = 0;
        StartUnrelatedPreview();
        view->PhraseSelectionChanged(phrase);
        EXPECT_EQ(!UnrelatedPreviewSounds(), r.stopped) << r.label;
        EXPECT_EQ(sound->definition.audio_sample > 0, r.fileLoaded) << r.label;
        if (r.fileLoaded)
        {
            // A positive number only shows that the file was loaded; looking it up in the pool
            // lets the test check that this very file is sounding.
            const auto file = AudioSamplePool::Get()->GetAudioFile(sound->definition.audio_sample);
            EXPECT_TRUE(output->IsPlayingAudioClip(file.get())) << r.label;
        }
    }
}

TEST_F(SongViewPhrasePreview, AClearedSelectionSilencesThePreviewUnlessTheSongPlays)
{
    // An idle renderer and a missing one differ: the clip is stopped with the first and keeps
    // sounding with the second.
    const struct
    {
        const char* label;
        bool renderer;
        bool playing;
        bool stopped;
    } rows[] = {
        {"no renderer at all", false, false, false},
        {"a renderer that does not play", true, false, true},
        {"during playback", true, true, false},
    };
    for (const auto& r : rows)
    {
        SetRenderer(r.renderer, r.playing);
        StartUnrelatedPreview();
        view->PhraseSelectionChanged(nullptr);
        EXPECT_EQ(!UnrelatedPreviewSounds(), r.stopped) << r.label;
    }
}
} // namespace song_view_phrase_preview_test
