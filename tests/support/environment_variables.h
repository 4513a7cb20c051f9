// Setting and removing environment variables of the test process itself.
#pragma once

#include <cstdlib>

namespace test_env {

inline void Set(const char* name, const char* value) {
#ifdef _WIN32
    ::_putenv_s(name, value);
#else
    ::setenv(name, value, 1);
#endif
}

inline void Unset(const char* name) {
#ifdef _WIN32
    ::_putenv_s(name, "");  // an empty value removes the variable there
#else
    ::unsetenv(name);
#endif
}

}  // namespace test_env
