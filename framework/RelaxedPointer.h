#pragma once

#include <atomic>

// A pointer that several threads may read and write without ordering anything by it: a cache of a last
// lookup that any live value serves (each reader only starts a search there or remembers where one ended).
// Loads and stores are plain moves on the machines we build for; threads never tear it.
template <typename T> class RelaxedPointer
{
public:
    RelaxedPointer() = default;
    RelaxedPointer(T* pointer) noexcept : fPointer(pointer) {}
    RelaxedPointer(const RelaxedPointer& other) noexcept : fPointer(other.Get()) {}
    RelaxedPointer& operator=(const RelaxedPointer& other) noexcept
    {
        Set(other.Get());
        return *this;
    }
    T* operator=(T* pointer) noexcept
    {
        Set(pointer);
        return pointer;
    }

    T* Get() const noexcept { return fPointer.load(std::memory_order_relaxed); }
    void Set(T* pointer) noexcept { fPointer.store(pointer, std::memory_order_relaxed); }
    operator T*() const noexcept { return Get(); }
    T* operator->() const noexcept { return Get(); }

private:
    std::atomic<T*> fPointer{nullptr};
};
