// ThreadSanitizer suppressions for third-party libraries, compiled into every test program of the
// ThreadSanitizer build. Keep every entry narrow and say why it cannot be fixed on our side.
extern "C" const char* __tsan_default_suppressions()
{
    // FluidSynth converts a sound font's samples on OpenMP worker threads while it loads the font. libgomp
    // is not instrumented, so ThreadSanitizer sees its workers' allocations but not the barriers that order
    // them, and reports the pool's own hand-over of blocks as races.
    return "race:libgomp.so.1\n";
}
