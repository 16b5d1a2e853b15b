#pragma once

// FluidSynth, as Debian builds it, prepares a sound font's samples in an OpenMP team as wide as the machine.
// The team's threads then spin for a while in case more work comes: on 15 cores, one load of the General MIDI
// font took ten times the processor time of a load on one thread, for no gain in wall time, and on a busy
// machine the spinning threads slowed the program's own start-up by half. The team size is a setting of each
// calling thread: this keeps every load made on the calling thread to that thread alone (once per thread; a
// library built without OpenMP leaves nothing to do).
void KeepFluidLoadsOnThisThread();
