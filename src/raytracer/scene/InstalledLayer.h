#pragma once
// The one implementation of a layer's interface that the application installs at start-up,
// before the render thread applies any change; not owned.
#include <stdexcept>

namespace Orvex {

template <class Layer>
class InstalledLayer {
public:
    static void Set(Layer* layer) { instance_ = layer; }
    // Throws std::logic_error with the text when none is installed.
    static Layer& Get(const char* missing)
    {
        if (instance_ == nullptr)
            throw std::logic_error(missing);
        return *instance_;
    }
    // Null when none is installed.
    static Layer* Find() { return instance_; }

private:
    static inline Layer* instance_ = nullptr;
};

} // namespace Orvex
