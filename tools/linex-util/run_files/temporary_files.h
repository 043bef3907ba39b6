// The temporary files the tool is writing (an OutputFile's bytes before they are renamed onto
// their target), and their removal when a stop signal ends the process: SIGTERM, SIGINT or SIGHUP
// during a pack or a plot leaves no temporary file behind, and the process still ends by that
// signal, as its caller expects.
#pragma once

namespace linex::util {

// Installs the handlers of SIGTERM, SIGINT and SIGHUP that remove every registered temporary file
// and then end the process by the signal. A signal the process was started with ignored (nohup)
// stays ignored. Called once, at the start of main().
void remove_temporary_files_on_stop_signals();

// Registers `path`, a name the caller keeps unchanged in memory until unregister_temporary_file(),
// before the file is created; the handlers remove it if a stop signal comes meanwhile. False when
// too many are registered at once.
bool register_temporary_file(const char* path);

// Forgets `path`: it has been renamed onto its target or removed.
void unregister_temporary_file(const char* path);

// Removes every registered temporary file now. Async-signal-safe: the handlers and the terminate
// handler call it.
void remove_registered_temporary_files();

}  // namespace linex::util
