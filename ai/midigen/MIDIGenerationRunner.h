#pragma once

#include "ai/midigen/AIMIDIEvent.h"
#include "ai/midigen/MIDIGenParameters.h"
#include "framework/TArray.h"

#include <functional>
#include <memory>

// Runs local generations off the window thread, one at a time: GenerateMIDI on a worker, stopped between two
// events by Cancel. done gets the request back (with its seed, lead-in and error) and the events, on the
// worker; the editor hands them on to its window thread.
class MIDIGenerationRunner
{
public:
    using Done = std::function<void(MIDIGenParameters& parameters, TArray<TArray<AIMIDIEvent>>& lists)>;

    MIDIGenerationRunner();
    // Cancels what runs; a generation still finishing touches nothing of the runner.
    ~MIDIGenerationRunner();
    MIDIGenerationRunner(const MIDIGenerationRunner&) = delete;
    MIDIGenerationRunner& operator=(const MIDIGenerationRunner&) = delete;

    // False while a generation runs (the models serve one at a time) or when the worker refused the job.
    bool Start(MIDIGenParameters parameters, Done done);
    void Cancel();
    bool IsBusy() const;

private:
    struct Shared;
    std::shared_ptr<Shared> fShared;
};
