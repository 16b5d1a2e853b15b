#pragma once

#include <functional>

class SongFragment;

// The chord slots below the shown fragment, in song order.
void ForEachChordSlot(SongFragment* shown, const std::function<void(SongFragment*)>& chord);
