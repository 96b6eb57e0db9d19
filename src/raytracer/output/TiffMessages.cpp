/*
 * Formats the TIFF library's messages and either logs them at once or, while a scope is alive on
 * the calling thread, gathers them for that scope's destructor to log. The handlers serve the
 * whole process but the collection is per thread, so a scope sees only messages raised on its own
 * thread.
 */
#include "output/TiffMessages.h"

#include "foundation/LogLines.h"
#include "foundation/Logstream.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <optional>
#include <vector>

namespace Orvex {

namespace {

struct Collected {
    std::string file;
    std::vector<std::string> texts;
};

// One per thread: decoding runs on the GUI, render and texture threads at once.
thread_local std::optional<Collected> current;

void LogLine(const std::string& text, const std::string& file)
{
    LogLineStamped(GetLogstream(), file.empty() ? text : text + " (" + file + ")");
}

void OnTiffMessage(const char* module, const char* format, va_list arguments)
{
    char message[512];
    // Cuts the message at 511 characters plus the terminator.
    std::vsnprintf(message, sizeof message, format, arguments);
    std::string text = module != nullptr && *module != '\0' ? std::string(module) + ": " + message : message;
    if (!current) {
        LogLine(text, {});
        return;
    }
    // Repeats are dropped, so the count logged later is of distinct texts.
    if (std::find(current->texts.begin(), current->texts.end(), text) == current->texts.end())
        current->texts.push_back(std::move(text));
}

} // namespace

void InstallTiffMessageHandlers()
{
    static std::once_flag installed;
    std::call_once(installed, [] {
        TIFFSetWarningHandler(OnTiffMessage);
        TIFFSetErrorHandler(OnTiffMessage);
    });
}

TiffMessageScope::TiffMessageScope(std::string name)
{
    InstallTiffMessageHandlers();
    // Scopes must not overlap on one thread: a second would replace this collection, and its
    // destructor would empty the slot the first still reads.
    current = Collected{std::move(name), {}};
}

TiffMessageScope::~TiffMessageScope()
{
    const Collected collected = std::move(*current);
    current.reset();
    if (collected.texts.size() == 1)
        LogLine(collected.texts.front(), collected.file);
    else if (!collected.texts.empty())
        LogLine("TIFF codec: " + std::to_string(collected.texts.size()) + " messages, the first: " +
                    collected.texts.front(),
                collected.file);
}

} // namespace Orvex
