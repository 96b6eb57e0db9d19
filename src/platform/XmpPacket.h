#pragma once
// A small layer over the XMP toolkit (exempi): one document, its simple properties and
// ordered arrays in one namespace, parsing and serialising packets.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Raised for every toolkit failure (a malformed packet, a failing serialisation, ...).
class XmpError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Starts the toolkit once per process and registers the namespace with its suggested prefix;
// later calls for the same namespace do nothing. Throws XmpError.
void RegisterXmpNamespace(const std::string& uri, const std::string& prefix);

class XmpDocument {
 public:
  struct Property {
    std::string path;  // "prefix:name" as the toolkit reports the leaf
    std::string value;
    bool isArray = false;
  };

  // Empty. Throws XmpError.
  XmpDocument();
  // Throws XmpError when the packet does not parse.
  static XmpDocument Parse(std::string_view packet);

  XmpDocument(XmpDocument&&) noexcept;
  XmpDocument& operator=(XmpDocument&&) noexcept;
  ~XmpDocument();

  void SetProperty(const std::string& ns, const std::string& name, const std::string& value);
  void AppendOrderedArrayItem(const std::string& ns, const std::string& name, const std::string& value);
  // The array's items in order (the toolkit has no item count: items are read from 1 on
  // until one is missing).
  std::vector<std::string> ArrayItems(const std::string& ns, const std::string& name) const;

  // The properties of the namespace, by leaf name, in document order; an array is reported
  // once, its items skipped.
  std::vector<Property> NamespaceProperties(const std::string& ns) const;

  // Compact form, default padding and line format.
  std::string SerializeCompact() const;

 private:
  struct Handle;
  explicit XmpDocument(std::unique_ptr<Handle> handle);
  std::unique_ptr<Handle> handle_;
};

}  // namespace platform
