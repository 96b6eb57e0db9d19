#pragma once
// The three scope recorders: to standard output, to the log, and as a tree of
// nested scopes written when the outermost one ends.
#include "foundation/ProfilerScope.h"

#include <memory>
#include <ostream>
#include <vector>

namespace Orvex::Profiler {

// "file(line) : 12millisecs" on standard output.
class TTYRecorder final : public RecorderInterface {
public:
  void BeginScope(const Scope& scope) override;
  void EndScope(const Scope& scope) override;
};

// "+file(line) function label 12 millisecs" on the log stream.
class LogRecorder final : public RecorderInterface {
public:
  void BeginScope(const Scope& scope) override;
  void EndScope(const Scope& scope) override;
};

// Builds the tree of one thread's nested scopes; scopes must end in the reverse
// order of their beginning. Nothing is written until the outermost scope ends.
class HierarchicalRecorder final : public RecorderInterface {
public:
  struct Node {
    Scope scope;
    std::vector<std::shared_ptr<Node>> children;
    std::weak_ptr<Node> parent;
  };

  explicit HierarchicalRecorder(std::ostream* out);

  void BeginScope(const Scope& scope) override;
  void EndScope(const Scope& scope) override;

private:
  void Print(const Node& node, std::size_t depth) const;

  std::shared_ptr<Node> current;
  std::shared_ptr<Node> root;
  std::ostream* out;
};

}  // namespace Orvex::Profiler
