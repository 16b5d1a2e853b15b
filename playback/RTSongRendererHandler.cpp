/*
 * Plays a list of song renderers on the audio thread while other threads add, look up and remove
 * them. The window side edits a copy of the list under fListMutex, swaps it in with PublishList
 * and waits until no audio pass still reads the old one. The audio side does without that mutex:
 * BeginPass fixes one published list for the whole block and EndPass lets it go. In each block
 * RenderMIDI makes the events and moves the output position on, while RenderAudio mixes
 * synthesiser, hosted instruments and audio tracks for the same span, whichever of the two comes
 * first. A renderer that has finished is merely marked by the audio side; a later reclaim takes it
 * off the list and frees it after a delay.
 */
#include "playback/RTSongRendererHandler.h"

#include "playback/HostedInstrumentSink.h"

#include "framework/RealTimeScope.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "platform/os/SystemTime.h"
#include "playback/MIDIDeviceSink.h"
#include "playback/RTSongRenderer.h"
#include "playback/SF2Roster.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <new>

namespace
{
int64_t MonotonicRetireClock()
{
    return vq::os::MonotonicMicros();
}

// The low nibble is the MIDI channel and the high nibble the port: 0x23 means channel 3 on port 2.
// Code that sends to the host splits the byte this way, while the synthesiser is given it whole.
uint8_t HubChannelByte(const Track& track)
{
    return static_cast<uint8_t>(track.channel & 0xFF);
}
} // namespace

RTSongRendererHandler::RTSongRendererHandler(SF2Roster* synth, int32_t sampleRate)
    : fSequencer(std::make_unique<RTSequencer>(nullptr, false)), fSynth(synth),
      fRetireClock(&MonotonicRetireClock)
{
    // A rate of zero or less falls back to the default, so the sequencer linked below starts out
    // with a positive rate.
    fOwnValues.sampleRate.store(sampleRate > 0 ? sampleRate : OutputValues::kDefaultSampleRate);
    // The hub drains the sequencer once per block against its own output position.
    fSequencer->StopTimer();
    fSequencer->LinkToHub(&fOwnValues.outputPosition, &fOwnValues.sampleRate);
    fPublished.store(&fLists[0], std::memory_order_release);
    fMix = MakeZeroedFloats(static_cast<size_t>(kMaxFrames) * 2);
    // Longer than the mix buffer by kTailFrames stereo frames, because RenderAudioTracks gets it
    // as working space next to a block of up to kMaxFrames.
    fScratch = MakeZeroedFloats(static_cast<size_t>(kMaxFrames + RTSongRenderer::kTailFrames) * 2);
    fSynthLeft = MakeZeroedFloats(static_cast<size_t>(kMaxFrames));
    fSynthRight = MakeZeroedFloats(static_cast<size_t>(kMaxFrames));
}

ZeroedArray<float> RTSongRendererHandler::MakeZeroedFloats(size_t count)
{
    // Blocks of up to 8,192 frames (stereo) are what devices and hosts ask for.
    constexpr size_t kWarmSamples = 2 * 8192;
    return MakeZeroedArray<float>(count, kWarmSamples);
}

// The handler owns the renderers on its list, the songs in the garbage queue and whatever waits in
// fRetired. Close has to come first: after it a new pass gets no list and the running one has
// ended, so the deletes pull nothing from under the audio thread.
RTSongRendererHandler::~RTSongRendererHandler()
{
    Close();
    std::lock_guard guard(fListMutex);
    const RendererList& list = CurrentList();
    for (int32_t i = 0; i < list.count; ++i)
        delete list.items[static_cast<size_t>(i)];
    Garbage garbage;
    while (fGarbage.Pop(garbage))
        delete garbage.song;
    // An entry carries either a renderer or a song and the other pointer is null, which delete
    // accepts.
    for (Retired& retired : fRetired)
    {
        delete retired.renderer;
        delete retired.song;
    }
}

// Without a synthesiser of its own the handler uses the shared instance. That one can be null too,
// so callers test the result.
SF2Roster* RTSongRendererHandler::Synth() const
{
    return fSynth != nullptr ? fSynth : SF2Roster::Instance();
}

// Rates of zero or less are ignored and the old one stays. The value and the synthesiser have to
// change together, since the sequencer reads the rate through its link to the output values.
void RTSongRendererHandler::SetSampleRate(int32_t rate)
{
    if (rate <= 0) return;
    Values().sampleRate.store(rate, std::memory_order_relaxed);
    if (SF2Roster* synth = Synth()) synth->SetSampleRate(rate);
}

// Moves the handler to another set of output values; null goes back to its own. The position and
// the synthesiser offset are copied before the set is made visible, or a block in between would
// count from a stale position. The sample rate is not copied: the new set's own rate applies and
// is handed to the synthesiser. The final wait lets a block that began with the old set finish
// before the caller goes on.
void RTSongRendererHandler::LinkOutput(OutputValues* values)
{
    std::lock_guard guard(fListMutex);
    OutputValues* next = values != nullptr ? values : &fOwnValues;
    OutputValues* previous = fValues.load(std::memory_order_acquire);
    if (next == previous) return;
    // The clock carries on: the sequencer's pending events keep their times.
    next->outputPosition.store(previous->outputPosition.load(std::memory_order_acquire),
                               std::memory_order_release);
    next->synthToOutput.store(previous->synthToOutput.load(std::memory_order_acquire),
                              std::memory_order_release);
    fValues.store(next, std::memory_order_seq_cst);
    fSequencer->LinkToHub(&next->outputPosition, &next->sampleRate);
    if (RTSequencer* devices = DeviceSequencer())
        devices->LinkToHub(&next->outputPosition, &next->sampleRate);
    if (SF2Roster* synth = Synth()) synth->SetSampleRate(next->sampleRate.load());
    WaitForAudioPass();
}

