#pragma once

#include <cstdint>

template <typename T> class UIUniversalController2T;

// The editors' common snap and grid lengths, in ticks (256 to the quarter note), in the order their menus
// list them: straight lengths from a half note down, the dotted ones, then the triplets. An editor adds its
// own extras ("Off", "(Snap)", longer or finer lengths) around them.
namespace note_length_choices
{
struct choice
{
    const char* label;
    int32_t ticks;
};

inline constexpr choice kChoices[] = {{"2/4", 512},  {"1/4", 256}, {"1/8", 128}, {"1/16", 64},  {"1/32", 32},
                                      {"1/64", 16},  {"3/4", 768}, {"3/8", 384}, {"3/16", 192}, {"3/32", 96},
                                      {"1/4T", 170}, {"1/8T", 85}, {"1/16T", 42}};

// Adds every length of the list to the field.
void AddTo(UIUniversalController2T<int>* field);
// Whether the value is one of the list's lengths.
bool Contains(int32_t ticks);
} // namespace note_length_choices
