/*
 * Routes a received message to the handler for its concrete class, with the choice made by
 * overload resolution on a visitor. ApplyMessage wraps the applier in a temporary Handlers object
 * and hands it to the message, which calls it back with the concrete type. Classes that build
 * nodes and classes that are replies are caught by two constrained templates; the others have an
 * overload each. The visitor's one piece of state is the applier reference, so whatever a handler
 * must reach beyond its message and the globals comes through that.
 */
#include "scene/ApplyMessage.h"

#include "foundation/Logstream.h"
#include "interface/MessageDispatch.h"
#include "scene/NodeAttributeHandlers.h"
#include "scene/NodeMessageHandlers.h"
#include "scene/OptionHandlers.h"
#include "scene/SceneCommandHandlers.h"

#include <exception>
#include <new>
#include <type_traits>

namespace Orvex {

namespace {

namespace I = Interface;

// Compares exact types, so a class derived from a listed one does not match. IsOneOf<I::Plane,
// I::Group, I::Plane> folds to false || true, which is true; an empty list gives false.
template <class Message, class... Classes>
constexpr bool IsOneOf = (std::is_same_v<Message, Classes> || ...);

// Messages whose handler builds a node.
template <class Message>
constexpr bool IsNodeMessage =
    IsOneOf<Message, I::DuplicatePolygonMesh, I::EmissivePolygonMesh, I::PolygonMesh, I::Plane, I::Group, I::Camera,
            I::PointLight, I::SpotLight, I::DirectionalLight, I::SkyLight, I::PortalLight, I::Materials::Kiv,
            I::Materials::MultiSub, I::Materials::DoubleSided, I::Materials::Matte, I::Materials::MatteShadow,
            I::Materials::Chalk, I::SectionPlane, I::Maps::Checker, I::Maps::Texture2D, I::Maps::Noise,
            I::Maps::RgbMultiply, I::Maps::Mix, I::Maps::Mask, I::Maps::Exponential, I::Maps::GradientRamp,
            I::Maps::Constant, I::Maps::Sky, I::Maps::SketchUpBackground>;

// Replies travel from the renderer to the extension; received, they do nothing.
template <class Message>
constexpr bool IsReply = IsOneOf<Message, I::Result, I::StatusMessage>;

// A message class belongs either in one of the two lists or in an overload of its own. A class in
// both lists would make the call ambiguous, and a class in none would not compile once it is
// passed here.
class Handlers {
public:
    explicit Handlers(SceneChangeApplier& applier) : applier_(applier) {}

    // The constraint removes this template for classes outside the list. The concrete type is kept
    // in the call, so ApplyNodeMessage can still be selected by message class.
    template <class Message>
        requires IsNodeMessage<Message>
    void operator()(const Message& message) const
    {
        ApplyNodeMessage(applier_, message);
    }

    template <class Message>
        requires IsReply<Message>
    void operator()(const Message&) const
    {
    }

    // The call operators are const because the visitor is passed as a temporary; they can still
    // change the applier, since constness does not reach through the reference.
    void operator()(const I::ClearScene&) const { ApplyClearScene(applier_); }
    void operator()(const I::Filter& m) const { ApplyFilter(applier_, m); }
    void operator()(const I::SetParent& m) const { ApplySetParent(applier_, m); }
    void operator()(const I::SetName& m) const { ApplySetName(applier_, m); }
    void operator()(const I::SetMap& m) const { ApplySetMap(applier_, m); }
    void operator()(const I::SetTransform& m) const { ApplySetTransform(applier_, m); }
    void operator()(const I::SetDoubleSided& m) const { ApplySetDoubleSided(applier_, m); }
    void operator()(const I::SetMaterial& m) const { ApplySetMaterial(applier_, m); }
    void operator()(const I::SetOpacity& m) const { ApplySetOpacity(applier_, m); }
    void operator()(const I::SetActiveCamera& m) const { ApplySetActiveCamera(applier_, m); }
    void operator()(const I::GlobalLightAttributes& m) const { ApplyGlobalLightAttributes(m); }
    void operator()(const I::GlobalBackgroundAttributes& m) const { ApplyGlobalBackgroundAttributes(applier_, m); }
    void operator()(const I::ExposureControl& m) const { ApplyExposureControl(applier_, m); }
    void operator()(const I::DeleteNode& m) const { ApplyDeleteNode(applier_, m); }
    void operator()(const I::Commit&) const { ApplyCommit(); }
    void operator()(const I::UpdateProgress& m) const { ApplyProgressUpdate(m); }
    void operator()(const I::EndOfData&) const { ApplyEndOfData(applier_); }
    void operator()(const I::ImageOptions& m) const { ApplyImageOptions(m); }
    void operator()(const I::ElementOptions& m) const { ApplyElementOptions(m); }
    void operator()(const I::GIOptions& m) const { ApplyGIOptions(m); }
    void operator()(const I::OcclusionOptions& m) const { ApplyOcclusionOptions(m); }
    void operator()(const I::TraceOptions& m) const { ApplyTraceOptions(m); }
    void operator()(const I::ColourOptions& m) const { ApplyColourOptions(m); }
    void operator()(const I::SaveImageAs& m) const { ApplySaveImageAs(applier_, m); }
    void operator()(const I::StartFinalImageTimer& m) const { ApplyStartFinalImageTimer(m); }
    void operator()(const I::PurgeTextureCacheFile& m) const { ApplyPurgeTextureCacheFile(m); }
    void operator()(const I::CancelRender&) const { ApplyCancelRender(applier_); }
    void operator()(const I::MakeMovie& m) const { ApplyMakeMovie(m); }
    void operator()(const I::MaterialOverride& m) const { ApplyMaterialOverride(applier_, m); }
    void operator()(const I::AmbientLighting& m) const { ApplyAmbientLighting(m); }
    void operator()(const I::ActivateSectionPlane& m) const { ApplyActivateSectionPlane(applier_, m); }
    void operator()(const I::SectionPlanesEnabled& m) const { ApplySectionPlanesEnabled(m); }

private:
    SceneChangeApplier& applier_;
};

} // namespace

// Nothing is rolled back when a handler throws: changes it made before the failure stay in place,
// and the next message is applied on top of them.
void ApplyMessage(const Interface::Subclassable& message, SceneChangeApplier& applier)
{
    // One bad message must not end the renderer; running out of memory still does.
    try {
        message.apply(Handlers(applier));
    } catch (const std::bad_alloc&) {
        // This clause must stand before the one for std::exception, the base of std::bad_alloc;
        // clauses are tried in order, so the other way round a lack of memory would be logged and
        // dropped.
        throw;
    } catch (const std::exception& error) {
        // The type is logged as its index because the failure may be that the index names no
        // class. A reference that refuses a node throws BadCast, so its line ends in "dropped: bad
        // cast".
        GetLogstream() << "Message of type " << message.typeIndex << " dropped: " << error.what() << std::endl;
    }
}

} // namespace Orvex
