// The engine's entry: start-up, then exactly one mode.
#pragma once

// Runs the engine with the command line; returns the exit status.
int runEngine(int argc, char **argv);
