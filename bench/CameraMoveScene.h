#pragma once
// The camera-move benchmarks' scene: a lit torus seen by one camera at 720 x 405, and the turns
// of that camera about the scene's z axis.
#include "SceneMessageMakers.h"
#include "interface/NamedPipeIO.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace bench {

// The scene and its commit, flushed.
inline void SendScene(Orvex::NamedPipeIO& connection)
{
    for (const auto& message : SceneMessages({}))
        connection.WriteMessage(message);
    connection.Flush();
}

// The camera turned about the scene's z axis.
inline std::shared_ptr<Orvex::Interface::SetTransform> CameraTurn(float angle)
{
    auto turn = std::make_shared<Orvex::Interface::SetTransform>();
    turn->address = 20;
    turn->transform.rows[0] = {std::cos(angle), std::sin(angle), 0.0f};
    turn->transform.rows[1] = {-std::sin(angle), std::cos(angle), 0.0f};
    return turn;
}

// Display updates counted as they come, for waiting on a number of them.
class UpdateCount {
public:
    void Add()
    {
        {
            const std::lock_guard lock(mutex_);
            ++count_;
        }
        changed_.notify_all();
    }
    // Waits at most a minute.
    void Await(int count)
    {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(60), [&] { return count_ >= count; });
    }
    int Value()
    {
        const std::lock_guard lock(mutex_);
        return count_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int count_ = 0;
};

} // namespace bench
