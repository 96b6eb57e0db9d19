/*
 * Works out the plug-in folder once through Ruby and shares it with other threads through a
 * mutex-guarded cache. PluginFolder fills the cache; KnownPluginFolder only reads it.
 */
#include "CorvaneRubyExtension/PluginFolder.h"

#include <ruby.h>

#include <algorithm>
#include <atomic>
#include <mutex>

#include "CorvaneRubyExporter/RubyBoundary.h"
#include "CorvaneRubyExtension/RubyStrings.h"
#include "corvane/AppFolders.h"

namespace {

struct PluginFolderCache {
  std::mutex mutex;
  std::string folder;
  std::atomic<bool> computed{false};
};

PluginFolderCache& Cache() {
  static PluginFolderCache cache;
  return cache;
}

}  // namespace

namespace CorvaneRubyExtension {

std::string PluginFolder() {
  PluginFolderCache& cache = Cache();
  if (!cache.computed) {
    VALUE loaderDir = Protect([] {
      const VALUE corvane = rb_const_get(rb_cObject, rb_intern("Corvane"));
      VALUE text = rb_const_get(corvane, rb_intern("LOADER_DIR"));
      // Raises for a non-String and for text with an embedded null byte, so RSTRING_PTR below can
      // be read as a C string.
      rb_string_value_cstr(&text);
      return text;
    });
    std::string folder = std::string(RSTRING_PTR(loaderDir)) + "/Corvane/Plugins";
    RB_GC_GUARD(loaderDir);
    if (!Orvex::IsDirectory(Utf8ToWide(folder))) folder = WideToUtf8(SlashedInstallationDir()) + "/Plugins";
    // Taken only after the Ruby calls, so an error raised there leaves no lock held and the next
    // call tries again.
    const std::lock_guard lock(cache.mutex);
    cache.folder = std::move(folder);
    // Set after folder, so a reader that sees true finds the text in place.
    cache.computed = true;
  }
  const std::lock_guard lock(cache.mutex);
  return cache.folder;
}

std::wstring SlashedInstallationDir() {
  std::wstring folder = Orvex::GetProductInstallationDir();
  std::replace(folder.begin(), folder.end(), L'\\', L'/');
  return folder;
}

}  // namespace CorvaneRubyExtension

namespace Orvex {

std::optional<std::string> KnownPluginFolder() {
  PluginFolderCache& cache = Cache();
  if (!cache.computed) return std::nullopt;
  const std::lock_guard lock(cache.mutex);
  return cache.folder;
}

}  // namespace Orvex
