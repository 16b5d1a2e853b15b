#pragma once

#include "model/controller/ControllerTemplates.h"
#include "model/controller/PhraseController.h"
#include "model/song/Song.h"
#include "model/song/Track.h"

#include <gtest/gtest.h>

#include <memory>

// Registers stand-ins for the two dynamics variations every new track starts its chain with (the real
// ones live in the generator library, which the model does not link).
class TrackCoreFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* name : {"Expression", "Audio Gain"})
            controller_templates::Register(TemplateKind::Variation, name,
                                           [name]
                                           {
                                               auto controller = std::make_unique<PhraseController>();
                                               controller->name = name;
                                               controller->flags = PhraseControllerFlags::kDynamics;
                                               controller->AddParameter().key = "gain";
                                               return controller;
                                           });
    }
    void TearDown() override
    {
        controller_templates::Unregister(TemplateKind::Variation, "Expression");
        controller_templates::Unregister(TemplateKind::Variation, "Audio Gain");
    }

    // A track of the song, added with the next id.
    Track* Add(int32_t type = Track::kTypeMIDI)
    {
        auto* track = new Track(type, 0, nullptr, &song, false);
        song.AddTrack(track);
        return track;
    }

    Song song;
};
