#pragma once
// Self-registration of the module's Ruby classes and method groups. Each group lives in its
// own source file with one static registration object; its constructor enters it here at
// its fixed place in the module's definition order, whatever order the linker gave the
// files. Init walks the registry.
#include <ruby.h>

#include <vector>

namespace Vexmod {

// The module's definition order: classes first (defined last, after every group), then the
// method groups.
enum class RegistrationOrder {
  ColourRGBClass = 1,
  ColourHSBClass,
  ColourCCTClass,
  RenderStatusMessage,
  RubyAppPaths,
  RubyFileHandling,
  RubyFilter,
  RubyMaterialExport,
  RubyMaterialPreview,
  RubyMD5,
  SaveFileFromURL,
  RubySectionPlane,
  MiscellaneousExtensions,
  // The scene content methods belong with the exporter's and come after its error classes.
  SceneContent,
};

// A group of methods on the submodule Corvane::RubyExtension.
class CorvaneModuleExtension {
 public:
  explicit CorvaneModuleExtension(RegistrationOrder order);
  virtual ~CorvaneModuleExtension() = default;
  virtual void DefineMethods(VALUE submodule) = 0;

  CorvaneModuleExtension(const CorvaneModuleExtension&) = delete;
  CorvaneModuleExtension& operator=(const CorvaneModuleExtension&) = delete;
};

// A Ruby class of its own under Corvane.
class RubyClass {
 public:
  explicit RubyClass(RegistrationOrder order);
  virtual ~RubyClass() = default;
  virtual const char* Name() const = 0;
  virtual void DefineMethods() = 0;

  RubyClass(const RubyClass&) = delete;
  RubyClass& operator=(const RubyClass&) = delete;

  VALUE RubyClassValue = Qnil;
};

}  // namespace Vexmod

class RubyRegistry {
 public:
  static RubyRegistry& Instance();

  void AddModuleExtension(Vexmod::CorvaneModuleExtension& extension, Vexmod::RegistrationOrder order);
  void AddClass(Vexmod::RubyClass& rubyClass, Vexmod::RegistrationOrder order);

  const std::vector<Vexmod::CorvaneModuleExtension*>& ModuleExtensions() const { return moduleExtensions_; }
  const std::vector<Vexmod::RubyClass*>& Classes() const { return classes_; }

 private:
  RubyRegistry() = default;

  std::vector<Vexmod::CorvaneModuleExtension*> moduleExtensions_;
  std::vector<Vexmod::RegistrationOrder> extensionOrder_;
  std::vector<Vexmod::RubyClass*> classes_;
  std::vector<Vexmod::RegistrationOrder> classOrder_;
};

// Defines Corvane, Corvane::RubyExtension, every group's methods and then every class.
void DefineRubyInterface(RubyRegistry& registry);
