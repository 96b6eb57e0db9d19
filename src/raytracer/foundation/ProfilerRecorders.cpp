/*
 * Turns ended scopes into text. Two recorders keep no state and write one line per end; the
 * hierarchical one links nodes as scopes begin and end. There, current points at the innermost
 * open node: a begin moves it down to a new child, an end moves it back to the parent. The root
 * pointer holds the whole tree until the outermost end prints and drops it.
 */
#include "foundation/ProfilerRecorders.h"

#include "foundation/Logstream.h"

#include <iostream>

namespace Orvex::Profiler {
namespace {

// Lines print as unsigned 32-bit numbers, so the default -1 shows as 4294967295.
std::uint32_t LineNumber(const Scope& scope) { return static_cast<std::uint32_t>(scope.GetLine()); }

}  // namespace

void TTYRecorder::BeginScope(const Scope&) {}

void TTYRecorder::EndScope(const Scope& scope) {
  std::cout << scope.GetFile() << "(" << LineNumber(scope) << ") : " << scope.DurationMilliseconds() << "millisecs"
            << std::endl;
}

void LogRecorder::BeginScope(const Scope&) {}

void LogRecorder::EndScope(const Scope& scope) {
  GetLogstream() << "+" << scope.GetFile() << "(" << LineNumber(scope) << ") " << scope.GetFunction() << " "
                 << scope.GetLabel() << " " << scope.DurationMilliseconds() << " millisecs" << std::endl;
}

HierarchicalRecorder::HierarchicalRecorder(std::ostream* out) : out(out) {}

void HierarchicalRecorder::BeginScope(const Scope& scope) {
  // The parent link is weak, since parents already own their children and a strong link back would
  // keep both alive for good.
  auto node = std::make_shared<Node>(Node{scope, {}, current});
  if (current) current->children.push_back(node);
  current = node;
  if (!root) root = std::move(node);
}

void HierarchicalRecorder::EndScope(const Scope& scope) {
  if (!current) return;  // an end without a begin on this recorder
  // The copy stored at the begin had no end time, so it is replaced before Print asks for a
  // duration.
  current->scope = scope;
  // The root keeps open ancestors alive, so the lock fails just for the outermost node.
  if (std::shared_ptr<Node> parent = current->parent.lock()) {
    current = std::move(parent);
    return;
  }
  if (out != nullptr) {
    const std::streamsize precision = out->precision(4);
    Print(*root, 0);
    out->precision(precision);
  }
  // Dropped even when nothing was printed, so that the next begin starts a new tree.
  current.reset();
  root.reset();
}

void HierarchicalRecorder::Print(const Node& node, std::size_t depth) const {
  const Scope& scope = node.scope;
  *out << std::string(depth, ' ') << scope.GetFunction() << " [" << scope.GetLabel() << "] "
       << scope.DurationMilliseconds() << " ms " << MillisecondsSinceEpoch(scope.GetStart()) << " ms "
       << ThreadIdText{scope.GetThread()} << " " << scope.GetFile() << "(" << LineNumber(scope) << ") " << std::endl;
  for (const auto& child : node.children) Print(*child, depth + 1);
}

}  // namespace Orvex::Profiler
