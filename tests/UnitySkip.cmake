# Test files compiled on their own, outside the unity batches: these include Xlib, whose macros (None, Status,
# Bool) would break the headers of the files after them in a batch. A test file whose file-scope names clash with
# another's of its program keeps them in a namespace named after the file (see scripts/unity-clashes), rather
# than going here.
set(VQ_TEST_UNITY_SKIP
    editor/DragOutXvfbTest.cpp
    editor/songview/SongViewEmbedDropXvfbTest.cpp
    editor/songview/SongViewMIDIDragXvfbTest.cpp
    editor/songview/SongViewFileHoverXvfbTest.cpp
    editor/songview/SongViewAudioDragXvfbTest.cpp
    standalone/KeyboardFocusXvfbTest.cpp
    standalone/NewcomerRoadXvfbTest.cpp
    standalone/ProgramOnXPhotoXvfbTest.cpp
    standalone/QuitDuringStartupXvfbTest.cpp
    standalone/RecasterDropTourXvfbTest.cpp
    standalone/TroubleshooterCapsLockXvfbTest.cpp
    standalone/WindowTourXvfbTest.cpp
)
