// ThreadSanitizer suppressions for third-party libraries, compiled into every test program of the
// ThreadSanitizer build. Keep every entry narrow and say why it cannot be fixed on our side.
extern "C" const char* __tsan_default_suppressions()
{
    // FluidSynth converts a sound font's samples on OpenMP worker threads while it loads the font. libgomp
    // is not instrumented, so ThreadSanitizer sees its workers' allocations but not the barriers that order
    // them, and reports the pool's own hand-over of blocks as races.
    // FluidSynth frees an unloaded sound font on its own timer thread once the last voice lets go of it. It
    // counts those references with atomics built outside ThreadSanitizer's view, so that free looks unordered
    // against the render thread's last reads of the font.
    return "race:libgomp.so.1\n"
           "called_from_lib:libfluidsynth.so.3\n";
}
