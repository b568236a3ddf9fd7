// Runs a check without root's right to write anywhere: at once for an
// ordinary user; when the tests run as root, in a child process that first
// becomes the user "nobody". Returns the check's complaint; empty means it
// passed.
#pragma once

#include <functional>
#include <string>

namespace ortax::test {

std::string RunWithoutRoot(const std::function<std::string()>& check);

}  // namespace ortax::test
