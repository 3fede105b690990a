/*
 * Starts a child with its two output streams going to separate files in a temporary folder, and
 * reads those files back on request, even while the child runs.
 */
#include "support/BackgroundProcess.h"

namespace TestSupport {
namespace {

ChildOptions Options(const TempDir& outputs, const std::vector<std::string>& argv,
                     const std::map<std::string, std::string>& environment)
{
    ChildOptions options;
    options.argv = argv;
    options.environment = environment;
    options.outputPath = (outputs / "stdout").string();
    options.errorPath = (outputs / "stderr").string();
    options.ownGroup = true;
    return options;
}

} // namespace

// `outputs` is declared before `child`, so the folder exists when the paths are built and is
// removed after the child is gone.
BackgroundProcess::BackgroundProcess(const std::vector<std::string>& argv,
                                     const std::map<std::string, std::string>& environment)
    : child(Options(outputs, argv, environment))
{
}

std::string BackgroundProcess::Output() const { return ReadFile(outputs / "stdout"); }

std::string BackgroundProcess::Errors() const { return ReadFile(outputs / "stderr"); }

} // namespace TestSupport
