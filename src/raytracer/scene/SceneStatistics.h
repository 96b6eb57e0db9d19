#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace Orvex {

class SceneNode;

// Lights, materials and maps live above the scene; their layer installs the rule that knows them.
enum class SceneNodeKind { Light, Material, ProceduralMap, TextureMap, Unknown };
struct SceneNodeClass {
    SceneNodeKind kind = SceneNodeKind::Unknown;
    // For texture maps: "LDR: " or "HDR: ", then width "x" height.
    std::string textureDescription;
};
using SceneNodeClassifier = SceneNodeClass (*)(const SceneNode& node);
// Null leaves every such node among the other nodes. Set at start-up.
void SetSceneNodeClassifier(SceneNodeClassifier classifier);

// Counts, by kind, the nodes entered under a new address since the last ClearScene; written to
// the log on every Commit.
class SceneStatistics {
public:
    void Reset();
    void Count(const SceneNode& node);
    void Print(std::ostream& out) const;

    std::int32_t GetLights() const { return lights_; }
    std::int32_t GetMeshes() const { return meshes_; }
    std::int32_t GetCameras() const { return cameras_; }
    std::int32_t GetMaterials() const { return materials_; }
    std::int32_t GetProceduralMaps() const { return proceduralMaps_; }
    std::int32_t GetTextureMaps() const { return textureMaps_; }
    std::int32_t GetOtherNodes() const { return otherNodes_; }
    const std::vector<std::string>& GetTextureDescriptions() const { return textureDescriptions_; }

private:
    std::int32_t lights_ = 0;
    std::int32_t meshes_ = 0;
    std::int32_t cameras_ = 0;
    std::int32_t materials_ = 0;
    std::int32_t proceduralMaps_ = 0;
    std::int32_t textureMaps_ = 0;
    std::int32_t otherNodes_ = 0;
    std::vector<std::string> textureDescriptions_;
};

// The process's statistics.
SceneStatistics& GetSceneStatistics();

} // namespace Orvex
