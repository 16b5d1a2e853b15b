#include "plugin/EditorHostState.h"

#include "editor/EditorFileCommands.h"
#include "editor/TESKEditor.h"
#include "framework/PBuffer.h"
#include "framework/PMessage.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "plugin/HostTransportState.h"
#include "ui/window/UIWindowBase.h"

#include <chrono>
#include <memory>
#include <thread>

bool FlattenEditorSong(TESKEditor& editor, PBuffer* out, int32_t polls, int32_t pauseMs)
{
    out->SetLength(0);
    for (int32_t poll = 0; poll < polls; ++poll)
    {
        if (Song* song = editor.LockSong())
        {
            song->UpdateStructure();
            editor.WriteEditorState(song);
            const bool flattened = song->FlattenBinary(out) == 0;
            TESKEditor::UnlockSong(song);
            if (!flattened) out->SetLength(0);
            return flattened;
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
    UIWindowBase* window = editor.GetWindow();
    if (window == nullptr) return false;
    PMessage message(file_command::kHostState);
    message.AddInt32("song", editor.SongHandOffSlot().Put(std::move(song)));
    window->PostMessage(message);
    return true;
}
