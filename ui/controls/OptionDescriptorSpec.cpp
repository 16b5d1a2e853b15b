/*
 * Translates engine option records into the descriptors that the control factory reads, then hands
 * them on to that factory. The positions in the sizes and values arrays carry the meaning, so
 * their order must match the record's.
 */
#include "ui/controls/OptionDescriptorSpec.h"

#include "framework/OptionDescriptor.h"
#include "ui/controls/CreateUIElementFor.h"
#include "ui/controls/UIspec.h"

UIspec ToUIspec(const OptionDescriptor& descriptor)
{
    UIspec spec;
    spec.kind = descriptor.kind;
    // A negative extra keeps its bit pattern: -1 becomes 0xFFFFFFFF, all flags set.
    spec.flags = static_cast<uint32_t>(descriptor.extra);
    spec.help = descriptor.helpText;
    spec.format = descriptor.valueFormat;
    spec.leftText = descriptor.minimumText;
    spec.rightText = descriptor.maximumText;
    spec.label = descriptor.label;
    spec.labelWidth = descriptor.width;
    spec.minWidth = descriptor.sizes[0];
    spec.maxWidth = descriptor.sizes[1];
    spec.minHeight = descriptor.sizes[2];
    spec.maxHeight = descriptor.sizes[3];
    spec.weight = descriptor.sizes[4];
    spec.ortho = descriptor.sizes[5];
    spec.style = descriptor.style;
    spec.min = SpecNumber(descriptor.values[0]);
    spec.max = SpecNumber(descriptor.values[1]);
    spec.extra = SpecNumber(descriptor.values[2]);
    spec.step = SpecNumber(descriptor.values[3]);
    for (const OptionChoice& choice : descriptor.choices)
        spec.choices.Add(uispec_value::Integer(choice.text, choice.value));
    return spec;
}

UIElement* CreateUIElementFor(int& variable, const SharedOptionDescriptor& descriptor,
                              std::function<void()> onChange)
{
    // The converted argument is a UIspec, so this resolves to the general factory and does not
    // call itself.
    return CreateUIElementFor(variable, ToUIspec(descriptor.Get()), std::move(onChange));
}
