#pragma once

// The answers every kind of drop on the song view can give.
namespace song_view_drops
{
inline constexpr const char* kNotADropTarget = "Not a drop target.";
inline constexpr const char* kDropSongBusyText = "The song is busy: nothing was changed.";
} // namespace song_view_drops
