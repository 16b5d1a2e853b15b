// The end of a test file that includes tests/support/Xlib.h: hides Xlib's macros whose names the engine's
// and the other tests' code uses, so that the files after it in a unity batch compile as they do alone. A
// name that clashes anew shows as a compile error in a later file of the batch: add it here and in Xlib.h.
// No include guard.
#ifndef VQ_XLIB_MACROS_HIDDEN
#define VQ_XLIB_MACROS_HIDDEN
#pragma push_macro("None")
#pragma push_macro("True")
#pragma push_macro("False")
#pragma push_macro("Bool")
#pragma push_macro("Status")
#pragma push_macro("Above")
#pragma push_macro("Below")
#pragma push_macro("Opposite")
#pragma push_macro("Always")
#pragma push_macro("Complex")
#pragma push_macro("CursorShape")
#pragma push_macro("CurrentTime")
#pragma push_macro("Success")
#undef None
#undef True
#undef False
#undef Bool
#undef Status
#undef Above
#undef Below
#undef Opposite
#undef Always
#undef Complex
#undef CursorShape
#undef CurrentTime
#undef Success
#endif
