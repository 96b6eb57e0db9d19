#pragma once
// The instance name of the material-preview renderer the scripts hold, for the folders that
// belong to it.
#include <string>

namespace CorvaneRubyExtension {

// Empty while no preview object exists.
std::wstring PreviewInstanceName();

}  // namespace CorvaneRubyExtension
