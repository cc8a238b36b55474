/*
 * Hands the command line to VXLightroomBridgeMain, whose result becomes the exit status.
 */
#include "LightroomBridge/VXLauncher.h"

int main(int argc, char** argv) { return VXLightroomBridgeMain(argc, argv); }
