#pragma once
// Key-value facts that travel with an image (and through its file as an XMP packet).
#include <map>
#include <string>
#include <variant>
#include <vector>

// Tags in alternative order: 0 int, 1 float, 2 string.
using ImageMetadataValue = std::variant<int, float, std::string>;

class ImageMetadata {
public:
    using Values = std::vector<ImageMetadataValue>;
    using Entries = std::map<std::string, Values>;

    // Each replaces the key's whole list with one value.
    void SetInt(const std::string& key, int value) { entries_[key] = {value}; }
    void SetUnsigned(const std::string& key, unsigned value) { entries_[key] = {static_cast<int>(value)}; }
    void SetFloat(const std::string& key, float value) { entries_[key] = {value}; }
    void SetString(const std::string& key, std::string value) { entries_[key] = {std::move(value)}; }
    void SetValues(const std::string& key, Values values) { entries_[key] = std::move(values); }

    const Entries& GetEntries() const { return entries_; }
    // Null when the key is absent.
    const Values* Find(const std::string& key) const;

    bool operator==(const ImageMetadata&) const = default;

private:
    Entries entries_;
};

// Decimal for an int, at most six significant digits for a float, a string unchanged.
std::string MetadataValueText(const ImageMetadataValue& value);
