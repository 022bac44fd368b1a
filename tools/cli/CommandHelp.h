#pragma once
// The text of `kurim-cli --help`: every command with what it does and each of its options. The
// manual page kurim-cli(1) is made from it at build time.
#include <string>

std::string CliHelpText();
