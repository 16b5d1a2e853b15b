#pragma once

// Whether this thread is delivering MIDI input through RTMidiEventHandler (its callbacks, listeners and what
// they call): a live target set from there would wait for the delivery to end.
bool InsideMIDIInputDelivery();
