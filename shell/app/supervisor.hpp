#pragma once
// Keeps the local backend running for as long as the app runs. A backend that stops on its own,
// or stays alive but stops answering its health check, is started again after a pause that grows
// with each try; after a few tries the shell stops trying and the page offers to start it again.
// A stop the shell asks for (quit, a fresh start the page asked for) is not counted as a crash.
#include "../framework/app.hpp"
#include "../framework/command.hpp"
#include "backend.hpp"

namespace korvi {

// Starts the backend and watches it from now on. Main thread: the backend is tied to the thread
// that starts it and must end with the process, so every start happens on the main thread.
void supervise_backend(fw::App& app, BackendLaunch launch);

// restart_engine (a fresh backend now, with all tries again) and engine_state ("running",
// "restarting" or "stopped").
fw::Commands engine_commands();

}  // namespace korvi
