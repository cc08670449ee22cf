// Runs a peer tool with arguments, standard input and captured standard output, for tests
// that compare the component's view of a file with the tool's.
#pragma once

#include <string>
#include <vector>

namespace kolvane::testing {

// Runs the program with its arguments (each quoted for the shell), `input` as standard
// input, and returns its exit status (-1 when it could not run). Standard output goes to
// *output when given; standard error is discarded.
int RunProgram(const std::vector<std::string>& arguments, std::string* output = nullptr,
               const std::string& input = "");

}  // namespace kolvane::testing
