# Test files compiled on their own, outside the unity batches, for a reason their batch cannot work around. A
# file that includes Xlib does not go here: it includes it through tests/support/Xlib.h and ends with
# tests/support/XlibEnd.h, which keep Xlib's macros (None, Status, Bool) out of the files after it. A test file
# whose file-scope names clash with another's of its program keeps them in a namespace named after the file
# (see scripts/unity-clashes), rather than going here.
set(VQ_TEST_UNITY_SKIP)
