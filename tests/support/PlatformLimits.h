#pragma once
// File-system behaviour that some tests need and not every system has, asked
// of the system at run time. Windows needs a privilege (or developer mode) to
// create symbolic links; Wine 8 creates them but opens them as the files they
// point to; and a file removed while it is open keeps its name until it is
// closed on Wine and on Windows before its POSIX-style deletion. A test that
// needs the behaviour skips with the returned reason instead of checking a
// different fault.
#include <string>

namespace TestSupport {

// "" when symbolic links can be made in a temporary folder and are seen as
// links there; otherwise what the system lacks.
std::string SymbolicLinksUnsupported();

// "" when a file removed while the library's downloader holds it open leaves
// its name at once, so that another file can be made there; otherwise what the
// system does instead.
std::string RemovingAnOpenFileUnsupported();

} // namespace TestSupport
