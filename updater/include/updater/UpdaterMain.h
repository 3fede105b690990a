#pragma once
// The updater's run from its arguments to its exit code, shared by the two
// program entries (EntryPosix.cpp: main; EntryWin.cpp: the Windows GUI entry).
#include <functional>
#include <string>
#include <vector>

namespace Telvora::Updater {

// `arguments` are the command line's arguments after the program, as narrow
// text (common/TextConversion.h).
// `runToolkit` runs the GUI toolkit's application until its message loop ends;
// the product is started again only afterwards.
int UpdaterMain(const std::vector<std::string>& arguments, const std::function<void()>& runToolkit);

} // namespace Telvora::Updater
