#pragma once

#include <cstdint>

// The objects that texts may name by their address ("[0x…]" bitmaps, "[ui…]" and "[uc…]" elements). An
// address read from a text is only ever used when the program registered a live object of that kind there;
// any other number stays plain text and is never dereferenced. Owners register an object when they put its
// address into a text and unregister it before it goes. Thread-safe.
enum class LiveObjectKind : uint8_t
{
    Bitmap,  // a PDrawSurface
    Element, // a UIElement
};

class LiveObjectRegistry
{
public:
    // Registrations count: an object registered twice stays live until unregistered twice.
    static void Register(LiveObjectKind kind, const void* object);
    static void Unregister(LiveObjectKind kind, const void* object);
    static bool IsLive(LiveObjectKind kind, uintptr_t address);
};

// Registers an object for the lifetime of this value.
class LiveObjectRegistration
{
public:
    LiveObjectRegistration(LiveObjectKind kind, const void* object) : fKind(kind), fObject(object)
    {
        LiveObjectRegistry::Register(fKind, fObject);
    }
    ~LiveObjectRegistration() { LiveObjectRegistry::Unregister(fKind, fObject); }
    LiveObjectRegistration(const LiveObjectRegistration&) = delete;
    LiveObjectRegistration& operator=(const LiveObjectRegistration&) = delete;

private:
    LiveObjectKind fKind;
    const void* fObject;
};
