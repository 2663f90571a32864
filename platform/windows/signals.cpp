// Windows only: Ctrl-C, Ctrl-Break and closing the console as stop requests, and ending as a
// Ctrl-C ends a program. platform/posix/ mirrors it.

#include <windows.h>

#include <csignal>
#include <functional>
#include <thread>

#include "platform/platform.h"

namespace platform {
namespace {

// What the console handler and the thread that calls on_stop share. Set up once by
// watch_stop_signals and never torn down: console handlers run until the process ends.
struct StopWatch {
  HANDLE requested = nullptr;  // manual-reset event, set by the first stop request
  LONG signal_number = 0;      // of the first request
};

StopWatch& stop_watch() {
  static StopWatch instance;
  return instance;
}

// Runs on a thread the system starts for each console event.
BOOL WINAPI on_console_event(DWORD event) {
  StopWatch& watch = stop_watch();
  const LONG signal_number = event == CTRL_C_EVENT ? SIGINT : SIGTERM;
  InterlockedCompareExchange(&watch.signal_number, signal_number, 0);
  SetEvent(watch.requested);
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
  // The system ends the process as soon as this returns from a close, logoff or shutdown event.
  // Waiting here gives on_stop the time the system allows (a few seconds) to end the children
  // and leave.
  Sleep(INFINITE);
  return TRUE;
}

}  // namespace

void watch_stop_signals(std::function<void(int)> on_stop) {
  StopWatch& watch = stop_watch();
  watch.requested = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (watch.requested == nullptr) return;
  std::thread([&watch, on_stop = std::move(on_stop)] {
    WaitForSingleObject(watch.requested, INFINITE);
    on_stop(static_cast<int>(watch.signal_number));
  }).detach();
  SetConsoleCtrlHandler(on_console_event, TRUE);
}

void end_as_signal(int) {
  // A program that does not handle Ctrl-C (or Ctrl-Break, or the console closing) ends with this
  // status. TerminateProcess, like the signal on POSIX, runs no exit handlers: other threads are
  // still working and must not see the process's statics destroyed under them.
  TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
  ExitProcess(STATUS_CONTROL_C_EXIT);
}

}  // namespace platform
