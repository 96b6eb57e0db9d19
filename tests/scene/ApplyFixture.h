#pragma once
// A scene that tests drive with messages: a node table and applier of their own, the doubles of
// the layers beyond the scene, and a capture of the log. Every test starts from a ClearScene and
// leaves the process-wide scene cleared again.
#include "ApplyDoubles.h"
#include "interface/LogCapture.h"

#include "interface/commands/CommandMessages.h"
#include "interface/commands/GeometryMessages.h"
#include "interface/commands/SceneStructureMessages.h"
#include "scene/ApplyMessage.h"
#include "scene/NodeMakers.h"
#include "scene/NodeTable.h"
#include "scene/PendingImageSave.h"
#include "scene/RenderSideHandshake.h"
#include "scene/SceneChangeApplier.h"
#include "scene/SceneGlobals.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace SceneTest {

namespace I = Orvex::Interface;

// A node class of a later layer, built through its message's maker; counts its destruction.
class LayerGeometry : public Orvex::GeometryNode {
public:
    explicit LayerGeometry(int* destroyed = nullptr) : destroyed_(destroyed) {}
    ~LayerGeometry() override
    {
        if (destroyed_ != nullptr)
            ++*destroyed_;
    }

private:
    int* destroyed_;
};

// Installs a maker for one message type for the life of the object.
template <class Message>
class ScopedMaker {
public:
    explicit ScopedMaker(Orvex::NodeMaker<Message> maker) { Orvex::InstallNodeMaker<Message>(maker); }
    ~ScopedMaker() { Orvex::InstallNodeMaker<Message>(nullptr); }
    ScopedMaker(const ScopedMaker&) = delete;
    ScopedMaker& operator=(const ScopedMaker&) = delete;
};

inline I::Group GroupAt(std::int32_t address)
{
    I::Group message;
    message.address = address;
    return message;
}

inline I::Camera CameraAt(std::int32_t address)
{
    I::Camera message;
    message.address = address;
    return message;
}

inline I::SetParent Parent(std::int32_t parent, std::int32_t child)
{
    I::SetParent message;
    message.parent = parent;
    message.child = child;
    return message;
}

inline I::SetName Name(std::int32_t address, const std::string& name)
{
    I::SetName message;
    message.address = address;
    message.name = name;
    return message;
}

// The attribute and address messages: an address and, for the attribute ones, a value.
template <class Message>
Message At(std::int32_t address)
{
    Message message;
    message.address = address;
    return message;
}

template <class Message, class Value>
Message At(std::int32_t address, Value value)
{
    Message message;
    message.address = address;
    message.value = value;
    return message;
}

class ApplyTest : public ::testing::Test {
protected:
    ApplyTest()
    {
        applier.nodeTable = &table;
        applier.renderer = &renderer;
        Apply(I::ClearScene{});
        Orvex::ResetChangeKindWord();
    }

    ~ApplyTest() override
    {
        applier.stop = false;
        Apply(I::ClearScene{});
        Orvex::ResetChangeKindWord();
        Orvex::SetSkipWait(false);
        Orvex::ResetRenderSide();
        Orvex::ClearPendingImageSave();
    }

    void Apply(const I::Subclassable& message) { Orvex::ApplyMessage(message, applier); }

    std::int32_t Bits() const { return Orvex::GetChangeKindWord().GetBits(); }

    Orvex::SceneNode* Node(std::int32_t address) const { return table.Find(address); }

    std::vector<std::uint32_t> TableAddresses() const
    {
        std::vector<std::uint32_t> addresses;
        for (const auto& entry : table.Entries())
            addresses.push_back(entry.first);
        return addresses;
    }

    // The log since the start of the test.
    std::string Log() const { return log.Text(); }

    testing_support::LogCapture log;
    Orvex::NodeTable table;
    RecordingRenderer renderer;
    FakeImagePipeline pipeline;
    FakeMaterialLayer layer;
    Orvex::SceneChangeApplier applier;
};

} // namespace SceneTest
