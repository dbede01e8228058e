#pragma once

// The listing's forms saved from a pane of a generated tree: each form's save timed, with its
// peak memory growth, against the plain listing's save and against `tree -s -D` (sizes and
// dates) on the same tree; and "Copy List" of the same pane.

#include "TreeBench.h"

#include <string>

namespace ravelmark::bench {

void BenchForms(const std::string& label, const std::string& path, int depth,
                const BenchSetting& setting);

} // namespace ravelmark::bench
