// Workbook files: .xlsx and .ods read with liborcus (every sheet, its values
// and formulas), .xlsx written with libxlsxwriter (every formula with its
// computed value as the cached result), and output files that appear only
// once complete.
#pragma once

#include <string>

#include "host/sheet.h"

namespace kedo::host {

// Reads the workbook at `path`; false with `message` set when the file is
// missing, corrupt or truncated, or does not fit in memory.
bool read_workbook(const std::string& path, WorkbookInput& input, std::string& message);

// Writes every sheet of `sheet` to an .xlsx file: values, and formulas with
// their results; an array result as an array formula over the cells it fills.
bool write_xlsx(const std::string& path, const Sheet& sheet, std::string& message);

// Writes `contents` to a file beside `path` and renames it into place, so
// that a failed write leaves no partial file under that name.
bool write_file_atomically(const std::string& path, const std::string& contents, std::string& message);

}  // namespace kedo::host
