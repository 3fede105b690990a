#pragma once
// The test process's own environment, which the programs it starts inherit.
#include <string>

namespace TestSupport {

// Sets `name` to `value`, or removes it when `value` is nullptr.
void SetEnv(const std::string& name, const char* value);

// Whether the tests run as the superuser (never on Windows, where tests needing
// it are skipped).
bool RunningAsRoot();

} // namespace TestSupport
