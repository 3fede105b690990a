#pragma once
// Where the process may load libraries from at run time. Called first thing in
// a program's entry, before anything loads a library.

namespace Telvora {

// Windows: only the system folder and the program's own folder, never the
// current folder or PATH, where anyone who can write there could plant a DLL
// of a system library's name (SetDefaultDllDirectories). False when the system
// lacks that call (Windows 7 without KB2533623); the current folder is then
// still taken out of the search. POSIX: the dynamic loader searches the
// program's run path, LD_LIBRARY_PATH (set by whoever starts the program) and
// the system's configured folders, not the current folder by itself, so there
// is nothing to change and it answers true.
bool HardenLibrarySearch();

} // namespace Telvora
