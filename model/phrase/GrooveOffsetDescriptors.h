#pragma once

class SharedOptionDescriptor;

// The program-wide descriptors of the "Left:" and "Right:" option rows, which edit the left and right offset
// masks of the groove settings: one toggle per duration of 1 to 16 thirty-second notes, each a bit of the
// mask. Built on first use (thread-safe), then shared by every panel that shows the rows.
SharedOptionDescriptor& leftOffsetsSpec();
SharedOptionDescriptor& rightOffsetsSpec();
