#pragma once
// The process-wide engine objects, built on the main thread before any other thread starts and
// before the application is used; and the engine layers installed into the scene's handlers.
namespace Orvex {

// Call once, first thing in main. The objects are torn down at exit in reverse order.
void InitialiseEngine();

}  // namespace Orvex