// Half a pair counts as none: if either pointer is null, both are cleared. The new sequencer is
// linked to the output clock before it is stored, so the audio thread never finds it unlinked.
void RTSongRendererHandler::AttachMIDIDevices(MIDIDeviceSink* sink, RTSequencer* sequencer)
{
    std::lock_guard guard(fListMutex);
    if (sink == nullptr || sequencer == nullptr)
    {
        sink = nullptr;
        sequencer = nullptr;
    }
    if (sequencer != nullptr) sequencer->LinkToHub(&Values().outputPosition, &Values().sampleRate);
    // A new sink with the same sequencer leaves wall clock songs running; a different sequencer
    // ends their clock.
    if (sequencer != fDeviceSequencer.load())
    {
        // Songs on the old devices' wall clock end with them.
        const RendererList& list = CurrentList();
        for (int32_t i = 0; i < list.count; ++i)
            list.items[static_cast<size_t>(i)]->LeaveWallClock();
        // Retired renderers are off the list but stay alive until their delay has passed, so they
        // have to let go of the old devices as well.
        for (Retired& retired : fRetired)
            if (retired.renderer != nullptr) retired.renderer->LeaveWallClock();
    }
    fDeviceSequencer.store(sequencer, std::memory_order_release);
    fDeviceSink.store(sink, std::memory_order_release);
    WaitForAudioPass();
}

void RTSongRendererHandler::SetAudioCallback(AudioCallback callback, void* data)
{
    // Out first, so that no block pairs the old callback with the new data.
    fAudioCallback.store(nullptr, std::memory_order_seq_cst);
    // MixBlock loads the callback first and its data second. A pass already past the first load
    // has to end before the data changes.
    WaitForAudioPass();
    fAudioCallbackData.store(data, std::memory_order_seq_cst);
    fAudioCallback.store(callback, std::memory_order_seq_cst);
}

// Null brings back the monotonic clock. Ages are the difference between a stored time and a later
// reading, so a replacement should count microseconds on the same scale as the entries already
// waiting.
void RTSongRendererHandler::SetRetireClock(RetireClock clock)
{
    fRetireClock.store(clock != nullptr ? clock : &MonotonicRetireClock);
}

// ---------------------------------------------------------------------------------------------------------
// Window side

bool RTSongRendererHandler::IsRetiredByHub(const RTSongRenderer* renderer)
{
    return renderer->fRetiredByHub.load(std::memory_order_acquire);
}

// fPass is odd while a pass runs and even between passes. If 7 is read, the loop sleeps until the
// value is no longer 7; a pass that starts afterwards as 9 needs no waiting for, since it loads
// the new state. Must not be called from inside a pass: the count could not move on and the loop
// would not end.
void RTSongRendererHandler::WaitForAudioPass()
{
    // Pairs with BeginPass: either the audio thread's pass began after the new list was published (and reads
    // it), or this sees the pass and waits for it to end.
    const uint64_t pass = fPass.load(std::memory_order_seq_cst);
    if ((pass & 1) == 0) return;
    while (fPass.load(std::memory_order_acquire) == pass)
        vq::os::SleepMicros(50);
}

// Two list buffers take turns: the free one is filled, published, and the index flips between 0
// and 1. The caller holds fListMutex, as two publishers would otherwise write the same buffer.
// After the return, passes read the new list, so what was left out of it can be retired or
// deleted.
void RTSongRendererHandler::PublishList(const RendererList& list)
{
    RendererList& target = fLists[static_cast<size_t>(fFreeList)];
    target = list;
    fPublished.store(&target, std::memory_order_seq_cst);
    fFreeList ^= 1;
    // The list just replaced is written again by the next publish: nobody may still read it by then.
    WaitForAudioPass();
}

// Call with fListMutex held and after the list without this renderer is published; the delay is
// counted from that moment.
void RTSongRendererHandler::RetireLocked(RTSongRenderer* renderer, int64_t now)
{
    Retired retired;
    retired.time = now;
    retired.renderer = renderer;
    fRetired.push_back(retired);
}

// Works in three steps under fListMutex: renderers marked by the audio side leave the list, songs
// from the garbage queue join fRetired, and entries older than the delay are deleted. Entries
// added in this call have age 0, so they wait for a later one.
void RTSongRendererHandler::ReclaimLocked()
{
    const int64_t now = fRetireClock.load()();
    const RendererList& current = CurrentList();
    RendererList kept;
    // Collected before publishing, because current refers to the very buffer that PublishList
    // replaces and hands back for reuse.
    std::vector<RTSongRenderer*> retiredNow;
    for (int32_t i = 0; i < current.count; ++i)
    {
        RTSongRenderer* renderer = current.items[static_cast<size_t>(i)];
        if (IsRetiredByHub(renderer))
            retiredNow.push_back(renderer);
        else
            kept.items[static_cast<size_t>(kept.count++)] = renderer;
    }
    if (!retiredNow.empty())
    {
        PublishList(kept);
        for (RTSongRenderer* renderer : retiredNow)
            RetireLocked(renderer, now);
    }
    Garbage garbage;
    // The audio side stores no time with a song, so its delay starts here, when it is picked up,
    // and not when it was let go.
    while (fGarbage.Pop(garbage))
    {
        Retired retired;
        retired.time = now;
        retired.song = garbage.song;
        fRetired.push_back(retired);
    }

    // A renderer may still be inside the pass that let a song go: nothing is freed under it.
    bool due = false;
    for (const Retired& retired : fRetired)
        due = due || now - retired.time > kRetireDelayMicros;
    // The common case ends here, without waiting for the audio thread.
    if (!due) return;
    WaitForAudioPass();
    std::vector<Retired> waiting;
    for (Retired& retired : fRetired)
    {
        // An entry exactly kRetireDelayMicros old still waits; it has to be older. The others move
        // to the new vector, which replaces fRetired below.
        if (now - retired.time > kRetireDelayMicros)
        {
            delete retired.renderer;
            delete retired.song;
        }
        else
            waiting.push_back(retired);
    }
    fRetired.swap(waiting);
}

