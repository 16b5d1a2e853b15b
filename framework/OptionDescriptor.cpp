/*
 * Builds option descriptors from a caller's choices and guards one that several threads share. The
 * constructors copy the texts into the descriptor. SharedOptionDescriptor hands out whole copies
 * under its mutex and keeps the width a second time in an atomic, so that setting an unchanged
 * width takes no lock.
 */
#include "framework/OptionDescriptor.h"

#include <utility>

OptionDescriptor::OptionDescriptor(uint8_t kind_, const char* label_, float width_,
                                   std::initializer_list<OptionChoice> choices_, const char* helpText_)
    : OptionDescriptor(kind_, choices_, helpText_)
{
    label.SetTo(label_);
    width = width_;
}

OptionDescriptor::OptionDescriptor(uint8_t kind_, std::initializer_list<OptionChoice> choices_,
                                   const char* helpText_)
    : kind(kind_)
{
    helpText.SetTo(helpText_);
    for (const OptionChoice& choice : choices_)
    {
        // The list may borrow texts that do not outlive the call: each choice owns its copy.
        OptionChoice& own = choices.emplace_back();
        own.text.SetTo(choice.text.String(), choice.text.Length());
        own.value = choice.value;
    }
}

OptionDescriptor::OptionDescriptor(uint8_t kind_, const char* label_, float width_,
                                   std::initializer_list<const char*> texts)
    : kind(kind_), width(width_)
{
    label.SetTo(label_);
    // Each value is the text's position: "Off", "On" get 0 and 1.
    int32_t position = 0;
    for (const char* text : texts)
    {
        OptionChoice& own = choices.emplace_back();
        own.text.SetTo(text);
        own.value = position++;
    }
}

SharedOptionDescriptor::SharedOptionDescriptor(OptionDescriptor descriptor)
    : fDescriptor(std::move(descriptor)), fWidth(fDescriptor.width)
{
}

OptionDescriptor SharedOptionDescriptor::Get() const
{
    std::lock_guard<std::mutex> lock(fMutex);
    return fDescriptor;
}

void SharedOptionDescriptor::SetWidth(float width)
{
    if (fWidth.load(std::memory_order_acquire) == width) return;
    std::lock_guard<std::mutex> lock(fMutex);
    // Both widths change under the lock, so concurrent setters cannot leave them different.
    fDescriptor.width = width;
    fWidth.store(width, std::memory_order_release);
}

float SharedOptionDescriptor::Width() const
{
    std::lock_guard<std::mutex> lock(fMutex);
    return fDescriptor.width;
}
