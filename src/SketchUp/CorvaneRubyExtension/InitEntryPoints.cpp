// The interpreter calls Init_ followed by the library file's base name, so one build serves
// under each of these names.
#include "CorvaneRubyExporter/RubyBoundary.h"
#include "CorvaneRubyExtension/RubyRegistry.h"

#define CORVANE_INIT(name)                                             \
  extern "C" __attribute__((visibility("default"))) void Init_##name() { \
    CorvaneRubyExtension::RubyMethod([] {                                \
      DefineRubyInterface(RubyRegistry::Instance());                     \
      return Qnil;                                                       \
    });                                                                  \
  }

CORVANE_INIT(CorvaneRubyExtension187)
CORVANE_INIT(CorvaneRubyExtension200)
CORVANE_INIT(CorvaneRubyExtension200EW)
CORVANE_INIT(CorvaneRubyExtension200x64)
CORVANE_INIT(CorvaneRubyExtension220)
CORVANE_INIT(CorvaneRubyExtension251)