void RTSongRendererHandler::Reclaim()
{
    if (fClosing.load()) return;
    std::lock_guard guard(fListMutex);
    ReclaimLocked();
}

// Counts what waits in fRetired. Songs still in the garbage queue are included only after a
// reclaim has moved them over.
int32_t RTSongRendererHandler::CountRetired()
{
    std::lock_guard guard(fListMutex);
    return static_cast<int32_t>(fRetired.size());
}

// Shuts both sides off: window-side calls that test fClosing return early and new passes get a
// null list. The flag is stored before the wait, and BeginPass loads it after raising fPass, so a
// pass either sees the flag or is waited for. Nothing is deleted here; the destructor does that.
void RTSongRendererHandler::Close()
{
    fClosing.store(true, std::memory_order_seq_cst);
    fTakeDowns.fetch_add(1, std::memory_order_acq_rel);
    WaitForAudioPass();
}

// Returns the pointer it was given even if the renderer was refused. Code that has to know whether
// it was listed calls TryAddRenderer.
RTSongRenderer* RTSongRendererHandler::AddRenderer(RTSongRenderer* renderer, void* ownerKey)
{
    TryAddRenderer(renderer, ownerKey);
    return renderer;
}

// While at least one hold exists, TryAddRenderer accepts renderers only from keys that hold one. A
// key may hold several times, and each hold needs its own release. The count is mirrored in
// fOfflineHolds so that it can be read without the mutex.
void RTSongRendererHandler::HoldForOfflineRender(void* ownerKey, std::function<void()> refused)
{
    std::lock_guard guard(fListMutex);
    fOfflineHoldList.push_back({ownerKey, std::move(refused)});
    fOfflineHolds.store(static_cast<int32_t>(fOfflineHoldList.size()), std::memory_order_release);
}

// Drops the newest hold of this key; a key without a hold changes nothing.
void RTSongRendererHandler::ReleaseOfflineRender(void* ownerKey)
{
    std::lock_guard guard(fListMutex);
    const auto held = std::find_if(fOfflineHoldList.rbegin(), fOfflineHoldList.rend(),
                                   [ownerKey](const OfflineHold& hold) { return hold.key == ownerKey; });
    // A reverse iterator's base lies one element further on, hence the step before base(). With
    // three holds and the last one found, std::next(held).base() is begin() + 2, the element
    // itself.
    if (held != fOfflineHoldList.rend()) fOfflineHoldList.erase(std::next(held).base());
    fOfflineHolds.store(static_cast<int32_t>(fOfflineHoldList.size()), std::memory_order_release);
}

// On true the handler owns the renderer. On false it is neither listed nor deleted here: the
// pointer was null, the handler is closing, an offline render of another key holds the list, or
// the list is full.
bool RTSongRendererHandler::TryAddRenderer(RTSongRenderer* renderer, void* ownerKey)
{
    if (renderer == nullptr || fClosing.load()) return false;
    std::lock_guard guard(fListMutex);
    if (!fOfflineHoldList.empty() &&
        std::none_of(fOfflineHoldList.begin(), fOfflineHoldList.end(),
                     [ownerKey](const OfflineHold& hold) { return hold.key == ownerKey; }))
    {
        // Under the lock, so that a render cannot let go of its hold and go while its feedback runs.
        const auto held = std::find_if(fOfflineHoldList.rbegin(), fOfflineHoldList.rend(),
                                       [](const OfflineHold& hold) { return bool(hold.refused); });
        if (held != fOfflineHoldList.rend()) held->refused();
        return false;
    }
    // Comes before the list is copied: it may publish a shorter list, and the slots it frees count
    // for the limit below.
    ReclaimLocked();
    RendererList list = CurrentList();
    RTSongRenderer* displaced = nullptr;
    for (int32_t i = 0; i < list.count; ++i)
    {
        RTSongRenderer* other = list.items[static_cast<size_t>(i)];
        if (IsRetiredByHub(other) || other->OwnerKey() != ownerKey) continue;
        // A playing renderer with the same key gives way to the new one. One that has stopped
        // keeps its place, and the new one is added behind it. The search ends at the first match
        // either way.
        if (other->IsPlaying())
        {
            displaced = other;
            // Closes the gap and keeps the order: A B C D without B becomes A C D with a count of
            // 3. The order matters because the first active renderer is the one that follows the
            // host.
            std::copy(list.items.begin() + i + 1, list.items.begin() + list.count, list.items.begin() + i);
            --list.count;
        }
        break;
    }
    // Cannot happen after a displacement, which has just freed a slot, so no renderer is lost on
    // this path.
    if (list.count >= kMaxRenderers) return false;
    // Set before publishing, since the audio thread may use the renderer as soon as the list is
    // out. Clearing the retired mark is part of it: a marked renderer would be skipped by each
    // pass and collected by the next reclaim.
    renderer->fOwnerKey.store(ownerKey);
    renderer->fHub.store(this);
    renderer->fRetiredByHub.store(false);
    list.items[static_cast<size_t>(list.count++)] = renderer;
    PublishList(list);
    // A renderer displaced by its key's reuse is freed like a finished one, never left behind.
    if (displaced != nullptr) RetireLocked(displaced, fRetireClock.load()());
    return true;
}

