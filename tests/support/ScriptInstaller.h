#pragma once
// Test installers are written as small shell scripts ("#!/bin/sh ..."). POSIX
// runs them as they are; Windows runs only programs, so there the installer is
// the script_installer_probe program with the script appended, which carries
// the script's statements out (see that program for the ones it knows).
#include <string>

namespace TestSupport {

// The content of an installer file that behaves as `script` when it is run.
std::string ScriptInstaller(const std::string& script);

} // namespace TestSupport
