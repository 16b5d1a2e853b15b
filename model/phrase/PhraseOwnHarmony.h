#pragma once

#include "framework/DefaultUntilWritten.h"

// The major chord or scale every new phrase starts with (T is BasicChord or Scale).
template <typename T> struct MajorHarmony
{
    static const T& Value()
    {
        static const T value = []
        {
            T major;
            major.SetMajor();
            return major;
        }();
        return value;
    }
};

// A phrase's own chord or scale. Most phrases never use one, so the value is held only once something writes
// it; until then it reads as the major one.
template <typename T> using PhraseOwnHarmony = DefaultUntilWritten<T, MajorHarmony<T>>;
