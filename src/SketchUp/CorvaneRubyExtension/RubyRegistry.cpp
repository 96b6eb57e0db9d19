/*
 * Keeps the registration objects in definition order and later defines their Ruby modules, methods
 * and classes. The base constructors enter each object during static initialisation;
 * DefineRubyInterface must run after that. The registry holds bare pointers, so the objects must
 * outlive it.
 */
#include "CorvaneRubyExtension/RubyRegistry.h"

#include <algorithm>

#include "CorvaneRubyExporter/RubyBoundary.h"

namespace {

// Inserts `item` after every entry that comes before it or at the same place.
template <class T>
void InsertInOrder(std::vector<T*>& items, std::vector<Vexmod::RegistrationOrder>& orders, T& item,
                   Vexmod::RegistrationOrder order) {
  // Both vectors share their indices and stay sorted. With orders {7, 9}, an 8 gives offset 1 and
  // goes between them in each.
  const auto at = std::upper_bound(orders.begin(), orders.end(), order);
  const auto offset = at - orders.begin();
  orders.insert(at, order);
  items.insert(items.begin() + offset, &item);
}

}  // namespace

namespace Vexmod {

CorvaneModuleExtension::CorvaneModuleExtension(RegistrationOrder order) {
  // Only the address is stored: the derived part is not built yet, so no virtual method may be
  // called here.
  RubyRegistry::Instance().AddModuleExtension(*this, order);
}

RubyClass::RubyClass(RegistrationOrder order) { RubyRegistry::Instance().AddClass(*this, order); }

}  // namespace Vexmod

RubyRegistry& RubyRegistry::Instance() {
  // Built on first use, so it exists whichever file's static object registers first.
  static RubyRegistry registry;
  return registry;
}

void RubyRegistry::AddModuleExtension(Vexmod::CorvaneModuleExtension& extension, Vexmod::RegistrationOrder order) {
  InsertInOrder(moduleExtensions_, extensionOrder_, extension, order);
}

void RubyRegistry::AddClass(Vexmod::RubyClass& rubyClass, Vexmod::RegistrationOrder order) {
  InsertInOrder(classes_, classOrder_, rubyClass, order);
}

void DefineRubyInterface(RubyRegistry& registry) {
  using CorvaneRubyExtension::Protect;
  const VALUE corvane = Protect([] { return rb_define_module("Corvane"); });
  const VALUE submodule = Protect([corvane] { return rb_define_module_under(corvane, "RubyExtension"); });
  for (Vexmod::CorvaneModuleExtension* extension : registry.ModuleExtensions())
    Protect([extension, submodule] { extension->DefineMethods(submodule); });
  for (Vexmod::RubyClass* rubyClass : registry.Classes()) {
    Protect([rubyClass, corvane] {
      // Set before DefineMethods, which may need the class value.
      rubyClass->RubyClassValue = rb_define_class_under(corvane, rubyClass->Name(), rb_cObject);
      rubyClass->DefineMethods();
    });
  }
}
