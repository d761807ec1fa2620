// Command line of provider-sim.
#pragma once

#include <string>
#include <vector>

#include "server_options.h"

namespace provsim {

struct CommandLine {
    ServerOptions server;
    bool help = false;
};

// Parses the arguments (without the program name). Returns an empty text on
// success, otherwise what is wrong.
std::string parseCommandLine(const std::vector<std::string>& args, CommandLine& out);
std::string helpText();

}  // namespace provsim
