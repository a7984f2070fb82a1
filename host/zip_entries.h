// Reading the members of a zip archive (the container of .xlsx and .ods
// files) into memory, for the parts of a workbook the reader library passes
// over.
#pragma once

#include <map>
#include <string>

namespace kedo::host {

// The members of the archive at `path` whose names pass `wanted`, by name;
// false when the file is not a zip archive, a member is corrupt or bigger
// than `limit` bytes.
bool read_zip_members(const std::string& path, bool (*wanted)(const std::string& name),
                      std::map<std::string, std::string>& members, std::size_t limit = std::size_t{1} << 30);

}  // namespace kedo::host
