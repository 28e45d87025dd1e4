/*
 * Entry point: hands the command line to run and returns its status.
 */
#include "app/app.hpp"

int main(int argc, char** argv) { return zelvio::run(argc, argv); }
