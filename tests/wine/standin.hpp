// What the tests that run the dock beside a stand-in system library share: reading the stand-in's
// call log, and making Wine load the stand-in bthprops.cpl beside brimlight.exe.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brim::test {

// The lines of a text, without their line feeds.
std::vector<std::string> lines_of(const std::string& text);

// The value of " key=" in a stand-in's log line, up to the next space; empty when the line has
// none.
std::string log_field(const std::string& line, const std::string& key);

// While it lives, Wine takes a bthprops.cpl beside brimlight.exe before its own. Wine reads the
// order from the prefix's registry (or from the environment Wine itself was started with), not
// from the environment a process is given. Any other dock has none beside it and still gets
// Wine's, also when a failed test left the value behind.
struct NativeBthprops {
    NativeBthprops();
    ~NativeBthprops();
    NativeBthprops(const NativeBthprops&) = delete;
    NativeBthprops& operator=(const NativeBthprops&) = delete;
};

}  // namespace brim::test
