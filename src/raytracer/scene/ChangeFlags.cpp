/*
 * Takes a copy of the change-kind word and, with always-retrace on and lighting affected, adds
 * SceneChanged to that copy.
 */
#include "scene/ChangeFlags.h"

#include "scene/RenderSettings.h"
#include "scene/SceneGlobals.h"

namespace Orvex {

SceneChangeInvalidation GetChangeFlags()
{
    SceneChangeInvalidation flags = GetChangeKindWord();
    if (GetRenderSettings().GetAlwaysRetrace() && flags.AffectsLighting())
        flags |= SceneChangeInvalidation::SceneChanged;
    return flags;
}

} // namespace Orvex
