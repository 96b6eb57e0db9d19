#pragma once

namespace Orvex {

// The server thread waits here after EndOfData until the render side signals that the render
// these changes started has finished (or the application releases it at exit).
void ResetRenderSide();
void SignalRenderSide();
void WaitForRenderSide();

} // namespace Orvex