// True means that the key is listed and not retired, even if its renderer is stopped; playing
// tells the two apart. It is set to false first, so it is valid on each return path.
bool RTSongRendererHandler::IsKeyActive(void* ownerKey, bool* playing)
{
    if (playing != nullptr) *playing = false;
    if (fClosing.load()) return false;
    std::lock_guard guard(fListMutex);
    const RendererList& list = CurrentList();
    for (int32_t i = 0; i < list.count; ++i)
    {
        const RTSongRenderer* renderer = list.items[static_cast<size_t>(i)];
        if (IsRetiredByHub(renderer) || renderer->OwnerKey() != ownerKey) continue;
        if (playing != nullptr) *playing = renderer->IsPlaying();
        return true;
    }
    return false;
}

// Removes the first live renderer with this key and leaves further ones listed. The renderer is
// retired, not deleted, after the shorter list has been published.
bool RTSongRendererHandler::RemoveRendererOf(void* ownerKey)
{
    if (fClosing.load()) return false;
    std::lock_guard guard(fListMutex);
    RendererList list = CurrentList();
    for (int32_t i = 0; i < list.count; ++i)
    {
        RTSongRenderer* renderer = list.items[static_cast<size_t>(i)];
        if (IsRetiredByHub(renderer) || renderer->OwnerKey() != ownerKey) continue;
        std::copy(list.items.begin() + i + 1, list.items.begin() + list.count, list.items.begin() + i);
        --list.count;
        PublishList(list);
        RetireLocked(renderer, fRetireClock.load()());
        return true;
    }
    return false;
}

bool RTSongRendererHandler::RemoveRenderer(RTSongRenderer* renderer)
{
    if (renderer == nullptr || fClosing.load()) return false;
    std::lock_guard guard(fListMutex);
    RendererList list = CurrentList();
    for (int32_t i = 0; i < list.count; ++i)
    {
        // The address is compared first, so the pointer passed in is not read unless it is on the
        // list.
        if (list.items[static_cast<size_t>(i)] != renderer || IsRetiredByHub(renderer)) continue;
        std::copy(list.items.begin() + i + 1, list.items.begin() + list.count, list.items.begin() + i);
        --list.count;
        PublishList(list);
        RetireLocked(renderer, fRetireClock.load()());
        return true;
    }
    return false;
}

RTSongRenderer* RTSongRendererHandler::FindRenderer(void* ownerKey)
{
    if (fClosing.load()) return nullptr;
    std::lock_guard guard(fListMutex);
    const RendererList& list = CurrentList();
    for (int32_t i = 0; i < list.count; ++i)
    {
        RTSongRenderer* renderer = list.items[static_cast<size_t>(i)];
        if (!IsRetiredByHub(renderer) && renderer->OwnerKey() == ownerKey) return renderer;
    }
    return nullptr;
}

// Takes the renderer's position as song time and converts it to ticks with the song's tempo map. A
// stopped renderer answers as well; the fallback stands for a closing handler, an unknown key or a
// renderer without a song.
int32_t RTSongRendererHandler::PlayingTickOf(void* ownerKey, int32_t fallback)
{
    if (fClosing.load()) return fallback;
    std::lock_guard guard(fListMutex);
    const RendererList& list = CurrentList();
    for (int32_t i = 0; i < list.count; ++i)
    {
        RTSongRenderer* renderer = list.items[static_cast<size_t>(i)];
        if (IsRetiredByHub(renderer) || renderer->OwnerKey() != ownerKey) continue;
        // The tempo map's reading never blocks: nothing waits under the list's lock.
        if (Song* song = renderer->GetSong()) return song->TimeToTicks(renderer->GetCurrentPosition());
        return fallback;
    }
    return fallback;
}

// Asks the renderer to finish and leaves the list as it is. False means that there was nothing to
// stop.
bool RTSongRendererHandler::StopRenderer(void* ownerKey)
{
    RTSongRenderer* renderer = FindRenderer(ownerKey);
    if (renderer == nullptr || !renderer->IsPlaying()) return false;
    renderer->Finish(false);
    return true;
}

bool RTSongRendererHandler::IsAnyPlaying()
{
    if (fClosing.load()) return false;
    std::lock_guard guard(fListMutex);
    const RendererList& list = CurrentList();
    for (int32_t i = 0; i < list.count; ++i)
    {
        const RTSongRenderer* renderer = list.items[static_cast<size_t>(i)];
        if (!IsRetiredByHub(renderer) && renderer->IsPlaying()) return true;
    }
    return false;
}

// The index counts live renderers, not slots: with A retired in the list A B C, index 1 gives C.
// The same index can therefore mean another renderer once one in front of it retires.
RTSongRenderer* RTSongRendererHandler::GetRenderer(int32_t index)
{
    if (index < 0 || fClosing.load()) return nullptr;
    std::lock_guard guard(fListMutex);
    const RendererList& list = CurrentList();
    int32_t active = 0;
    for (int32_t i = 0; i < list.count; ++i)
    {
        RTSongRenderer* renderer = list.items[static_cast<size_t>(i)];
        if (IsRetiredByHub(renderer)) continue;
        if (active++ == index) return renderer;
    }
    return nullptr;
}

