#include "platform/kit/SdlMessageBoxProcess.h"

// The standalone's message box helper: SDL's box where zenity is missing, its answer on standard output.
int main(int argc, char** argv)
{
    return sdl_message_box::RunHelper(argc, argv);
}
