/*
 * Converts image metadata to an XMP packet and back, one property for each key that has values.
 * Both directions register the namespace before they touch a document. Types are not kept: an int
 * 5 is written as text and comes back as the string "5".
 */
#include "output/MetadataPacket.h"

#include "platform/XmpPacket.h"

namespace Orvex {

namespace {

void RegisterNamespace()
{
    platform::RegisterXmpNamespace(kMetadataNamespace, kMetadataPrefix);
}

} // namespace

std::string WriteMetadataPacket(const ImageMetadata& metadata)
{
    RegisterNamespace();
    platform::XmpDocument document;
    for (const auto& [key, values] : metadata.GetEntries()) {
        if (values.size() == 1) {
            document.SetProperty(kMetadataNamespace, key, MetadataValueText(values.front()));
            continue;
        }
        for (const ImageMetadataValue& value : values)
            document.AppendOrderedArrayItem(kMetadataNamespace, key, MetadataValueText(value));
    }
    return document.SerializeCompact();
}

void ReadMetadataPacket(const std::string& packet, ImageMetadata& metadata)
{
    RegisterNamespace();
    const platform::XmpDocument document = platform::XmpDocument::Parse(packet);
    // Gathered apart first, so an exception in the middle of the loop leaves the caller's metadata
    // as it was.
    ImageMetadata read;
    for (const platform::XmpDocument::Property& property : document.NamespaceProperties(kMetadataNamespace)) {
        const std::size_t colon = property.path.find(':');
        // Drops the prefix, so "kivoran:samples" gives the key "samples".
        const std::string key = colon == std::string::npos ? property.path : property.path.substr(colon + 1);
        if (key.empty())
            continue;
        if (!property.isArray) {
            read.SetString(key, property.value);
            continue;
        }
        ImageMetadata::Values items;
        for (std::string& item : document.ArrayItems(kMetadataNamespace, property.path))
            items.emplace_back(std::move(item));
        read.SetValues(key, std::move(items));
    }
    // Keys from the packet replace the same keys in the target; its other keys stay.
    for (const auto& [key, values] : read.GetEntries())
        metadata.SetValues(key, values);
}

} // namespace Orvex
