#include "editor/EditorPlaybackCommands.h"

#include "editor/EditorCommandTable.h"
#include "editor/TESKEditor.h"
#include "framework/Context.h"
#include "framework/FourCC.h"
#include "framework/PMessage.h"
#include "model/song/Song.h"
#include "playback/RTSongRenderer.h"
#include "ui/window/UIWindowBase.h"

#include <chrono>
#include <thread>

namespace
{

bool Holds(const PMessage& message, const char* name)
{
    return message.IndexOf(name, message_type::Any) >= 0;
}

// The host changed its tempo, signature or sample rate (the shell has already stored the values the model
// falls back to). The song may still be loading: it is waited for, at most ten times half a second. What
// follows a host tempo is rebuilt, audio phrases fit their files to the new time, and the views are told.
void HostTimingChanged(TESKEditor& editor, const PMessage& message)
{
    Song* song = editor.GetSong();
    for (int attempt = 0; song == nullptr && attempt < 10; ++attempt)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        song = editor.GetSong();
    }
    if (song == nullptr) return;
    // The start-up job may replace the song meanwhile (its built-in one by the user's default): the song
    // changes only under the window lock, so under it the current one stays until this is done.
    UIWindowBase* window = editor.GetWindow();
    if (window != nullptr && !window->LockWindow()) return;
    song = editor.GetSong();
    if (song != nullptr)
    {
        if (Holds(message, "tempo")) song->MarkTempoChanged();
        if (Holds(message, "tempo") || Holds(message, "sig") || Holds(message, "srate"))
        {
            song->UpdateAudioPhrases();
            // Bar lines, the ruler and the inspectors of fragments without a signature or tempo of their
            // own show the host's now.
            if (Context* bus = editor.GetBusContext())
                bus->Broadcast("FragmentDataChanged", nullptr, nullptr, 0, nullptr, true);
        }
    }
    if (window != nullptr) window->UnlockWindow();
}

// The transport inspector ("Transport" below the editor's bus context) takes the transport codes when the
// window has one: it also keeps its bar's buttons and announces playback. False without it.
bool ForwardToTransport(TESKEditor& editor, PMessage& message, uint32_t code)
{
    Context* bus = editor.GetBusContext();
    Context* transport = bus != nullptr ? bus->FindChild("Transport") : nullptr;
    if (transport == nullptr) return false;
    const uint32_t asked = message.what;
    message.what = code;
    transport->MessageReceived(&message);
    message.what = asked;
    return true;
}

} // namespace

// The transport inspector is where these codes go when it exists; without it the editor acts on its transport
// model directly, as the inspector would.
void AddPlaybackCommands(EditorCommandTable& table)
{
    table.Add(FourCC("PLAY"),
              [](TESKEditor& editor, PMessage& message)
              {
                  // The start/stop shortcut stops a playing song.
                  const uint32_t code = editor.IsSongPlaying() ? FourCC("STOP") : FourCC("PLAY");
                  if (ForwardToTransport(editor, message, code)) return;
                  if (editor.IsSongPlaying())
                      editor.StopPlayback(false, false);
                  else
                      editor.PlaySong(nullptr);
              });
    table.Add(FourCC("PLLO"),
              [](TESKEditor& editor, PMessage&)
              {
                  if (editor.IsSongPlaying())
                  {
                      editor.StopPlayback(false, false);
                      return;
                  }
                  if (editor.GetTimelinePort().HasValidSelection())
                      editor.GetTransportPort().SetLoopAndRegion(true, true);
                  editor.PlaySong(nullptr);
              });
    table.Add(FourCC("STOP"),
              [](TESKEditor& editor, PMessage& message)
              {
                  if (!ForwardToTransport(editor, message, FourCC("STOP"))) editor.StopPlayback(false, false);
              });
    table.Add(FourCC("STO2"),
              [](TESKEditor& editor, PMessage&)
              {
                  editor.StopPlayback(true, false);
                  editor.GetTransportPort().SetRecordButton(0);
              });
    table.Add(FourCC("TLOP"),
              [](TESKEditor& editor, PMessage&)
              {
                  TransportPort& transport = editor.GetTransportPort();
                  transport.SetLoop(!transport.Loop());
                  if (!editor.IsSongPlaying()) return;
                  RTSongRenderer* main = editor.GetMainRenderer();
                  main->SetEnd(main->EndTick(), transport.Loop());
              });
    // The song view's word on where playback ended.
    table.Add(FourCC("Sto0"),
              [](TESKEditor& editor, PMessage& message)
              {
                  if (ForwardToTransport(editor, message, FourCC("Sto0"))) return;
                  int32_t stoppedAt = 0;
                  if (message.FindInt32("newpos", &stoppedAt) == 0)
                      editor.GetTransportModel().PlaybackEnded(stoppedAt,
                                                               !editor.EndOfPlaybackIsStale(message));
              });
    table.Add(FourCC("Pani"), [](TESKEditor& editor, PMessage&) { editor.Panic(); });
    table.Add(FourCC("sTim"),
              [](TESKEditor& editor, PMessage& message)
              {
                  if (RTSongRenderer* main = editor.GetMainRenderer())
                      main->MoveTo(message.GetInt32("position"));
              });
    table.Add(FourCC("XPRt"), [](TESKEditor& editor, PMessage&) { editor.HostTransportPosted(); });
    table.Add(FourCC("XUPd"),
              [](TESKEditor& editor, PMessage& message)
              {
                  editor.HostPositionChanged(message.GetInt64("samplepos"),
                                             static_cast<uint32_t>(message.GetInt32("locate", 0)));
              });
    table.Add(FourCC("host"),
              [](TESKEditor& editor, PMessage& message) { HostTimingChanged(editor, message); });
}
