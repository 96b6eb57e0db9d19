/*
 * Wraps the toolkit's C calls so that handles are freed by their owners and failures become
 * XmpError. Creating a document or registering a namespace starts the toolkit first, and Parse
 * does so through the default constructor. Text results are written into toolkit strings and
 * copied to std::string before those are freed. The only state shared between documents here is
 * the start flag and the set of registered namespaces.
 */
#include "platform/XmpPacket.h"

// The platform library takes no include folders of its own packages.
#include <exempi-2.0/exempi/xmp.h>

#include <mutex>
#include <set>

namespace platform {
namespace {

[[noreturn]] void Fail(const char* operation) {
  // Reads the toolkit's last error, so it must be called straight after the failing call, before
  // another toolkit call.
  throw XmpError(std::string("XMP toolkit error ") + std::to_string(xmp_get_error()) + " in " + operation);
}

void StartToolkit() {
  static std::once_flag started;
  // If the start throws, call_once leaves the flag unset and the next caller tries again.
  std::call_once(started, [] {
    if (!xmp_init()) Fail("xmp_init");
  });
}

struct XmpStringDeleter {
  void operator()(XmpStringPtr s) const noexcept { xmp_string_free(s); }
};
using XmpText = std::unique_ptr<std::remove_pointer_t<XmpStringPtr>, XmpStringDeleter>;

XmpText NewText() {
  XmpText text(xmp_string_new());
  if (!text) Fail("xmp_string_new");
  return text;
}

struct IteratorDeleter {
  void operator()(XmpIteratorPtr i) const noexcept { xmp_iterator_free(i); }
};

}  // namespace

// Owns the toolkit document. It is defined here so that the header needs no toolkit types.
struct XmpDocument::Handle {
  XmpPtr xmp = nullptr;
  explicit Handle(XmpPtr x) : xmp(x) {}
  ~Handle() {
    if (xmp != nullptr) xmp_free(xmp);
  }
};

void RegisterXmpNamespace(const std::string& uri, const std::string& prefix) {
  StartToolkit();
  static std::mutex lock;
  static std::set<std::string> registered;
  // Held across the toolkit call too, so two threads cannot both find the namespace missing and
  // register it.
  const std::lock_guard guard(lock);
  if (registered.count(uri) != 0) return;
  XmpText actual = NewText();
  // The toolkit writes the prefix it really assigned to actual, which is not passed on; callers
  // cannot assume they got the suggested one.
  if (!xmp_register_namespace(uri.c_str(), prefix.c_str(), actual.get())) Fail("xmp_register_namespace");
  // Recorded only after success, so a failed registration can be tried again.
  registered.insert(uri);
}

XmpDocument::XmpDocument() {
  StartToolkit();
  XmpPtr xmp = xmp_new_empty();
  if (xmp == nullptr) Fail("xmp_new_empty");
  handle_ = std::make_unique<Handle>(xmp);
}

XmpDocument::XmpDocument(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
// Defaulted here, where Handle is complete. A moved-from document has a null handle_ and may only
// be destroyed or assigned to.
XmpDocument::XmpDocument(XmpDocument&&) noexcept = default;
XmpDocument& XmpDocument::operator=(XmpDocument&&) noexcept = default;
XmpDocument::~XmpDocument() = default;

XmpDocument XmpDocument::Parse(std::string_view packet) {
  XmpDocument document;
  // The length is passed along, so the packet needs no terminating zero.
  if (!xmp_parse(document.handle_->xmp, packet.data(), packet.size())) Fail("xmp_parse");
  return document;
}

void XmpDocument::SetProperty(const std::string& ns, const std::string& name, const std::string& value) {
  if (!xmp_set_property(handle_->xmp, ns.c_str(), name.c_str(), value.c_str(), 0)) Fail("xmp_set_property");
}

void XmpDocument::AppendOrderedArrayItem(const std::string& ns, const std::string& name, const std::string& value) {
  if (!xmp_append_array_item(handle_->xmp, ns.c_str(), name.c_str(), XMP_PROP_ARRAY_IS_ORDERED, value.c_str(), 0))
    Fail("xmp_append_array_item");
}

std::vector<std::string> XmpDocument::ArrayItems(const std::string& ns, const std::string& name) const {
  std::vector<std::string> items;
  XmpText item = NewText();
  // A missing array fails at index 1 and gives an empty list. The buffer is reused for each item,
  // so its text is copied out every time.
  for (int32_t index = 1; xmp_get_array_item(handle_->xmp, ns.c_str(), name.c_str(), index, item.get(), nullptr);
       ++index)
    items.emplace_back(xmp_string_cstr(item.get()));
  return items;
}

std::vector<XmpDocument::Property> XmpDocument::NamespaceProperties(const std::string& ns) const {
  std::unique_ptr<std::remove_pointer_t<XmpIteratorPtr>, IteratorDeleter> iterator(
      xmp_iterator_new(handle_->xmp, ns.c_str(), nullptr, XMP_ITER_JUSTLEAFNAME));
  if (!iterator) Fail("xmp_iterator_new");
  std::vector<Property> properties;
  XmpText path = NewText();
  XmpText value = NewText();
  uint32_t options = 0;
  while (xmp_iterator_next(iterator.get(), nullptr, path.get(), value.get(), &options)) {
    const std::string name = xmp_string_cstr(path.get());
    if (name.empty()) continue;  // the namespace's own node
    Property property{name, xmp_string_cstr(value.get()), XMP_IS_PROP_ARRAY(options)};
    // Must come before the next step of the iterator, which would otherwise enter the array and
    // report its items as properties.
    if (property.isArray) xmp_iterator_skip(iterator.get(), XMP_ITER_SKIPSUBTREE);
    properties.push_back(std::move(property));
  }
  return properties;
}

std::string XmpDocument::SerializeCompact() const {
  XmpText buffer = NewText();
  if (!xmp_serialize(handle_->xmp, buffer.get(), XMP_SERIAL_USECOMPACTFORMAT, 0)) Fail("xmp_serialize");
  return xmp_string_cstr(buffer.get());
}

}  // namespace platform
