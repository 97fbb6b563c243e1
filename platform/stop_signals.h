#pragma once
// Stands in for the console's close events and the session's end message:
// SIGINT, SIGTERM and SIGHUP ask the game to close as the window's close
// button does (leave the world with its save, then shut down in order).
// Leaves out: nothing the game uses; other signals keep their defaults.
namespace platform {

// Installs the handlers. The first of these signals is only noted; a second
// one while the game is still closing ends the process at once, by that
// signal, for a player who does not want to wait. A second one within a
// second of the first is the same request delivered twice (to the game and
// to its process group) and is ignored.
void installStopSignals();

// The signal that asked the game to stop, 0 while none has.
int stopSignal();

// "SIGINT", "SIGTERM", "SIGHUP", else "signal N".
const char* stopSignalName(int signal);

}  // namespace platform