bool RTSongRendererHandler::HasRenderer(const RTSongRenderer* renderer)
{
    if (renderer == nullptr || fClosing.load()) return false;
    std::lock_guard guard(fListMutex);
    const RendererList& list = CurrentList();
    // Compares addresses before looking at the retired mark, so a pointer that is not listed gives
    // false without being read.
    for (int32_t i = 0; i < list.count; ++i)
        if (list.items[static_cast<size_t>(i)] == renderer) return !IsRetiredByHub(renderer);
    return false;
}

// Three live renderers take four lookups, each with its own lock, so the result is no single
// snapshot while other threads change the list.
int32_t RTSongRendererHandler::CountRenderers()
{
    int32_t count = 0;
    while (GetRenderer(count) != nullptr)
        ++count;
    return count;
}

// Deletes at once, without the retire delay. This relies on PublishList having waited for the last
// pass over the old list, so the empty list must go out before the loop. Pointers obtained earlier
// from FindRenderer or GetRenderer are invalid afterwards.
void RTSongRendererHandler::RemoveAllRenderers()
{
    if (fClosing.load()) return;
    std::lock_guard guard(fListMutex);
    // A copy, not a reference: the entries are still needed after the empty list has taken over.
    const RendererList old = CurrentList();
    PublishList(RendererList{});
    fTakeDowns.fetch_add(1, std::memory_order_acq_rel);
    for (int32_t i = 0; i < old.count; ++i)
        delete old.items[static_cast<size_t>(i)];
}

// Hands a song over for later deletion, so that the caller neither frees memory nor waits for
// fListMutex. If the queue does not take it, the loss is counted.
void RTSongRendererHandler::RetireSong(Song* song)
{
    Garbage garbage;
    garbage.song = song;
    if (!fGarbage.Push(garbage)) fGarbageLost.fetch_add(1, std::memory_order_relaxed);
}

// ---------------------------------------------------------------------------------------------------------
// Audio side

const RTSongRendererHandler::RendererList* RTSongRendererHandler::BeginPass()
{
    if (fPassDepth++ == 0)
    {
        // Must come before the two loads below. In the other order, a publisher could see an even
        // count, not wait, and reuse the list this pass is about to read.
        fPass.fetch_add(1, std::memory_order_seq_cst);
        fPassList =
            fClosing.load(std::memory_order_seq_cst) ? nullptr : fPublished.load(std::memory_order_seq_cst);
    }
    return fPassList;
}

// Each BeginPass needs its EndPass, also when it returned null. The outermost one makes the count
// even again, for example from 7 to 8, which frees a thread in WaitForAudioPass.
void RTSongRendererHandler::EndPass()
{
    if (--fPassDepth > 0) return;
    fPassList = nullptr;
    fPass.fetch_add(1, std::memory_order_release);
}

// Looks at the first renderer that is not retired, without taking fListMutex. If there is none,
// the result is false and playing keeps its old value.
bool RTSongRendererHandler::ReadFirstRenderer(bool* playing)
{
    const RendererList* list = BeginPass();
    const RTSongRenderer* first = nullptr;
    for (int32_t i = 0; list != nullptr && i < list->count && first == nullptr; ++i)
        if (!IsRetiredByHub(list->items[static_cast<size_t>(i)])) first = list->items[static_cast<size_t>(i)];
    if (first != nullptr) *playing = first->IsPlaying();
    EndPass();
    return first != nullptr;
}

// Searches by address if a renderer is given and by owner key otherwise. Not found and stopped
// both give false.
bool RTSongRendererHandler::ReadPlaying(const RTSongRenderer* renderer, const void* ownerKey)
{
    const RendererList* list = BeginPass();
    bool playing = false;
    for (int32_t i = 0; list != nullptr && i < list->count; ++i)
    {
        const RTSongRenderer* item = list->items[static_cast<size_t>(i)];
        if (IsRetiredByHub(item) || (renderer != nullptr ? item != renderer : item->OwnerKey() != ownerKey))
            continue;
        playing = item->IsPlaying();
        break;
    }
    EndPass();
    return playing;
}

// The first renderer that is neither retired nor finished sets the loop that the host's position
// is wrapped to.
RTSongRenderer* RTSongRendererHandler::HostSyncedRenderer(const RendererList& list) const
{
    for (int32_t i = 0; i < list.count; ++i)
    {
        RTSongRenderer* renderer = list.items[static_cast<size_t>(i)];
        if (!IsRetiredByHub(renderer) && !renderer->IsFinished()) return renderer;
    }
    return nullptr;
}

