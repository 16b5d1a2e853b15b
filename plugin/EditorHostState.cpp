#include "plugin/EditorHostState.h"

#include "editor/EditorFileCommands.h"
#include "editor/TESKEditor.h"
#include "editor/rules/RuleSetSaving.h"
#include "framework/PBuffer.h"
#include "framework/PMessage.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "playback/AudioRenderer.h"
#include "plugin/HostTransportState.h"
#include "ui/window/UIWindowBase.h"

#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace
{
// The song with the editor's state keys, flattened on the calling thread. False when there is no song yet.
bool FlattenHere(TESKEditor& editor, PBuffer* out)
{
    // The editor's state is gathered from the views under the window's lock: it is taken before the song's,
    // in the order every other holder of both takes them.
    UIWindowBase* window = editor.GetWindow();
    const bool windowLocked = window != nullptr && window->LockWindow();
    // The host is saving its project: the rule sets edited since their last save go to their files with it,
    // whatever becomes of the plug-in afterwards. A failure was shown by the edit's own save already; a host
    // that asks for the state often would only repeat it.
    SaveRuleSetChanges(nullptr);
    Song* song = editor.LockSong();
    if (song == nullptr)
    {
        if (windowLocked) window->UnlockWindow();
        return false;
    }
    song->UpdateStructure();
    editor.WriteEditorState(song);
    const bool flattened = song->FlattenBinary(out) == 0;
    TESKEditor::UnlockSong(song);
    if (windowLocked) window->UnlockWindow();
    if (!flattened) out->SetLength(0);
    return flattened;
}
} // namespace

bool FlattenEditorSong(TESKEditor& editor, PBuffer* out, int32_t polls, int32_t pauseMs)
{
    out->SetLength(0);
    UIWindowBase* window = editor.GetWindow();
    for (int32_t poll = 0; poll < polls; ++poll)
    {
        if (window == nullptr)
        {
            if (FlattenHere(editor, out)) return true;
        }
        else
        {
            // The editor's view state belongs to its window's thread: the song is flattened there, and a
            // reply that does not come within the pause counts as a song not there yet.
            struct Job
            {
                std::promise<bool> done;
                PBuffer bytes;
            };
            auto job = std::make_shared<Job>();
            std::future<bool> done = job->done.get_future();
            TESKEditor* target = &editor;
            window->PostLambda(
                [job, target](PMessage*, void*)
                {
                    job->done.set_value(FlattenHere(*target, &job->bytes));
                    return true;
                });
            if (done.wait_for(std::chrono::milliseconds(pauseMs)) != std::future_status::ready) continue;
            if (done.get())
            {
                out->AddBytes(job->bytes.Data(), job->bytes.Length());
                return true;
            }
        }
        if (poll + 1 < polls) std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    }
    return false;
}

bool RestoreStateFromHost(TESKEditor& editor, const uint8_t* bytes, int32_t count)
{
    if (bytes == nullptr || count < 2) return false;
    auto song = std::make_unique<Song>();
    PBuffer view = PBuffer::Borrow(bytes, count);
    if (song->Unflatten(&view) != 0)
    {
        if (UIWindowBase* window = editor.GetWindow())
            UIWindowBase::ShowErrorFeedback(window, kRestoreErrorText);
        return false;
    }
    if (SongFragment* root = song->rootFragment)
    {
        if (root->tempo < 0) GetHostTransport().followHostTempo.store(1);
        const TimeSignature signature = root->signature;
        const bool validDenominator = signature.denominator == 1 || signature.denominator == 2 ||
                                      signature.denominator == 4 || signature.denominator == 8 ||
                                      signature.denominator == 16;
        if (signature.numerator < 1 || signature.numerator > 16 || !validDenominator)
            root->signature = TimeSignature(0, 255);
    }
    // Times of the new song (the host's cursor, the loop) count in the output's samples from the start.
    if (AudioRenderer* output = editor.GetAudioRenderer(); output != nullptr && output->SampleRate() > 0)
    {
        song->outputSampleRate = output->SampleRate();
        song->UpdateTempoMap();
    }
    UIWindowBase* window = editor.GetWindow();
    if (window == nullptr) return false;
    PMessage message(file_command::kHostState);
    message.AddInt32("song", editor.SongHandOffSlot().Put(std::move(song)));
    window->PostMessage(message);
    return true;
}
