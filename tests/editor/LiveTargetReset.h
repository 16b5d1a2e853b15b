#pragma once

#include "model/song/Song.h"

#include <functional>

// A test that routes the live MIDI input leaves none behind: at its end the target is cleared (on the
// thread and bus the test's clear runs it on) and the song model's selection hook is taken out.
struct LiveTargetReset
{
    std::function<void()> clear;
    ~LiveTargetReset()
    {
        clear();
        Song::SetLiveTargetHook(nullptr);
    }
};
