/*
 * Finds out whether movies can be written by loading each FFmpeg library and looking up one
 * function in it.
 */
#include "CorvaneRubyExtension/MovieFileType.h"

#include <dlfcn.h>

#include <memory>

namespace CorvaneRubyExtension {
namespace {

struct LibraryCloser {
  void operator()(void* library) const { ::dlclose(library); }
};
using Library = std::unique_ptr<void, LibraryCloser>;

bool Resolves(const char* file, const char* entryPoint) {
  // A null handle means the load failed; unique_ptr then skips its deleter, so dlclose is not
  // called.
  const Library library(::dlopen(file, RTLD_NOW | RTLD_LOCAL));
  return library && ::dlsym(library.get(), entryPoint) != nullptr;
}

}  // namespace

bool MovieLibrariesPresent() {
  // Other major versions of these libraries do not count.
  return Resolves("libavformat.so.59", "avformat_alloc_output_context2") &&
         Resolves("libavcodec.so.59", "avcodec_find_encoder") && Resolves("libavutil.so.57", "av_frame_alloc");
}

}  // namespace CorvaneRubyExtension
