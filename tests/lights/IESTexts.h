#pragma once
// Small photometric texts: a header with the given counts, then the angles and rows, each on
// its own line ending in the given line end.
#include <string>
#include <vector>

namespace test {

inline std::string IESText(const std::vector<float>& vertical, const std::vector<float>& horizontal,
                           const std::vector<std::vector<float>>& rows, const std::string& end = "\r\n",
                           int type = 1, const std::string& opening = "0 0 0")
{
    const auto line = [&end](const std::vector<float>& values) {
        std::string text;
        for (const float v : values)
            text += std::to_string(v) + " ";
        return text + end;
    };
    std::string text = "IESNA:LM-63-2002" + end + "[TEST] small" + end + "TILT=NONE" + end;
    text += "1 1000 1 " + std::to_string(vertical.size()) + " " + std::to_string(horizontal.size()) + " " +
            std::to_string(type) + " 1 " + opening + end + "1 1 100" + end;
    text += line(vertical) + line(horizontal);
    for (const auto& row : rows)
        text += line(row);
    return text;
}

} // namespace test
