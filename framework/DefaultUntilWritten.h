#pragma once

#include <memory>

// The default a DefaultUntilWritten reads as: a default-made T.
template <typename T> struct DefaultMade
{
    static const T& Value()
    {
        static const T value{};
        return value;
    }
};

// A value most holders never change from its default (Defaults::Value()): it is held only once something
// writes it, and until then it reads as the one default shared by all. A written value stays at one address
// for the holder's life (an editor may keep references into it), and writing the default back keeps it held.
template <typename T, typename Defaults = DefaultMade<T>> class DefaultUntilWritten
{
public:
    DefaultUntilWritten() = default;
    DefaultUntilWritten(const DefaultUntilWritten& other)
        : fValue(other.fValue ? std::make_unique<T>(*other.fValue) : nullptr)
    {
    }
    DefaultUntilWritten& operator=(const DefaultUntilWritten& other)
    {
        if (this == &other) return *this;
        if (other.fValue)
            Edit() = *other.fValue;
        else if (fValue)
            *fValue = Default();
        return *this;
    }
    DefaultUntilWritten& operator=(const T& value)
    {
        Edit() = value;
        return *this;
    }

    const T& Get() const { return fValue ? *fValue : Default(); }
    // The value to write, held from now on.
    T& Edit()
    {
        if (!fValue) fValue = std::make_unique<T>(Default());
        return *fValue;
    }
    // Takes value only where it differs from what is read now: a default read over a default holds nothing.
    void Keep(const T& value)
    {
        if (fValue || !(value == Default())) Edit() = value;
    }
    // Back to the default; a held value stays held.
    void Reset()
    {
        if (fValue) *fValue = Default();
    }
    bool IsHeld() const { return fValue != nullptr; }
    // Compares values, held or not.
    friend bool operator==(const DefaultUntilWritten& a, const DefaultUntilWritten& b)
    {
        return a.Get() == b.Get();
    }

    operator const T&() const { return Get(); }
    const T* operator->() const { return &Get(); }
    T* operator->() { return &Edit(); }

    static const T& Default() { return Defaults::Value(); }

private:
    std::unique_ptr<T> fValue;
};
