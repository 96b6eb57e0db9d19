/*
 * Looks up metadata values by key and turns single values into text.
 */
#include "output/ImageMetadata.h"

#include <sstream>

const ImageMetadata::Values* ImageMetadata::Find(const std::string& key) const
{
    const auto found = entries_.find(key);
    return found != entries_.end() ? &found->second : nullptr;
}

std::string MetadataValueText(const ImageMetadataValue& value)
{
    if (const std::string* text = std::get_if<std::string>(&value))
        return *text;
    std::ostringstream stream;
    // The classic locale keeps 0.5 as "0.5", whatever global locale the program has set.
    stream.imbue(std::locale::classic());
    std::visit([&stream](const auto& v) { stream << v; }, value);
    return stream.str();
}
