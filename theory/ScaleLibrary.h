#pragma once

class Scale;

// What the scales ask of the program's scale library. The scale library (ScaleDB) implements it and
// registers itself with SetScaleLibrary; tests register small tables.
class ScaleLibrary
{
public:
    virtual ~ScaleLibrary() = default;

    // Copies the scale of the record with this name (case-insensitive, any group) into out with
    // Scale::operator=. false, out untouched, when there is none.
    virtual bool FindScale(const char* name, Scale* out) = 0;
};

// The program's scale library; null until one is registered. The registration is not owned.
ScaleLibrary* GetScaleLibrary();
void SetScaleLibrary(ScaleLibrary* library);
