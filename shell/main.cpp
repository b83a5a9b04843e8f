/*
 * Forwards the command line to run; if run returns, main returns 0.
 */
#include "shell/startup.hpp"

int main(int argc, char** argv) { korvane::shell::run(argc, argv); }
