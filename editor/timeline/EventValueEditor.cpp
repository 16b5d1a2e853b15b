#include "editor/timeline/ControllerValueScale.h"
#include "editor/timeline/CurvePositionText.h"
#include "editor/timeline/UICurveEditor.h"
#include "framework/LocaleFreeNumbers.h"
#include "framework/PFontManager.h"
#include "ui/toolkit/UIString.h"
#include "ui/toolkit/UITextControl.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace
{
constexpr int32_t kFieldStyle = 195;
constexpr uint8_t kGeneralEnvelope = midicc::kLastGeneral;

// What the four value fields of one form share: the editor, the point, whether the whole selection
// follows, and the fields to refill.
struct ValueForm
{
    UICurveEditor* editor = nullptr;
    int index = 0;
    bool multiple = false;
    bool fourteenBit = false;
    UITextControl* percent = nullptr;
    UITextControl* msb = nullptr;
    UITextControl* lsb = nullptr;
    UITextControl* full = nullptr;

    MIDICCPoint* Point() const
    {
        MIDICCCurve* curve = editor->curve;
        if (curve == nullptr || curve->IsEmpty()) return nullptr;
        return curve->MutablePointAt(std::clamp(index, 0, curve->CountPoints() - 1));
    }
};

// A decimal number; text that is not one reads as 0.
float DecimalOf(const char* text)
{
    if (text == nullptr) return 0;
    char* end = nullptr;
    const double value = locale_free::ToDouble(text, &end);
    if (end == text || !std::isfinite(value)) return 0;
    return static_cast<float>(value);
}

// An integer in base 10, 16 after "0x" or 8 after a leading 0; text that is not one reads as 0.
long long IntegerOf(const char* text)
{
    if (text == nullptr) return 0;
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text, &end, 0);
    if (end == text) return 0;
    if (errno == ERANGE) return value < 0 ? -1 : 1LL << 40;
    return value;
}

void Rewrite(UITextControl* field, const PString& text, const char* placeholder)
{
    field->SetText(text.String(), placeholder);
    field->Invalidate();
}

void ReplaceIfDifferent(UITextControl* field, const PString& text, const char* placeholder)
{
    if (field == nullptr) return;
    if (text.View() == std::string_view(field->GetText()))
    {
        field->SetText(nullptr, placeholder);
        return;
    }
    Rewrite(field, text, placeholder);
}

void Refill(const ValueForm& form, float value)
{
    const int controller = form.editor->curve != nullptr ? form.editor->curve->Controller() : 0;
    ReplaceIfDifferent(form.percent, PString::Format("%.4f", controller_value::Percent(controller, value)),
                       "Value (%)");
    ReplaceIfDifferent(form.msb, PString::Format("%u", controller_value::MSBOf(value)), "Value MSB");
    ReplaceIfDifferent(form.lsb, PString::Format("%u", controller_value::LSBOf(value)), "Value LSB");
    ReplaceIfDifferent(form.full, PString::Format("%u", controller_value::RawValue(128, value)), "Value");
}

// The point takes the value; with a multiple selection every selected point takes it too.
void Store(const ValueForm& form, float value)
{
    MIDICCPoint* point = form.Point();
    if (point == nullptr) return;
    MIDICCCurve* curve = form.editor->curve;
    {
        UICurveEditor::EditScope scope(form.editor);
        point->value = value;
        if (curve->Controller() == midicc::kNoteOnVelocity) MIDICCCurve::ApplyToNoteVelocity(*point);
        if (form.multiple)
            for (int i = 0; i < curve->CountPoints(); ++i)
            {
                MIDICCPoint* other = curve->MutablePointAt(i);
                if (!other->IsSelected()) continue;
                other->value = value;
                if (curve->Controller() == midicc::kNoteOnVelocity) MIDICCCurve::ApplyToNoteVelocity(*other);
            }
        curve->InvalidateRenderCache();
    }
}

// n read as an integer and held to [0, maximum]; the field is rewritten when it had to be.
uint32_t ReadByteField(UITextControl* field, uint32_t maximum, const char* placeholder)
{
    const long long n = IntegerOf(field->GetText());
    if (n < 0 || n > static_cast<long long>(maximum))
    {
        const uint32_t held = n < 0 ? 0 : maximum;
        Rewrite(field, PString::Format("%u", held), placeholder);
        return held;
    }
    return static_cast<uint32_t>(n);
}

UITextControl* AddField(UIElement* group, const char* label, const char* placeholder, const char* help,
                        const PString& text, float labelWidth, float preferredWidth, const char* name)
{
    auto* field = new UITextControl(preferredWidth, label, labelWidth, kFieldStyle);
    field->SetName(name);
    field->SetText(text.String(), placeholder);
    field->SetHelpText(help);
    group->AddChild(field, -1);
    return field;
}
} // namespace

