// Small stored archives for the rewrite tests, built field by field by BuildRawZip so that
// tests control stubs, offset conventions, data descriptors, differing extra fields, gaps and
// broken directories.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/raw_zip.h"

namespace kolvane::testing {

// An entry dated 1 January 2025, 12:00:00, held as a Unix regular file (rw-r--r--).
struct BuiltEntry : RawEntry {
  BuiltEntry(std::string name_ = {}, std::string data_ = {}, std::string localExtra_ = {},
             std::string centralExtra_ = {}, std::string comment_ = {}, bool descriptor_ = false,
             bool descriptorSignature_ = true);
};

using BuildOptions = RawZipLayout;

std::string BuildArchive(const std::vector<BuiltEntry>& entries, const BuildOptions& options = {});

// Position of the end record (the last signature in the file).
size_t EndRecordAt(const std::string& bytes);

}  // namespace kolvane::testing
