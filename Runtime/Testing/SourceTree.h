#pragma once
// Where the source tree lies while the tests run, for tests that read fixture files from
// it. Fixture paths are found at run time, never from __FILE__: objects name their sources
// relative to the build, so that clones share them through the compiler cache.

#include <string>

namespace KelvoTesting
{
// The absolute path of `relative` (a path from the source root, e.g.
// "serialize/Tests/fixtures"). The root is the KELVO_SOURCE_DIR environment variable, which
// CTest sets; without it, the nearest folder above the test executable that holds this
// header. Returns `relative` unchanged when neither finds the tree.
std::string SourceTreePath(const std::string& relative);
// The whole content of a file of the source tree; empty when it cannot be read.
std::string ReadSourceTreeFile(const std::string& relative);
}
