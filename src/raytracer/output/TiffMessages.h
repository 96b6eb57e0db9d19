#pragma once
// The TIFF codec's warnings and errors go to the log instead of the terminal. While a file is
// decoded they are collected and logged as one line naming the file when the decoding ends:
// the codec can say dozens of things about one ordinary file.
#include <string>

namespace Orvex {

// Routes the codec's messages to the log, once per process.
void InstallTiffMessageHandlers();

// Collects the codec's messages on this thread while it lives, for the file `name`.
class TiffMessageScope {
public:
    explicit TiffMessageScope(std::string name);
    ~TiffMessageScope();
    TiffMessageScope(const TiffMessageScope&) = delete;
    TiffMessageScope& operator=(const TiffMessageScope&) = delete;
};

} // namespace Orvex