void RTSongRendererHandler::RenderMIDI(bool playing, int64_t songPosition, int32_t frameOffset,
                                       int32_t frames, int32_t* eventCount, MIDIOutputEvent* events,
                                       int32_t capacity)
{
    if (frames <= 0) return;
    const MIDIOutputBlock out{events, eventCount, capacity};
    const RealTimeScope realTime;
    // The whole block is one pass, so that linked output values stay in place until it ends.
    BeginPass();
    // Values of the block are taken by the outermost call alone, before RenderBlockMIDI moves the
    // output position on.
    if (fMIDIDepth == 0)
    {
        SF2Roster* synth = Synth();
        // The synthesiser renders this block's sound after its events are made: its helpers wake now.
        if (synth != nullptr) synth->WakeRenderHelpers();
        // The synthesiser frame at which this block starts. If RenderAudio has already run for it,
        // the synthesiser is ahead by that many frames: at frame 1024 with 512 rendered early,
        // events count from 512.
        fSynthBlockFrame = (synth != nullptr ? synth->Frame() : 0) - fAudioAhead;
        fBlockSongPosition = songPosition;
        fBlockOutputPosition = std::max<int64_t>(OutputPosition(), 0);
        fBlockPlaying = playing;
        // If the sound of this block is still to come, RenderAudio takes the positions saved here.
        // If it was rendered first, there is nothing left to hand over.
        fMIDIBlockPending = fAudioAhead == 0;
        fAudioAhead = 0;
        if (HostedInstrumentSink* hosted = HostedInstruments()) hosted->BeginBlock(fBlockOutputPosition);
    }
    ++fMIDIDepth;
    RenderBlockMIDI(playing, songPosition, frameOffset, frames, out);
    --fMIDIDepth;
    EndPass();
}

// Renders the events of one stretch without an inner loop wrap, calling itself for the part before
// a wrap. Each call moves the output position on by its own frames, so that both parts of a split
// block follow each other without a gap.
void RTSongRendererHandler::RenderBlockMIDI(bool playing, int64_t songPosition, int32_t frameOffset,
                                            int32_t frames, const MIDIOutputBlock& out)
{
    const bool internalClock = IsInternalClock();
    if (!internalClock)
    {
        // The host's loop wrap: the part before the loop end renders first, the rest from the loop start.
        const RendererList* list = BeginPass();
        RTSongRenderer* first = list != nullptr ? HostSyncedRenderer(*list) : nullptr;
        int64_t loopEnd = 0, loopStart = 0;
        const bool loops = first != nullptr && first->IsLoopActive() && first->EndTick() >= 0 &&
                           first->LoopStartTick() < first->EndTick();
        if (loops)
        {
            loopEnd = first->EndPosition();
            loopStart = first->LoopStartPosition();
        }
        EndPass();
        if (loops && loopEnd > loopStart)
        {
            // With a loop from 1000 to 5000, a block of 512 frames at 4800 is split: 200 frames
            // are rendered up to the loop end, then 312 from 1000 at a frame offset of 200. The
            // inner call ends exactly at the loop end, so it does not split again.
            if (songPosition < loopEnd && loopEnd < songPosition + frames)
            {
                const auto head = static_cast<int32_t>(loopEnd - songPosition);
                RenderBlockMIDI(playing, songPosition, frameOffset, head, out);
                frameOffset += head;
                frames -= head;
                songPosition = loopStart;
            }
            else if (songPosition >= loopEnd)
            {
                // A position past the end is folded back into the loop: with 1000 to 5000,
                // position 9500 becomes 1000 + 8500 % 4000 = 1500.
                songPosition = loopStart + (songPosition - loopStart) % (loopEnd - loopStart);
            }
        }
    }

    // Read after a possible split, because the inner call has moved it on by the head.
    int64_t outputPosition = OutputPosition();
    if (outputPosition < 0)
    {
        outputPosition = 0;
        Values().outputPosition.store(0, std::memory_order_release);
    }

    if (!internalClock)
    {
        // A release inside a playing block (a jump's) is no stop: the next block plays on, and what a busy
        // song still owes from after the jump is not given up to a second start.
        const bool restart = playing && !fHostWasPlaying;
        // Runs before fWasPlaying is set, as AllNotesOff clears that flag itself, and before the
        // renderers add events of their own.
        if (!playing && fWasPlaying) AllNotesOff(songPosition, frameOffset, out);
        fWasPlaying = playing;
        fHostWasPlaying = playing;
        const bool seek = fTempoChanged.load(std::memory_order_acquire);
        if (const RendererList* list = BeginPass())
        {
            int32_t active = 0;
            for (int32_t i = 0; i < list->count; ++i)
            {
                RTSongRenderer* renderer = list->items[static_cast<size_t>(i)];
                if (IsRetiredByHub(renderer)) continue;
                if (renderer->IsFinished())
                {
                    // The audio thread marks the renderer and goes on; ReclaimLocked later sees
                    // the mark and does the removing and freeing.
                    renderer->fRetiredByHub.store(true, std::memory_order_release);
                    continue;
                }
                if (renderer->IsOnWallClock()) continue;
                // The first active renderer follows the host's song position. Those behind it are
                // previews that run on the output position whether or not the host plays.
                const bool hostSynced = active++ == 0;
                if (hostSynced)
                {
                    if (playing)
                        renderer->Render(restart, seek, true, songPosition, frames, out, frameOffset);
                    else
                        renderer->SwapInPendingSong(out, frameOffset, renderer->CurrentPosition());
                    continue;
                }
                // A stopped preview renders only to send its releases, as on the hub's own clock.
                if (renderer->IsPlaying() || renderer->HasAllNotesOffPending())
                    renderer->Render(restart, seek, false, outputPosition, frames, out, frameOffset);
                else
                    renderer->SwapInPendingSong(out, frameOffset, renderer->CurrentPosition());
            }
        }
        EndPass();
        // Cleared after the renderers have had it, so that in a split block the head reacts to the
        // tempo change and the rest does not do so again.
        fTempoChanged.store(false, std::memory_order_release);
    }
    else if (const RendererList* list = BeginPass())
    {
        int32_t active = 0;
        for (int32_t i = 0; i < list->count; ++i)
        {
            RTSongRenderer* renderer = list->items[static_cast<size_t>(i)];
            if (IsRetiredByHub(renderer)) continue;
            if (renderer->IsFinished())
            {
                renderer->fRetiredByHub.store(true, std::memory_order_release);
                continue;
            }
            // A song on the MIDI devices' wall clock renders its own windows on the sequencer's thread.
            if (renderer->IsOnWallClock()) continue;
            const bool first = active++ == 0;
            if (!renderer->IsPlaying() && !renderer->HasAllNotesOffPending())
            {
                // A song set meanwhile takes over all the same, so that the one it replaced is let go.
                renderer->SwapInPendingSong(out, frameOffset, renderer->CurrentPosition());
                continue;
            }
            bool restart = false;
            if (first)
            {
                // A pending restart is tied to the start of this block, so the song begins at the
                // current output position. Renderers behind the first one get no restart here.
                restart = renderer->IsRestartPending();
                if (restart) renderer->SetRestartPosition(outputPosition);
            }
            renderer->Render(restart, false, false, outputPosition, frames, out, frameOffset);
        }
        EndPass();
    }
    else
    {
        // BeginPass went one level deeper although it returned null, so the level is closed here
        // too.
        EndPass();
    }

    // Has to run before the position moves on, because the events' offsets are measured from the
    // start of this stretch.
    DeliverDueEvents(frameOffset, frames, out);
    Values().outputPosition.store(outputPosition + frames, std::memory_order_release);
}

