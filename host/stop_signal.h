// Ctrl-C and termination requests for a host that runs until stopped.
//
// After InstallStopHandlers, SIGINT and SIGTERM (Windows: the console's
// Ctrl-C, Ctrl-Break and close events) only set a flag that the drive loop
// reads between ticks, so the current tick finishes and the module is
// released and unloaded normally. A second request while the first is
// pending ends the process at once. On POSIX, SIGPIPE is ignored so that a
// closed output pipe shows up as a failed write instead of killing the host.
#pragma once

namespace host {

void InstallStopHandlers();
bool StopRequested();

}  // namespace host
