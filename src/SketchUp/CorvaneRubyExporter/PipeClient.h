#pragma once
// The client end of the renderer's pipe, as the exporter and the preview renderer open it.
#include <memory>
#include <optional>
#include <string>

#include "interface/NamedPipeIO.h"

namespace Orvex {

// Keeps trying until the renderer named by `suffix` (empty for the main one) answers or
// `cancelSignal` fires (UserCancelledException); refuses a renderer of another user
// (OrvexIOException). The watchword is buffered as the connection's first bytes. The
// interface path is accepted for the renderer's command line and changes nothing here.
std::shared_ptr<NamedPipeIO> OpenClientPipe(const std::shared_ptr<NamedPipeIO::CancelSignal>& cancelSignal,
                                            const std::wstring& suffix,
                                            const std::optional<std::wstring>& interfacePath);

}  // namespace Orvex
