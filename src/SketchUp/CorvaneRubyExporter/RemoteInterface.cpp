/*
 * Sends messages to the other end of a pipe and listens for its answers on a thread of its own.
 * Push drops a mesh that equals the last one sent to its address and serializes the rest into the
 * pipe. The receive thread passes status texts to the owner until a result or a failure ends the
 * connection, which it reports once. Its mutex guards the owner pointer and the done flag, which
 * the destructor uses to wait for the thread or cut it off.
 */
#include "CorvaneRubyExporter/RemoteInterface.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <typeinfo>

#include "CorvaneRubyExporter/PolygonMeshHash.h"
#include "interface/MessageTypeRegistry.h"
#include "interface/ProtocolErrors.h"
#include "interface/Serialize.h"
#include "interface/commands/MessageTypeList.h"

namespace Orvex {
namespace {

std::int32_t IndexOf(const std::type_info& type) { return Interface::MessageTypeRegistry::Instance().IndexOf(type); }

constexpr std::chrono::seconds ReceiveJoinLimit{30};

}  // namespace

// What the receive thread uses. It shares ownership, so a thread that outlives the join
// limit still finds its pipe; it reaches the owner only while `owner` is set.
struct RemoteInterface::ReceiveState {
  explicit ReceiveState(std::shared_ptr<NamedPipeIO> p, RemoteInterfaceClient& o) : pipe(std::move(p)), owner(&o) {}

  void Main();
  void Report(bool ok);

  const std::shared_ptr<NamedPipeIO> pipe;
  std::mutex mutex;
  std::condition_variable ended;
  RemoteInterfaceClient* owner;
  bool done = false;
};

void RemoteInterface::ReceiveState::Main() {
  static const std::int32_t result = IndexOf(typeid(Interface::Result));
  static const std::int32_t status = IndexOf(typeid(Interface::StatusMessage));
  bool ok = false;
  try {
    OrvexInput& input = pipe->Input();
    for (;;) {
      std::int32_t index = 0;
      // A message is a four-byte type index followed by its fields, so the index must be read
      // first to create the right object to fill.
      input.transfer(&index, sizeof index);
      const std::unique_ptr<Interface::Subclassable> message = Interface::Subclassable::instantiate(index);
      Interface::SerializeFields(*message, input);
      if (index == result) {
        ok = static_cast<const Interface::Result&>(*message).result == 0;
        break;
      }
      if (index == status) {
        // Held during the call, so the destructor cannot detach the owner halfway through; the
        // owner must therefore not destroy this object from the callback.
        const std::lock_guard lock(mutex);
        if (owner) owner->StatusMessage(static_cast<const Interface::StatusMessage&>(*message).text);
      }
    }
  } catch (const UserCancelledException&) {
    // A cancelled read is a wanted end and is reported as success, as is a result of 0.
    ok = true;
  } catch (...) {
    // A broken pipe, and equally a stream that cannot be decoded: the connection is over.
    ok = false;
  }
  Report(ok);
}

void RemoteInterface::ReceiveState::Report(bool ok) {
  {
    const std::lock_guard lock(mutex);
    if (owner) owner->ConnectionEnded(ok);
    // Set after the owner's call and under the same lock, so the destructor cannot return while
    // that call still runs.
    done = true;
  }
  ended.notify_all();
}

RemoteInterface::RemoteInterface(std::shared_ptr<NamedPipeIO> pipe, RemoteInterfaceClient& owner)
    : pipe_(pipe), receive_(std::make_shared<ReceiveState>(std::move(pipe), owner)) {
  // The thread holds a share of the state and not `this`, which it may outlive.
  receiveThread_ = std::thread([state = receive_] { state->Main(); });
}

RemoteInterface::~RemoteInterface() {
  // Must come before the wait, since the thread may be blocked reading the pipe.
  pipe_->Cancel();
  std::unique_lock lock(receive_->mutex);
  // The wait releases the mutex, which Report needs, and returns at once when the thread is
  // already done.
  if (receive_->ended.wait_for(lock, ReceiveJoinLimit, [this] { return receive_->done; })) {
    lock.unlock();
    receiveThread_.join();
  } else {
    // Past the limit the thread is left to end on its own, without its owner.
    receive_->owner = nullptr;
    // The lock is still held here, so no callback is under way. A thread left joinable would end
    // the program when its object is destroyed.
    receiveThread_.detach();
  }
}

void RemoteInterface::Push(std::shared_ptr<Interface::Subclassable> message) {
  message = FilterUnchanged(std::move(message));
  if (message) Interface::SerializeMessage(message, pipe_->Output());
}

void RemoteInterface::FlushOutput() { pipe_->Flush(); }

std::shared_ptr<Interface::Subclassable> RemoteInterface::FilterUnchanged(
    std::shared_ptr<Interface::Subclassable> message) {
  static const std::int32_t polygonMesh = IndexOf(typeid(Interface::PolygonMesh));
  static const std::int32_t deleteNode = IndexOf(typeid(Interface::DeleteNode));
  static const std::int32_t clearScene = IndexOf(typeid(Interface::ClearScene));
  if (!message) return message;
  if (message->typeIndex == polygonMesh) {
    const auto& mesh = static_cast<const Interface::PolygonMesh&>(*message);
    const auto address = static_cast<std::uint32_t>(mesh.address);
    const std::uint64_t hash = PolygonMeshHash(mesh);
    // For one address, a first mesh with hash 7 is sent, a second with 7 is dropped, and one with
    // 9 is sent and remembered instead.
    const auto [entry, inserted] = meshHashes_.try_emplace(address, hash);
    if (!inserted) {
      if (entry->second == hash) return nullptr;
      entry->second = hash;
    }
  } else if (message->typeIndex == deleteNode) {
    // With its node deleted the receiver no longer has the mesh, so an equal one must be sent
    // again; clearing the scene does the same for all addresses.
    ForgetMesh(static_cast<std::uint32_t>(static_cast<const Interface::DeleteNode&>(*message).address));
  } else if (message->typeIndex == clearScene) {
    meshHashes_.clear();
  }
  return message;
}

void RemoteInterface::ForgetMesh(std::uint32_t address) { meshHashes_.erase(address); }

}  // namespace Orvex
