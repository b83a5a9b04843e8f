/*
 * Entry point: hands the arguments to run, which never returns.
 */
#include "app/startup.hpp"

int main(int argc, char** argv) { korvane::app::run(argc, argv); }