// Takes the sequencer's events that are due before the end of the stretch and puts them into the
// host's block. With the position at 48000, an event for 48100 lands 100 frames after frameOffset;
// an overdue one for 47990 lands on frameOffset itself.
void RTSongRendererHandler::DeliverDueEvents(int32_t frameOffset, int32_t frames, const MIDIOutputBlock& out)
{
    const int64_t outputPosition = std::max<int64_t>(OutputPosition(), 0);
    const int32_t count = fSequencer->CollectDue(outputPosition + frames, fDue);
    for (int32_t i = 0; i < count; ++i)
    {
        SequencerSlot& slot = fDue[static_cast<size_t>(i)];
        // A slot with status 0 sends nothing but is reset below like the rest.
        if (slot.status != 0)
        {
            const auto delta =
                frameOffset + static_cast<int32_t>(std::max<int64_t>(0, slot.time - outputPosition));
            // Status and channel share a byte: 0x90 with channel 0x23 goes out as 0x93 on port 2.
            // An event that no longer fits the block is counted as dropped.
            if (!out.Append(delta, static_cast<uint8_t>(slot.status | (slot.channel & 0x0F)), slot.data1,
                            slot.data2, static_cast<uint8_t>(slot.channel >> 4)))
                CountDroppedEvent();
        }
        slot.time = -1;
    }
}

// Releases what the listed songs may have left sounding, track by track, along the path that each
// instrument uses. Songs on the wall clock are left out, and their note counts stay untouched.
void RTSongRendererHandler::AllNotesOff(int64_t position, int32_t frameOffset, const MIDIOutputBlock& out)
{
    (void)position;
    // Everything is released: a stopped block that follows has nothing more to release.
    fWasPlaying = false;
    const RendererList* list = BeginPass();
    if (list == nullptr)
    {
        EndPass();
        return;
    }
    SF2Roster* synth = Synth();
    MIDIDeviceSink* devices = MIDIDevices();
    RTSequencer* deviceSequencer = DeviceSequencer();
    for (int32_t i = 0; i < list->count; ++i)
    {
        RTSongRenderer* renderer = list->items[static_cast<size_t>(i)];
        Song* song = renderer->GetSong();
        if (song == nullptr || renderer->IsOnWallClock()) continue;
        for (Track* track : song->tracks)
        {
            if (track->type == Track::kTypeFolder) continue;
            const uint8_t channel = HubChannelByte(*track);
            const auto port = static_cast<uint8_t>(channel >> 4);
            switch (track->instrument.kind)
            {
            // Nothing is sent from here for these tracks, but their note counts are still reset
            // below.
            case InstrumentKind::kVSTInstrument:
                break;
            case InstrumentKind::kSoundFont:
                // Timed in synthesiser frames, not in block offsets, hence the sum with the frame
                // at which the block starts.
                if (synth != nullptr)
                    synth->QueueEvent(fSynthBlockFrame + frameOffset, 0xB0, channel, 123, 0);
                break;
            default:
                // Both parts of the device pair are needed; otherwise the releases go into the
                // host's block.
                if (devices != nullptr && deviceSequencer != nullptr)
                {
                    // The device sequencer knows what it sent as sounding; the held-note counts are the
                    // host's.
                    deviceSequencer->ScheduleAllNotesOff(deviceSequencer->CurrentSamplePosition(), devices,
                                                         static_cast<uint8_t>(channel & 0x0F),
                                                         track->midiOutputDevice,
                                                         &MIDIDeviceSink::SendEventCallback);
                    break;
                }
                // Controller 64 at 0 lifts the sustain pedal first, since a held pedal would keep
                // notes sounding after their note-offs.
                if (!out.Append(frameOffset, static_cast<uint8_t>(0xB0 | (channel & 0x0F)), 64, 0, port))
                    CountDroppedEvent();
                for (size_t note = 0; note < track->soundingNotes.size(); ++note)
                    if (track->soundingNotes[note].load(std::memory_order_relaxed) > 0 &&
                        !out.Append(frameOffset, static_cast<uint8_t>(0x80 | (channel & 0x0F)),
                                    static_cast<uint8_t>(note), 64, port))
                        CountDroppedEvent();
                break;
            }
            track->ResetSoundingNotes();
        }
    }
    EndPass();
}

