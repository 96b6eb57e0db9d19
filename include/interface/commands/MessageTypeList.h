/*
 * Gathers the message headers into one compile-time list whose order gives the message classes
 * their numbers. The list holds types only, no objects; the payload layout of a message comes from
 * the Fields overload beside its class. Since a number is nothing but a position, inserting,
 * removing or moving an entry renumbers those after it: a class put in front of Commit would take
 * 35, push Commit to 36 and UpdateProgress to 37. A new message therefore goes at the end, after
 * Maps::SketchUpBackground, where it becomes 65 and the existing numbers stay put.
 */
#pragma once
// Every message class in type-index order: a class's index is its position, counted from 1.
// Both deliverables compile this one list, so they agree on every index. Position 20 is
// reserved and keeps its place.
#include "interface/TypeList.h"
#include "interface/commands/CommandMessages.h"
#include "interface/commands/GeometryMessages.h"
#include "interface/commands/LightMessages.h"
#include "interface/commands/MapMessages.h"
#include "interface/commands/MaterialMessages.h"
#include "interface/commands/OptionMessages.h"
#include "interface/commands/ReplyMessages.h"
#include "interface/commands/SceneStructureMessages.h"

namespace Orvex::Interface {

using MessageTypeList = TypeList<
    DuplicatePolygonMesh,        // 1
    EmissivePolygonMesh,         // 2
    PolygonMesh,                 // 3
    Plane,                       // 4
    Group,                       // 5
    Camera,                      // 6
    PointLight,                  // 7
    SpotLight,                   // 8
    DirectionalLight,            // 9
    SkyLight,                    // 10
    PortalLight,                 // 11
    Materials::Kiv,              // 12
    Materials::MultiSub,         // 13
    Materials::DoubleSided,      // 14
    Materials::Matte,            // 15
    Materials::MatteShadow,      // 16
    Materials::Chalk,            // 17
    Result,                      // 18
    StatusMessage,               // 19
    ReservedSlot,                // 20
    ClearScene,                  // 21
    Filter,                      // 22
    SetParent,                   // 23
    SetName,                     // 24
    SetMap,                      // 25
    SetTransform,                // 26
    SetDoubleSided,              // 27
    SetMaterial,                 // 28
    SetOpacity,                  // 29
    SetActiveCamera,             // 30
    GlobalLightAttributes,       // 31
    GlobalBackgroundAttributes,  // 32
    ExposureControl,             // 33
    DeleteNode,                  // 34
    Commit,                      // 35
    UpdateProgress,              // 36
    EndOfData,                   // 37
    ImageOptions,                // 38
    ElementOptions,              // 39
    GIOptions,                   // 40
    OcclusionOptions,            // 41
    TraceOptions,                // 42
    ColourOptions,               // 43
    SaveImageAs,                 // 44
    StartFinalImageTimer,        // 45
    PurgeTextureCacheFile,       // 46
    CancelRender,                // 47
    MakeMovie,                   // 48
    MaterialOverride,            // 49
    AmbientLighting,             // 50
    SectionPlane,                // 51
    ActivateSectionPlane,        // 52
    SectionPlanesEnabled,        // 53
    Maps::Checker,               // 54
    Maps::Texture2D,             // 55
    Maps::Noise,                 // 56
    Maps::RgbMultiply,           // 57
    Maps::Mix,                   // 58
    Maps::Mask,                  // 59
    Maps::Exponential,           // 60
    Maps::GradientRamp,          // 61
    Maps::Constant,              // 62
    Maps::Sky,                   // 63
    Maps::SketchUpBackground>;   // 64

// Stops the build when an entry is added or dropped without this count being changed too; the
// reserved slot is counted in the 64. Only the length is checked, not the order: swapping
// Maps::Mix and Maps::Mask still gives 64 and compiles, yet exchanges indices 58 and 59. The
// numbers in the trailing comments are not checked either, so they have to be kept in step by
// hand.
static_assert(MessageTypeList::size == 64);

}  // namespace Orvex::Interface
