#pragma once
// Image metadata as an XMP packet in the renderer's own namespace.
#include "output/ImageMetadata.h"

#include <string>

namespace Orvex {

inline constexpr const char* kMetadataNamespace = "namespace/uri/kivoran";
inline constexpr const char* kMetadataPrefix = "kivoran";

// A one-value entry becomes a simple property, any other an ordered array (an empty list
// writes nothing). Throws platform::XmpError.
std::string WriteMetadataPacket(const ImageMetadata& metadata);
// Merges the packet's properties into `metadata`, every value as a string; nothing is merged
// when the packet does not parse. Throws platform::XmpError.
void ReadMetadataPacket(const std::string& packet, ImageMetadata& metadata);

} // namespace Orvex