// Mixes one block into the two channels. The whole call is one pass, so its pieces share one
// renderer list.
void RTSongRendererHandler::RenderAudio(bool playing, int32_t frames, float* left, float* right)
{
    if (left == nullptr || right == nullptr || frames <= 0) return;
    const RealTimeScope realTime;
    BeginPass();
    int64_t songPosition;
    int64_t outputPosition;
    // RenderMIDI has already moved the output position past this block, so the positions saved at
    // its start are used, once. Without such a block the sound comes first: the live positions
    // still point at its start, and fAudioAhead notes how far the synthesiser runs ahead of the
    // events.
    if (fMIDIBlockPending)
    {
        songPosition = fBlockSongPosition;
        outputPosition = fBlockOutputPosition;
        fMIDIBlockPending = false;
    }
    else
    {
        songPosition = fHostPosition.load(std::memory_order_relaxed);
        outputPosition = std::max<int64_t>(OutputPosition(), 0);
        fAudioAhead += frames;
    }
    // Blocks beyond the mix buffer are rendered in pieces.
    for (int32_t done = 0; done < frames; done += kMaxFrames)
    {
        const int32_t piece = std::min(kMaxFrames, frames - done);
        MixBlock(songPosition + done, outputPosition + done, playing, piece, left + done, right + done);
    }
    EndPass();
}

// Builds an interleaved stereo mix in a fixed order: synthesiser, hosted instruments, audio
// tracks, callback, then gain, meters and clipping. At most kMaxFrames frames fit the buffers;
// RenderAudio sees to that.
void RTSongRendererHandler::MixBlock(int64_t songPosition, int64_t outputPosition, bool playing,
                                     int32_t frames, float* left, float* right)
{
    float* mix = fMix.get();
    if (SF2Roster* synth = Synth())
    {
        // Added to a synthesiser frame, this offset gives the output position: 96000 against frame
        // 95000 stores 1000. It is taken before the synthesiser renders, while both numbers still
        // describe the start of the piece.
        Values().synthToOutput.store(outputPosition - synth->Frame(), std::memory_order_release);
        synth->RenderBlock(fSynthLeft.get(), fSynthRight.get(), frames);
        for (int32_t i = 0; i < frames; ++i)
        {
            mix[2 * i] = fSynthLeft[static_cast<size_t>(i)];
            mix[2 * i + 1] = fSynthRight[static_cast<size_t>(i)];
        }
    }
    else
        std::fill(mix, mix + static_cast<size_t>(frames) * 2, 0.0f);
    if (HostedInstrumentSink* hosted = HostedInstruments())
    {
        // The synthesiser's sound is already in the mix, so its two buffers can serve the hosted
        // instruments. They are cleared first, or the old samples would be added a second time.
        std::fill_n(fSynthLeft.get(), frames, 0.0f);
        std::fill_n(fSynthRight.get(), frames, 0.0f);
        hosted->RenderBlock(outputPosition, frames, fSynthLeft.get(), fSynthRight.get());
        for (int32_t i = 0; i < frames; ++i)
        {
            mix[2 * i] += fSynthLeft[static_cast<size_t>(i)];
            mix[2 * i + 1] += fSynthRight[static_cast<size_t>(i)];
        }
    }

    if (const RendererList* list = BeginPass())
    {
        for (int32_t i = 0; i < list->count; ++i)
        {
            RTSongRenderer* renderer = list->items[static_cast<size_t>(i)];
            if (IsRetiredByHub(renderer) || renderer->IsOnWallClock()) continue;
            // While the host plays, the audio tracks follow the song position. Otherwise each
            // renderer that runs by itself uses the output position.
            if (playing)
                renderer->RenderAudioTracks(songPosition, frames, mix, fScratch.get());
            else if (renderer->IsPlaying() || renderer->fAudioStopFade.load())
                // A renderer that just stopped still fades its audio out.
                renderer->RenderAudioTracks(outputPosition, frames, mix, fScratch.get());
        }
    }
    EndPass();
    // The callback gets the mix before gain and clipping, so what it changes there is also scaled,
    // metered and limited.
    if (const AudioCallback callback = fAudioCallback.load(std::memory_order_acquire))
        callback(outputPosition, frames, mix, fAudioCallbackData.load(std::memory_order_acquire));

    OutputValues& values = Values();
    const float gain = values.masterGain.load(std::memory_order_relaxed);
    // Starts from the stored peaks, so a meter keeps its highest value over several blocks until
    // it is set back elsewhere.
    float peakLeft = values.peaks[0].load(std::memory_order_relaxed);
    float peakRight = values.peaks[1].load(std::memory_order_relaxed);
    for (int32_t i = 0; i < frames; ++i)
    {
        float l = mix[2 * i];
        float r = mix[2 * i + 1];
        if (gain != 1.0f)
        {
            l *= gain;
            r *= gain;
        }
        // The meters show how far the mix went over before it was clipped.
        peakLeft = std::max(peakLeft, std::fabs(l));
        peakRight = std::max(peakRight, std::fabs(r));
        // A sample of 1.3 after gain raises the peak to 1.3 but leaves as 1.0.
        left[i] = std::clamp(l, -1.0f, 1.0f);
        right[i] = std::clamp(r, -1.0f, 1.0f);
    }
    values.peaks[0].store(peakLeft, std::memory_order_relaxed);
    values.peaks[1].store(peakRight, std::memory_order_relaxed);
}