UIElement* UICurveEditor::GenerateEventValueEditor(int index, bool multiple)
{
    auto* group = new UIElement(2, "valueeditor", 0, 0);
    if (curve == nullptr || curve->IsEmpty()) return group;
    index = std::clamp(index, 0, curve->CountPoints() - 1);
    const MIDICCPoint& point = curve->PointAt(index);
    const float v = point.value;
    const int controller = curve->Controller();

    PFontManager* fonts = PFontManager::Get();
    const float w = static_cast<float>(fonts->StringWidth("Value (0-16383) :", nullptr, nullptr, nullptr));
    const float valueWidth =
        static_cast<float>(fonts->StringWidth("21000.1234567", nullptr, nullptr, nullptr));
    const float labelWidth = w + 10;
    const float preferred = valueWidth + 20 + w;

    if (multiple)
        group->AddChild(new UIString("(Multiple selection)", 0xFF0000, 0, 0, 0), -1);
    else
    {
        UITextControl* position =
            AddField(group, "Position:", "Position",
                     controller == kGeneralEnvelope ? "Point position" : "MIDI CC position",
                     PString(CurvePositionText::Format(curve->EditorTickOffset() + point.tick).c_str()),
                     labelWidth, preferred, "position");
        if (curve->Density() == 192) position->SetEnabled(false);
        position->onChange = [this, index](UITextControl* field)
        {
            if (curve == nullptr || curve->IsEmpty()) return;
            int32_t tick = 0;
            if (!CurvePositionText::Parse(field->GetText(), &tick)) return;
            tick -= curve->EditorTickOffset();
            MIDICCPoint* edited = curve->MutablePointAt(std::clamp(index, 0, curve->CountPoints() - 1));
            if (tick != edited->tick)
            {
                {
                    EditScope scope(this);
                    edited->tick = tick;
                }
                if (onChange) onChange(this, true);
            }
            UIElement::Invalidate();
        };
    }

    if (controller == kGeneralEnvelope)
    {
        UITextControl* value = AddField(group, "Value:", "Value", "Point value", PString::Format("%.4f", v),
                                        labelWidth, preferred, "value");
        value->onChange = [this, index, multiple](UITextControl* field)
        {
            float x = DecimalOf(field->GetText());
            if (x < valueMin || x > valueMax)
            {
                x = std::clamp(x, valueMin, valueMax);
                Rewrite(field, PString::Format("%.4f", x), "Value");
            }
            ValueForm form{this, index, multiple};
            Store(form, x);
            UIElement::Invalidate();
        };
        return group;
    }

    auto form = std::make_shared<ValueForm>();
    form->editor = this;
    form->index = index;
    form->multiple = multiple;
    form->fourteenBit = controller_value::Is14Bit(controller);
    form->percent = AddField(group, "Value (%):", "Value (%)", "MIDI CC value as percentage",
                             PString::Format("%.4f", controller_value::Percent(controller, v)), labelWidth,
                             preferred, "percent");
    form->msb = AddField(group, "Value (MSB):", "Value MSB",
                         "MIDI CC MSB (most significant byte) value from 0 to 127",
                         PString::Format("%u", controller_value::MSBOf(v)), labelWidth, preferred, "msb");
    if (form->fourteenBit)
    {
        form->lsb = AddField(group, "Value (LSB):", "Value LSB",
                             "MIDI CC LSB (least significant byte) value from 0 to 127",
                             PString::Format("%u", controller_value::LSBOf(v)), labelWidth, preferred, "lsb");
        form->full = AddField(group, "Value (0-16383):", "Value", "MIDI CC 14-bit value from 0 to 16383",
                              PString::Format("%u", controller_value::RawValue(128, v)), labelWidth,
                              preferred, "14bit");
    }

    auto finish = [](const ValueForm& shared, float value)
    {
        Store(shared, value);
        Refill(shared, value);
        shared.editor->UIElement::Invalidate();
    };
    form->percent->onChange = [form, finish](UITextControl* field)
    {
        const int controller = form->editor->curve != nullptr ? form->editor->curve->Controller() : 0;
        const float typed = DecimalOf(field->GetText());
        bool clamped = false;
        const float value = controller_value::ValueFromPercent(controller, typed, &clamped);
        if (clamped)
            Rewrite(field, PString::Format("%.4f", controller_value::Percent(controller, value)),
                    "Value (%)");
        finish(*form, value);
    };
    form->msb->onChange = [form, finish](UITextControl* field)
    {
        const MIDICCPoint* point = form->Point();
        if (point == nullptr) return;
        const uint32_t n = ReadByteField(field, 127, "Value MSB");
        finish(*form, controller_value::WithMSB(point->value, n, form->fourteenBit));
    };
    if (form->lsb != nullptr)
        form->lsb->onChange = [form, finish](UITextControl* field)
        {
            const MIDICCPoint* point = form->Point();
            if (point == nullptr) return;
            const uint32_t n = ReadByteField(field, 127, "Value LSB");
            finish(*form, controller_value::WithLSB(point->value, n));
        };
    if (form->full != nullptr)
        form->full->onChange = [form, finish](UITextControl* field)
        {
            const uint32_t n = ReadByteField(field, 16383, "Value");
            finish(*form, controller_value::From14Bit(n));
        };
    return group;
}
