/*
 * Tallies scene nodes by kind and prints the totals as a text block. Count asks the installed
 * classifier first and tests for cameras and geometry only when the answer is Unknown, so a node
 * lands in exactly one counter. The classifier is a plain function pointer shared by the process,
 * while the counters belong to the statistics object.
 */
#include "scene/SceneStatistics.h"

#include "scene/Camera.h"
#include "scene/GeometryNode.h"

#include <utility>

namespace Orvex {

namespace {
SceneNodeClassifier installedClassifier = nullptr;
} // namespace

void SetSceneNodeClassifier(SceneNodeClassifier classifier) { installedClassifier = classifier; }

// Assigning a fresh object clears the counters and the texture descriptions together. The
// classifier lives outside the object and stays installed.
void SceneStatistics::Reset()
{
    *this = SceneStatistics();
}

void SceneStatistics::Count(const SceneNode& node)
{
    // A light node is never a camera or geometry, nor a material or map either, so asking the
    // installed rule first keeps the counting order.
    SceneNodeClass known = installedClassifier != nullptr ? installedClassifier(node) : SceneNodeClass{};
    switch (known.kind) {
    case SceneNodeKind::Light:
        ++lights_;
        return;
    case SceneNodeKind::Material:
        ++materials_;
        return;
    case SceneNodeKind::ProceduralMap:
        ++proceduralMaps_;
        return;
    case SceneNodeKind::TextureMap:
        ++textureMaps_;
        // One entry per counted texture map, even an empty one, keeps the list that Print numbers
        // as long as the count above it.
        textureDescriptions_.push_back(std::move(known.textureDescription));
        return;
    case SceneNodeKind::Unknown:
        break;
    }
    if (dynamic_cast<const Camera*>(&node) != nullptr)
        ++cameras_;
    else if (dynamic_cast<const GeometryNode*>(&node) != nullptr)
        ++meshes_;
    else
        ++otherNodes_;
}

void SceneStatistics::Print(std::ostream& out) const
{
    out << "\n"
        << "Scene Information:\n"
        << "==================\n"
        << "Meshes: " << meshes_ << "\n"
        << "Lights: " << lights_ << "\n"
        << "Cameras: " << cameras_ - 1 << "\n"
        << "Materials: " << materials_ << "\n"
        << "Total Maps: " << proceduralMaps_ + textureMaps_ << "\n"
        << "Procedural Maps: " << proceduralMaps_ << "\n"
        << "Texture Maps: " << textureMaps_ << "\n";
    for (std::size_t i = 0; i < textureDescriptions_.size(); ++i)
        out << "    (" << i + 1 << ") " << textureDescriptions_[i] << "\n";
    out << "Other Nodes: " << otherNodes_ << "\n" << std::endl;
}

SceneStatistics& GetSceneStatistics()
{
    // Built on the first call; later callers share the same object.
    static SceneStatistics statistics;
    return statistics;
}

} // namespace Orvex
