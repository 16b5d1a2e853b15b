// The one way a test file includes Xlib and its extensions. Xlib's macros (None, True, Status, Above...)
// would break the code of the test files after it in a unity batch, so a file that includes this header ends
// with tests/support/XlibEnd.h, which hides them again; this header shows them once more to the next file
// that includes it, even though Xlib's own headers are not read twice. No include guard: every such file must
// include this one itself, not only through a support header.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/sync.h>
#include <X11/keysym.h>

#ifdef VQ_XLIB_MACROS_HIDDEN
#undef VQ_XLIB_MACROS_HIDDEN
#pragma pop_macro("None")
#pragma pop_macro("True")
#pragma pop_macro("False")
#pragma pop_macro("Bool")
#pragma pop_macro("Status")
#pragma pop_macro("Above")
#pragma pop_macro("Below")
#pragma pop_macro("Opposite")
#pragma pop_macro("Always")
#pragma pop_macro("Complex")
#pragma pop_macro("CursorShape")
#pragma pop_macro("CurrentTime")
#pragma pop_macro("Success")
#endif
