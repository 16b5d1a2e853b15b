#pragma once

#include <memory>

// A phrase's own chord or scale (T is BasicChord or Scale). Most phrases never use one, so the value is held
// only once something writes it; until then it reads as the major one every new phrase starts with. A
// written value stays at one address for the phrase's life (an editor may keep a pointer to it), and setting
// it back to the default keeps it held.
template <typename T> class PhraseOwnHarmony
{
public:
    PhraseOwnHarmony() = default;
    PhraseOwnHarmony(const PhraseOwnHarmony& other)
        : fValue(other.fValue ? std::make_unique<T>(*other.fValue) : nullptr)
    {
    }
    PhraseOwnHarmony& operator=(const PhraseOwnHarmony& other)
    {
        if (this == &other) return *this;
        if (other.fValue)
            Edit() = *other.fValue;
        else if (fValue)
            *fValue = Default();
        return *this;
    }
    PhraseOwnHarmony& operator=(const T& value)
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
    // Back to the major chord or scale.
    void Reset()
    {
        if (fValue) *fValue = Default();
    }
    bool IsHeld() const { return fValue != nullptr; }

    operator const T&() const { return Get(); }
    const T* operator->() const { return &Get(); }
    T* operator->() { return &Edit(); }

    // The major chord or scale.
    static const T& Default()
    {
        static const T value = []
        {
            T major;
            major.SetMajor();
            return major;
        }();
        return value;
    }

private:
    std::unique_ptr<T> fValue;
};
