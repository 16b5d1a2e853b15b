#include "platform/kit/KeyCodes.h"
#include "platform/kit/SdlKeys.h"

#include <gtest/gtest.h>

namespace
{

TEST(KeyCodes, KeyNames)
{
    struct row
    {
        int32_t code;
        const char* name;
    };
    const row rows[] = {
        {0, "Unknown"},   {1, "Home"},     {2, "[2]"},   {13, "Return"}, {26, "Substitute"}, {28, "Left"},
        {31, "Down"},     {32, "Space"},   {33, "!"},    {42, "*"},      {65, "A"},          {126, "~"},
        {127, "Delete"},  {186, ";"},      {192, "`"},   {193, "[193]"}, {220, "\\"},        {222, "'"},
        {300, "[300]"},   {4097, "F1"},    {4101, "F5"}, {4111, "F15"},  {4112, "[4112]"},   {8205, "Print"},
        {8206, "Scroll"}, {8207, "Pause"}, {-5, "[-5]"},
    };
    for (const row& r : rows)
    {
        PString name;
        GetKeyName(r.code, &name);
        EXPECT_STREQ(name.String(), r.name) << r.code;
    }
}

TEST(KeyCodes, SdlKeysBecomeOurCodes)
{
    struct row
    {
        SDL_Keycode key;
        int32_t code;
    };
    const row rows[] = {
        {SDLK_a, 'A'},           {SDLK_z, 'Z'},        {SDLK_7, '7'},          {SDLK_SEMICOLON, ';'},
        {SDLK_RETURN, 13},       {SDLK_KP_ENTER, 13},  {SDLK_KP_MULTIPLY, 42}, {SDLK_KP_PLUS, 43},
        {SDLK_KP_MINUS, 45},     {SDLK_KP_PERIOD, 46}, {SDLK_KP_DIVIDE, 47},   {SDLK_KP_0, '0'},
        {SDLK_KP_9, '9'},        {SDLK_BACKSPACE, 8},  {SDLK_TAB, 9},          {SDLK_ESCAPE, 27},
        {SDLK_SPACE, 32},        {SDLK_DELETE, 127},   {SDLK_F1, 4097},        {SDLK_F12, 4108},
        {SDLK_F13, 4109},        {SDLK_F15, 4111},     {SDLK_CAPSLOCK, 16},    {SDLK_PRINTSCREEN, 8205},
        {SDLK_SCROLLLOCK, 8206}, {SDLK_PAUSE, 8207},   {SDLK_INSERT, 5},       {SDLK_HOME, 1},
        {SDLK_PAGEUP, 11},       {SDLK_END, 4},        {SDLK_PAGEDOWN, 12},    {SDLK_RIGHT, 29},
        {SDLK_LEFT, 28},         {SDLK_DOWN, 31},      {SDLK_UP, 30},          {SDLK_F16, SDLK_F16},
    };
    for (const row& r : rows)
        EXPECT_EQ(KeyCodeFromSdl(r.key), r.code) << SDL_GetKeyName(r.key);

    for (SDL_Keycode key : {SDLK_LSHIFT, SDLK_RSHIFT, SDLK_LCTRL, SDLK_RCTRL, SDLK_LALT, SDLK_RALT})
        EXPECT_TRUE(IsSdlModifierKey(key)) << SDL_GetKeyName(key);
    for (SDL_Keycode key : {SDLK_LGUI, SDLK_CAPSLOCK, SDLK_a, SDLK_MODE})
        EXPECT_FALSE(IsSdlModifierKey(key)) << SDL_GetKeyName(key);
}

TEST(KeyCodes, SdlModifierStateBecomesTheMask)
{
    struct row
    {
        uint16_t state;
        uint32_t mask;
    };
    const row rows[] = {
        {KMOD_NONE, 0},
        {KMOD_CAPS, 0x10},
        {KMOD_RCTRL, 0x402},
        {KMOD_LSHIFT | KMOD_RSHIFT, 0x181},
        {KMOD_LALT | KMOD_RALT, 0x1804},
        {KMOD_LGUI, 0x2008},
        {KMOD_RGUI, 0x4008},
        {KMOD_SCROLL | KMOD_NUM, 0x60},
        {KMOD_MODE, 0},
    };
    for (const row& r : rows)
        EXPECT_EQ(ModifiersFromSdl(r.state), r.mask) << std::hex << r.state;
}

} // namespace
