#include "editor/EditorPlaybackCommands.h"

#include "editor/EditorCommandTable.h"
#include "editor/TESKEditor.h"
#include "framework/FourCC.h"
#include "framework/PMessage.h"
#include "playback/RTSongRenderer.h"

// The transport inspector is where these codes go once it exists; until then the editor acts on its transport
// model directly, as the inspector would.
void AddPlaybackCommands(EditorCommandTable& table)
{
    table.Add(FourCC("PLAY"),
              [](TESKEditor& editor, PMessage&)
              {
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
    table.Add(FourCC("STOP"), [](TESKEditor& editor, PMessage&) { editor.StopPlayback(false, false); });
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
    table.Add(FourCC("Pani"), [](TESKEditor& editor, PMessage&) { editor.Panic(); });
    table.Add(FourCC("sTim"),
              [](TESKEditor& editor, PMessage& message)
              {
                  if (RTSongRenderer* main = editor.GetMainRenderer())
                      main->MoveTo(message.GetInt32("position"));
              });
    table.Add(FourCC("XPRt"), [](TESKEditor& editor, PMessage& message)
              { editor.HostTransportChanged(message.GetBool("running")); });
    table.Add(FourCC("XUPd"), [](TESKEditor& editor, PMessage& message)
              { editor.HostPositionChanged(message.GetInt64("samplepos")); });
}
