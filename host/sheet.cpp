#include "host/sheet.h"

#include <algorithm>
#include <cmath>
#include <charconv>
#include <atomic>
#include <barrier>
#include <iterator>
#include <thread>
#include <tuple>
#include <cstring>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <type_traits>

#include <sys/mman.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <unistd.h>

#include "frame/error_value.h"
#include "host/builtins.h"
#include "host/decimal.h"
#include "host/worker_pool.h"

namespace kedo::host {

namespace {

// Caps both the ranges that range_value copies and the arrays that spill writes. The limit itself
// is allowed: 2000 by 2000 cells just fit.
constexpr std::size_t max_range_cells = 4'000'000;

// The result is a view into `s`, so it must not outlive the text behind it.
std::string_view trim(std::string_view s) {
    std::size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
    return s.substr(a, b - a);
}

// The whole text has to be consumed: in `12 kg` the number stops before `last`, so the field stays
// a text. number_field_end turns away a leading plus, so `+5` becomes a number only here, by way
// of store.
bool read_number(std::string_view s, double& x) {
    if (s.empty()) return false;
    const char* first = s.data();
    const char* last = first + s.size();
    if (*first == '+') ++first;
    return read_decimal(first, last, x) == last;
}

// The end of a field at `i` that holds just a number (blanks may follow),
// with the number in `x`; `i` itself when the field is something else.
std::size_t number_field_end(std::string_view csv, std::size_t i, double& x) {
    if (i >= csv.size()) return i;
    const char c = csv[i];
    if (!(c >= '0' && c <= '9') && c != '-' && c != '.') return i;
    const char* const text = csv.data();
    const char* const stop = read_decimal(text + i, text + csv.size(), x);
    if (!stop) return i;
    auto end = static_cast<std::size_t>(stop - text);
    while (end < csv.size() && (csv[end] == ' ' || csv[end] == '\t')) ++end;
    // Something else after the number, as in `12 kg`, makes the field a text. Returning `i` tells
    // read_csv that nothing was consumed, and its last branch reads the field again from the
    // start.
    if (end < csv.size() && csv[end] != ',' && csv[end] != '\n' && csv[end] != '\r') return i;
    return end;
}

// The closing quote of a quoted field at `i` whose text is just what lies
// between its quotes (no doubled quotes, nothing after the closing one);
// npos for any other field.
std::size_t simple_quote_end(std::string_view csv, std::size_t i) {
    if (i >= csv.size() || csv[i] != '"') return std::string_view::npos;
    // With a doubled quote inside the field, the quote found here is the first of the pair and the
    // character after it is a quote too, so the result is npos. An unterminated field gives npos
    // as well; the copying loop in read_csv handles the one and reports the other.
    const std::size_t close = csv.find('"', i + 1);
    if (close == std::string_view::npos || close + 1 == csv.size()) return close;
    const char next = csv[close + 1];
    return next == ',' || next == '\n' || next == '\r' ? close : std::string_view::npos;
}

}  // namespace

Sheet::Cell& Sheet::ensure(int sheet, int row, int column) {
    std::vector<RowSpan>& page_rows = pages_[static_cast<std::size_t>(sheet)].rows;
    if (static_cast<std::size_t>(row) >= page_rows.size()) page_rows.resize(static_cast<std::size_t>(row) + 1);
    RowSpan& r = page_rows[static_cast<std::size_t>(row)];
    const auto needed = static_cast<uint32_t>(column) + 1;
    if (needed > r.size) {
        if (r.capacity == 0) r.first = cells_.size();
        if ((r.first >> store_shift) == 0 && r.first + r.capacity == cells_.size()) {
            // The last row in the store grows in place.
            if (needed == r.capacity + 1) cells_.push_back(Cell{});
            else if (needed > r.capacity) cells_.resize(r.first + needed, Cell{});
            r.capacity = std::max(r.capacity, needed);
        } else if (needed > r.capacity) {
            // Any other row moves to the end of cells_, with room to grow
            // again (from where it stands, once cells_ has grown).
            const std::size_t first = cells_.size();
            const uint32_t capacity = std::max(needed, 2 * r.capacity);
            cells_.resize(first + capacity, Cell{});
            std::copy_n(row_cells(r), r.size, cells_.begin() + static_cast<std::ptrdiff_t>(first));
            r.first = first;
            r.capacity = capacity;
        }
        r.size = needed;
    }
    return row_cells(r)[column];
}

Sheet::Cell& Sheet::append(int row, int column) {
    // The CSV is read in order, so the cell's row is the last run of cells.
    std::vector<RowSpan>& page_rows = pages_[0].rows;
    while (page_rows.size() <= static_cast<std::size_t>(row)) page_rows.push_back(RowSpan{cells_.size(), 0, 0});
    RowSpan& r = page_rows.back();
    const auto needed = static_cast<uint32_t>(column) + 1;
    if (needed == r.size + 1) cells_.push_back(Cell{});
    else cells_.resize(r.first + needed, Cell{});
    r.size = r.capacity = needed;
    return cells_.back();
}

void Sheet::reset() {
    cells_.clear();
    cell_blocks_.clear();
    pages_.clear();
    names_.clear();
    pool_.clear();
    node_blocks_.clear();
    source_blocks_.clear();
    payloads_.clear();
    ref_blocks_.clear();
    sources_.clear();
    source_starts_.clear();
    formulas_.clear();
    cores_.clear();
    spillers_.clear();
    order_.clear();
    kinds_.clear();
    warnings_.clear();
    malformed_.clear();
    cell_warnings_.clear();
}

void Sheet::store_formula(Cell& cell, const CellRef& where, std::string_view body) {
    std::string why;
    Formula f;
    f.where = where;
    pool_.sheet_names = &names_;
    pool_.current_sheet = where.sheet;
    f.root = parse_formula(body, pool_, why);
    source_starts_.push_back(sources_.size());
    sources_.insert(sources_.end(), body.begin(), body.end());
    const std::size_t index = block_part_ ? cores_.size() : formulas_.size();
    if (!why.empty()) malformed_.emplace_back(static_cast<uint32_t>(index), std::move(why));
    cell.formula = static_cast<int32_t>(index);
    if (block_part_) cores_.push_back({f.where, f.root});
    else formulas_.push_back(f);
}

bool Sheet::load(const WorkbookInput& input, std::string& message) {
    reset();
    if (input.sheets.size() > static_cast<std::size_t>(max_sheets)) {
        message = "the workbook has more than " + std::to_string(max_sheets) + " sheets";
        return false;
    }
    names_ = input.sheets;
    pages_.resize(names_.size());
    for (const CellInput& in : input.cells) {
        if (in.sheet < 0 || static_cast<std::size_t>(in.sheet) >= pages_.size() || in.row < 0 || in.column < 0 ||
            in.row >= max_rows || in.column >= max_columns) {
            message = "a cell lies outside the sheet's grid";
            return false;
        }
    }
    // Row-major within each sheet, so that formulas are numbered in cell order.
    std::vector<const CellInput*> sorted;
    sorted.reserve(input.cells.size());
    for (const CellInput& in : input.cells) sorted.push_back(&in);
    std::stable_sort(sorted.begin(), sorted.end(), [](const CellInput* a, const CellInput* b) {
        return std::tie(a->sheet, a->row, a->column) < std::tie(b->sheet, b->row, b->column);
    });
    for (const CellInput* in : sorted) {
        Cell& cell = ensure(in->sheet, in->row, in->column);
        cell.has_content = true;
        switch (in->kind) {
            case CellInput::Kind::number: cell.kind = Value::Kind::number, cell.number = in->number; break;
            case CellInput::Kind::boolean: set_value(cell, Value::of_boolean(in->number != 0)); break;
            case CellInput::Kind::error: set_value(cell, Value::of_error(in->error)); break;
            case CellInput::Kind::text: set_value(cell, Value::of_text(in->text)); break;
            case CellInput::Kind::formula: store_formula(cell, {in->row, static_cast<int16_t>(in->column), static_cast<int16_t>(in->sheet)}, in->text); break;
        }
    }
    keep_parsed();
    report_malformed();
    return true;
}

void Sheet::keep_parsed() {
    node_blocks_.assign(1, {});
    node_blocks_[0].swap(pool_.nodes);
    source_blocks_.assign(1, {});
    source_blocks_[0].swap(sources_);
}

void Sheet::report_malformed() {
    for (auto& [f, why] : malformed_) warnings_.push_back(place_of(formulas_[f]) + ": " + why);
    malformed_.clear();
}

namespace {

// Formulas that one thread prepares or orders in turn.
constexpr std::size_t formula_block = 8192;

// A block of CSV text that one thread reads: below this, one thread reads it all.
constexpr std::size_t min_csv_block = 64 * 1024;

// The double quotes in a text, sixteen bytes at a time where the processor
// compares them so.
std::size_t count_quotes(std::string_view text) {
    std::size_t count = 0, i = 0;
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    for (; i + 16 <= text.size(); i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
        count += static_cast<std::size_t>(__builtin_popcount(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, quote)))));
    }
#endif
    for (; i < text.size(); ++i) count += text[i] == '"';
    return count;
}

// Runs body(k) for k in [0, count) on up to `threads` threads, each taking
// the next k in turn.
template <class Body>
void run_parallel(std::size_t count, unsigned threads, Body body) {
    std::atomic<std::size_t> next{0};
    std::exception_ptr failure;
    std::mutex failure_lock;
    auto work = [&] {
        try {
            for (std::size_t k; (k = next.fetch_add(1, std::memory_order_relaxed)) < count;) body(k);
        } catch (...) {
            // Out of memory, say: the others stop at their next block and
            // the caller sees the exception.
            next.store(count, std::memory_order_relaxed);
            const std::lock_guard<std::mutex> hold(failure_lock);
            if (!failure) failure = std::current_exception();
        }
    };
    WorkerPool::Team team(static_cast<unsigned>(std::min<std::size_t>(threads, count)));
    team.run([&](unsigned) { work(); });
    if (failure) std::rethrow_exception(failure);
}

}  // namespace

void Sheet::release_pages(unsigned threads, std::size_t at_least) noexcept {
    constexpr std::size_t slice = std::size_t{4} << 20;
    struct Region {
        uintptr_t first, last;  // whole pages
    };
    std::vector<Region> regions;
    std::size_t bytes = 0;
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    auto add = [&](const auto& store) {
        using T = typename std::decay_t<decltype(store)>::value_type;
        static_assert(std::is_trivially_destructible_v<T>);
        const auto begin = reinterpret_cast<uintptr_t>(store.data());
        const uintptr_t first = (begin + page - 1) / page * page, last = (begin + store.capacity() * sizeof(T)) / page * page;
        if (store.capacity() == 0 || last <= first) return;
        // In slices, so that the threads share a large store.
        for (uintptr_t at = first; at < last; at += slice) regions.push_back({at, std::min(last, at + slice)});
        bytes += last - first;
    };
    try {
        add(cells_);
        for (const auto& block : cell_blocks_) add(block);
        add(formulas_);
        for (const auto& block : node_blocks_) add(block);
        for (const auto& block : ref_blocks_) add(block);
        for (const auto& block : source_blocks_) add(block);
        add(source_starts_);
        add(order_);
        if (bytes < at_least || bytes == 0) return;
        // The pages read back as zeros until the stores are freed, which
        // only the allocator's own words (outside whole pages) matter to.
        run_parallel(regions.size(), threads, [&](std::size_t k) {
            madvise(reinterpret_cast<void*>(regions[k].first), regions[k].last - regions[k].first, MADV_DONTNEED);
        });
    } catch (...) {
        // Out of memory for the list: the stores are freed as they are.
    }
}

bool Sheet::read_csv(std::string_view csv, std::string& message, unsigned threads) {
    threads_ = std::max(threads_, threads);
    reset();
    pages_.resize(1);
    names_.assign(1, "Sheet1");
    if (threads > 1 && csv.size() >= 2 * min_csv_block && read_csv_blocks(csv, threads)) {
        report_malformed();
        return true;
    }
    reset();
    pages_.resize(1);
    names_.assign(1, "Sheet1");
    std::size_t stop = 0;
    int rows = 0;
    const bool read = read_rows(csv, 0, csv.size(), message, stop, rows);
    keep_parsed();
    if (!read) return false;
    report_malformed();
    return true;
}

// Reads the CSV in blocks of whole lines on several threads, each into a
// sheet of its own, then joins them. A block ends at a line end outside
// quotes (an even count of quotes before it), so a quoted field's line
// breaks stay in one block. False when some block does not read as it would
// in one pass (an error, a field that runs past its block, a sheet taller
// than the grid), for the single pass to read it and give its message.
bool Sheet::read_csv_blocks(std::string_view csv, unsigned threads) {
    const std::size_t n = csv.size();
    // At most as many blocks as a formula can name its nodes' store by.
    const std::size_t blocks = std::min<std::size_t>({std::size_t{2} * threads, n / min_csv_block, 256});
    // The quotes before each nominal cut, then each cut moved on past the
    // next line end outside quotes.
    std::vector<std::size_t> cuts(blocks + 1), quotes(blocks, 0);
    for (std::size_t k = 0; k <= blocks; ++k) cuts[k] = n / blocks * k;
    cuts[blocks] = n;
    run_parallel(blocks, threads, [&](std::size_t k) { quotes[k] = count_quotes(csv.substr(cuts[k], cuts[k + 1] - cuts[k])); });
    std::size_t before = 0;
    std::vector<std::size_t> starts(blocks + 1, n);
    starts[0] = 0;
    for (std::size_t k = 1; k < blocks; ++k) {
        before += quotes[k - 1];
        std::size_t i = cuts[k];
        bool inside = before % 2 == 1;
        while (i < n && (inside || csv[i] != '\n')) inside = inside != (csv[i++] == '"');
        starts[k] = std::max(starts[k - 1], std::min(n, i + 1));
    }
    std::vector<Sheet> parts(blocks);
    std::vector<char> read(blocks, 0);
    std::vector<std::size_t> stops(blocks, 0);
    std::vector<int> row_counts(blocks, 0);
    run_parallel(blocks, threads, [&](std::size_t k) {
        Sheet& part = parts[k];
        part.block_part_ = true;
        part.pages_.resize(1);
        part.names_.assign(1, "Sheet1");
        std::string message;
        if (starts[k] == starts[k + 1]) {
            read[k] = 1;
            stops[k] = starts[k];
            return;
        }
        read[k] = part.read_rows(csv, starts[k], starts[k + 1], message, stops[k], row_counts[k]);
    });
    for (std::size_t k = 0; k < blocks; ++k)
        if (!read[k] || stops[k] != starts[k + 1]) return false;
    return join_parts(parts, row_counts, threads);
}

// Appends the blocks' sheets in turn: their cells, rows, formulas, nodes,
// texts and formula texts move to this sheet's stores at their offsets.
// False when the joined sheet has cells past the grid's last row.
bool Sheet::join_parts(std::vector<Sheet>& parts, const std::vector<int>& row_counts, unsigned threads) {
    struct Offsets {
        std::size_t formulas = 0, texts = 0, payloads = 0;  // a formula's text start has its place
        int row = 0;
        std::vector<uint32_t> names;  // the part's call names in this pool
    };
    const std::size_t count = parts.size();
    std::vector<Offsets> at(count);
    Offsets total;
    for (std::size_t k = 0; k < count; ++k) {
        Sheet& p = parts[k];
        Offsets& o = at[k];
        o.formulas = total.formulas, o.texts = total.texts;
        o.payloads = total.payloads;
        o.row = total.row;
        for (const std::string& name : p.pool_.names) o.names.push_back(pool_.intern_name(name));
        total.formulas += p.cores_.size();
        total.texts += p.pool_.texts.size(), total.payloads += p.payloads_.size();
        total.row += row_counts[k];
        for (auto& [f, why] : p.malformed_) malformed_.emplace_back(f + static_cast<uint32_t>(o.formulas), std::move(why));
    }
    int last_rows = 0;  // the rows that hold cells, up to the last block's last
    for (std::size_t k = count; k > 0; --k)
        if (!parts[k - 1].pages_[0].rows.empty()) {
            last_rows = at[k - 1].row + static_cast<int>(parts[k - 1].pages_[0].rows.size());
            break;
        }
    if (last_rows > max_rows) return false;
    std::vector<RowSpan>& page_rows = pages_[0].rows;
    page_rows.assign(static_cast<std::size_t>(last_rows), RowSpan{0, 0, 0});
    cell_blocks_.resize(count);
    formulas_.resize(total.formulas);
    node_blocks_.resize(count);
    pool_.texts.resize(total.texts);
    payloads_.resize(total.payloads);
    source_blocks_.resize(count);
    source_starts_.resize(total.formulas);
    run_parallel(count, threads, [&](std::size_t k) {
        Sheet& p = parts[k];
        const Offsets& o = at[k];
        // The cells stay in the part's store, which becomes this sheet's
        // store k + 1; only the places of formulas and payloads change.
        const std::vector<RowSpan>& rows = p.pages_[0].rows;
        const std::size_t store = (k + 1) << store_shift;
        for (std::size_t r = 0; r < rows.size(); ++r) {
            RowSpan span = rows[r];
            span.first |= store;
            page_rows[static_cast<std::size_t>(o.row) + r] = span;
        }
        for (std::size_t r = rows.size(); r < static_cast<std::size_t>(row_counts[k]); ++r)
            if (static_cast<std::size_t>(o.row) + r < page_rows.size())
                page_rows[static_cast<std::size_t>(o.row) + r].first = store | p.cells_.size();
        if (o.formulas != 0 || o.payloads != 0)
            for (Cell& cell : p.cells_) {
                if (cell.has_formula()) cell.formula += static_cast<int32_t>(o.formulas);
                else if (cell.kind != Value::Kind::number && cell.kind != Value::Kind::boolean &&
                         cell.kind != Value::Kind::error && cell.kind != Value::Kind::empty && cell.payload >= 0)
                    cell.payload += static_cast<int32_t>(o.payloads);
            }
        cell_blocks_[k].swap(p.cells_);
        for (std::size_t f = 0; f < p.cores_.size(); ++f) {
            Formula formula;
            formula.where = p.cores_[f].where;
            formula.where.row += o.row;
            formula.root = p.cores_[f].root;
            formula.block = static_cast<uint8_t>(k);
            formulas_[o.formulas + f] = formula;
        }
        // The nodes stay where they were parsed; only texts and calls that
        // name this pool's stores differently from the part's own change.
        bool same_names = true;
        for (std::size_t j = 0; j < o.names.size(); ++j) same_names = same_names && o.names[j] == j;
        if (o.texts != 0 || !same_names)
            for (Node& node : p.pool_.nodes) {
                if (node.kind == Node::Kind::text) node.text += static_cast<uint32_t>(o.texts);
                else if (node.kind == Node::Kind::call) node.text = o.names[node.text];
            }
        node_blocks_[k].swap(p.pool_.nodes);
        std::move(p.pool_.texts.begin(), p.pool_.texts.end(), pool_.texts.begin() + static_cast<std::ptrdiff_t>(o.texts));
        std::move(p.payloads_.begin(), p.payloads_.end(), payloads_.begin() + static_cast<std::ptrdiff_t>(o.payloads));
        source_blocks_[k].swap(p.sources_);
        std::copy(p.source_starts_.begin(), p.source_starts_.end(),
                  source_starts_.begin() + static_cast<std::ptrdiff_t>(o.formulas));
        p = Sheet();
    });
    return true;
}

bool Sheet::read_rows(std::string_view csv, std::size_t begin, std::size_t limit, std::string& message,
                      std::size_t& stop, int& rows) {
    std::vector<RowSpan>& page_rows = pages_[0].rows;
    // The row is counted here, not in `rows`, which may share its cache line
    // with another thread's count.
    int row = 0, column = 0;
    std::size_t i = begin;
    const std::size_t n = csv.size();
    const std::string_view part = csv.substr(begin, std::min(limit, n) - begin);
    std::string quoted_field;
    std::size_t lines = 1;
    for (const char* p = part.data(), *end = part.data() + part.size();
         (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)))) != nullptr; ++p)
        ++lines;
    page_rows.reserve(lines);
    // Room for as many rows of cells as the first line has fields; a cell
    // takes about a character of the text at least.
    const std::string_view first_line = part.substr(0, part.find('\n'));
    const auto fields = static_cast<std::size_t>(std::count(first_line.begin(), first_line.end(), ',')) + 1;
    cells_.reserve(std::min(lines * fields, part.size() / 2 + 1));
    // Room for the formulas' nodes without regrowing: a node takes at least
    // one character of the text.
    pool_.nodes.reserve(std::min<std::size_t>(part.size() / 4, std::size_t{1} << 24));
    // And for the formulas: at most one a '='.
    std::size_t equals = 0;
    for (const char* p = part.data(), *end = part.data() + part.size();
         (p = static_cast<const char*>(std::memchr(p, '=', static_cast<std::size_t>(end - p)))) != nullptr; ++p)
        ++equals;
    if (block_part_) cores_.reserve(equals);
    else formulas_.reserve(equals);
    sources_.reserve(part.size());
    // The cell of a non-empty field; null with `message` set past the grid.
    auto place = [&]() -> Cell* {
        if (row >= max_rows || column >= max_columns) {
            message = "the sheet is larger than " + std::to_string(max_rows) + " rows or " +
                      std::to_string(max_columns) + " columns";
            return nullptr;
        }
        Cell& cell = append(row, column);
        cell.has_content = true;
        return &cell;
    };
    auto store = [&](std::string_view field) -> bool {
        if (field.empty()) return true;
        Cell* const placed = place();
        if (!placed) return false;
        Cell& cell = *placed;
        if (field[0] == '=') {
            store_formula(cell, {row, static_cast<int16_t>(column), 0}, field.substr(1));
            return true;
        }
        double x = 0;
        if (read_number(field, x)) {
            cell.kind = Value::Kind::number;
            cell.number = x;
        } else {
            set_value(cell, Value::of_text(std::string(field)));
        }
        return true;
    };
    while (i < n) {
        double number = 0;
        while (i < n && (csv[i] == ' ' || csv[i] == '\t')) ++i;
        if (const std::size_t close = simple_quote_end(csv, i); close != std::string_view::npos) {
            if (!store(csv.substr(i + 1, close - i - 1))) return false;
            i = close + 1;
        } else if (i < n && csv[i] == '"') {
            quoted_field.clear();
            ++i;
            bool closed = false;
            while (i < n) {
                if (csv[i] == '"') {
                    if (i + 1 < n && csv[i + 1] == '"') {
                        quoted_field += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                const std::size_t q = csv.find('"', i);
                const std::size_t stop = q == std::string_view::npos ? n : q;
                quoted_field.append(csv.substr(i, stop - i));
                i = stop;
            }
            if (!closed) {
                message = "unterminated quoted field in row " + std::to_string(row + 1);
                return false;
            }
            while (i < n && csv[i] != ',' && csv[i] != '\n' && csv[i] != '\r') quoted_field += csv[i++];
            if (!store(quoted_field)) return false;
        } else if (i < n && csv[i] == '=') {
            // An unquoted formula runs to the first comma outside its
            // parentheses and texts.
            const std::size_t start = i;
            int depth = 0;
            bool in_text = false;
            while (i < n && csv[i] != '\n' && csv[i] != '\r') {
                const char c = csv[i];
                if (in_text) {
                    if (c == '"') in_text = false;
                } else if (c == '"') {
                    in_text = true;
                } else if (c == '(') {
                    ++depth;
                } else if (c == ')') {
                    --depth;
                } else if (c == ',' && depth <= 0) {
                    break;
                }
                ++i;
            }
            if (!store(trim(csv.substr(start, i - start)))) return false;
        } else if (const std::size_t end = number_field_end(csv, i, number); end != i) {
            // A number, the usual field, is read where it stands.
            Cell* const cell = place();
            if (!cell) return false;
            cell->kind = Value::Kind::number;
            cell->number = number;
            i = end;
        } else {
            const std::size_t start = i;
            while (i < n && csv[i] != ',' && csv[i] != '\n' && csv[i] != '\r') ++i;
            if (!store(trim(csv.substr(start, i - start)))) return false;
        }
        if (i < n && csv[i] == ',') {
            ++i;
            ++column;
            if (i == n) break;
            continue;
        }
        if (i < n && csv[i] == '\r') ++i;
        if (i < n && csv[i] == '\n') ++i;
        ++row;
        column = 0;
        if (i >= limit) break;
    }
    stop = i;
    rows = row;
    return true;
}

void Sheet::collect_refs(const Node& n, const Node* block, std::vector<uint32_t>& refs) const {
    switch (n.kind) {
        case Node::Kind::ref:
        case Node::Kind::range: refs.push_back(static_cast<uint32_t>(&n - block)); break;
        case Node::Kind::call:
        case Node::Kind::negate:
        case Node::Kind::percent:
        case Node::Kind::binary:
            for (const Node *a = pool_.args(n), *end = a + n.arg_count; a != end; ++a)
                if (a->kind != Node::Kind::number) collect_refs(*a, block, refs);
            break;
        default: break;
    }
}

bool Sheet::may_give_array(const Node& n) const {
    switch (n.kind) {
        case Node::Kind::range: return true;
        case Node::Kind::call: {
            if (const int b = pool_.builtin(n); b >= 0) {
                if (!builtin_info(b).may_give_array) return false;
                // IF and IFERROR give an array when a branch does.
                if (b == static_cast<int>(Builtin::index) || b == static_cast<int>(Builtin::transpose)) return true;
                for (const Node *a = pool_.args(n) + 1, *end = pool_.args(n) + n.arg_count; a < end; ++a)
                    if (may_give_array(*a)) return true;
                return b == static_cast<int>(Builtin::iferror) && n.arg_count > 0 && may_give_array(pool_.args(n)[0]);
            }
            const Callable* f = pool_.function(n);
            return f && f->registration().type_text()[0] == 'K';
        }
        case Node::Kind::negate:
        case Node::Kind::percent:
        case Node::Kind::binary:
            for (const Node *a = pool_.args(n), *end = a + n.arg_count; a != end; ++a)
                if (may_give_array(*a)) return true;
            return false;
        default: return false;
    }
}

bool Sheet::calls_serial(const Node& n) const {
    if (n.kind == Node::Kind::call && pool_.builtin(n) < 0 && pool_.function(n) && pool_.function(n)->serial())
        return true;
    if (n.kind != Node::Kind::call && n.kind != Node::Kind::negate && n.kind != Node::Kind::percent &&
        n.kind != Node::Kind::binary)
        return false;
    for (const Node *a = pool_.args(n), *end = a + n.arg_count; a != end; ++a)
        if (calls_serial(*a)) return true;
    return false;
}

void Sheet::prepare(const FunctionTable& functions, unsigned threads) {
    resolve(pool_, functions);
    cell_formulas_ = formulas_.size();
    spillers_.assign(pages_.size(), {});
    // Blocks of formulas on the threads, each with its own references, kept
    // by block, and spilling formulas, then joined in order.
    const std::size_t blocks = (cell_formulas_ + formula_block - 1) / formula_block;
    ref_blocks_.assign(blocks, {});
    std::vector<std::vector<uint32_t>> spilling(blocks);
    std::vector<char> serial(blocks, 0);
    run_parallel(blocks, threads, [&](std::size_t k) {
        // Filled here and moved in at the end: the vectors side by side
        // share cache lines.
        std::vector<uint32_t> block_refs, block_spilling;
        for (std::size_t i = k * formula_block; i < std::min(cell_formulas_, (k + 1) * formula_block); ++i) {
            Formula& f = formulas_[i];
            const Node& top = root_of(f);
            f.first_ref = static_cast<uint32_t>(block_refs.size());
            collect_refs(top, node_blocks_[f.block].data(), block_refs);
            f.ref_count = static_cast<uint32_t>(block_refs.size()) - f.first_ref;
            f.may_spill = may_give_array(top);
            f.serial = calls_serial(top);
            if (f.serial) serial[k] = 1;
            if (f.may_spill) block_spilling.push_back(static_cast<uint32_t>(i));
        }
        ref_blocks_[k] = std::move(block_refs);
        spilling[k] = std::move(block_spilling);
    });
    has_serial_ = std::find(serial.begin(), serial.end(), 1) != serial.end();
    for (std::size_t k = 0; k < blocks; ++k)
        for (uint32_t i : spilling[k]) spillers_[static_cast<std::size_t>(formulas_[i].where.sheet)].push_back(i);
    for (std::size_t p = 0; p < pages_.size(); ++p) {
        Page& page = pages_[p];
        std::vector<uint32_t>& spillers = spillers_[p];
        std::stable_sort(spillers.begin(), spillers.end(), [&](uint32_t a, uint32_t b) {
            return formulas_[a].where.column < formulas_[b].where.column;
        });
        page.first_stand_in = spillers.empty() ? -1 : static_cast<int32_t>(formulas_.size());
        page.spill_columns.clear();
        page.column_starts.clear();
        for (std::size_t k = 0; k < spillers.size(); ++k) {
            const int column = formulas_[spillers[k]].where.column;
            if (page.spill_columns.empty() || page.spill_columns.back() != column) {
                page.spill_columns.push_back(column);
                page.column_starts.push_back(static_cast<uint32_t>(k));
            }
            Formula stand_in;
            stand_in.stand_in_for = static_cast<int>(p);
            stand_in.stand_in_rank = static_cast<uint32_t>(k);
            formulas_.push_back(stand_in);
        }
        page.column_starts.push_back(static_cast<uint32_t>(spillers.size()));
    }
}

int32_t Sheet::stand_in_above(const CellRef& cell, std::size_t spill_column) const {
    const Page& page = pages_[static_cast<std::size_t>(cell.sheet)];
    const std::vector<uint32_t>& spillers = spillers_[static_cast<std::size_t>(cell.sheet)];
    const auto first = spillers.begin() + page.column_starts[spill_column];
    const auto last = spillers.begin() + page.column_starts[spill_column + 1];
    const auto below = std::upper_bound(first, last, cell.row,
                                        [&](int row, uint32_t s) { return row < formulas_[s].where.row; });
    if (below == first) return -1;
    return page.first_stand_in + static_cast<int32_t>(below - spillers.begin()) - 1;
}

// The next formula that `f` depends on, walking its references in turn (the
// cells of a range one by one) without storing them; false after the last.
bool Sheet::next_dependency(const Formula& f, Walk& w, Dependency& d) const {
    if (f.stand_in_for >= 0) {
        if (w.item == 0) {
            ++w.item;
            d = {spillers_[static_cast<std::size_t>(f.stand_in_for)][f.stand_in_rank], true};
            return true;
        }
        const std::vector<uint32_t>& spillers = spillers_[static_cast<std::size_t>(f.stand_in_for)];
        if (w.item == 1 && f.stand_in_rank > 0 &&
            formulas_[spillers[f.stand_in_rank - 1]].where.column == formulas_[spillers[f.stand_in_rank]].where.column) {
            ++w.item;
            d = {static_cast<uint32_t>(&f - formulas_.data()) - 1, true};
            return true;
        }
        return false;
    }
    while (w.item < f.ref_count) {
        const auto index = static_cast<std::size_t>(&f - formulas_.data());
        const Node& n = node_blocks_[f.block][ref_blocks_[index / formula_block][f.first_ref + w.item]];
        const Page& page = pages_[static_cast<std::size_t>(n.first.sheet)];
        if (w.in_stand_in_edge) {
            // The edges to the stand-ins after a reference's own cells.
            while (w.stand_in_column < page.spill_columns.size() &&
                   page.spill_columns[w.stand_in_column] <= n.last().column) {
                const int32_t s = stand_in_above(n.last(), w.stand_in_column++);
                if (s >= 0) {
                    d = {static_cast<uint32_t>(s), true};
                    return true;
                }
            }
            w.in_stand_in_edge = false;
            w.stand_in_column = 0;
            ++w.item;
            w.row = -1;
            continue;
        }
        if (n.kind == Node::Kind::ref) {
            const Cell* c = at(n.first);
            if (c && c->has_formula()) {
                ++w.item;
                d = {static_cast<uint32_t>(c->formula), false};
                return true;
            }
            // An empty cell may be filled by a spill.
            if (!c || !c->has_content) w.in_stand_in_edge = true;
            else ++w.item;
            continue;
        }
        // A range: its formula cells, then the stand-in.
        if (w.row < n.first.row) w.row = n.first.row, w.column = n.first.column;
        const CellRef last = n.last();
        const int last_row = std::min<int>(last.row, static_cast<int>(page.rows.size()) - 1);
        while (w.row <= last_row) {
            const RowSpan& span = page.rows[static_cast<std::size_t>(w.row)];
            const int last_col = std::min<int>(last.column, static_cast<int>(span.size) - 1);
            while (w.column <= last_col) {
                const Cell& c = row_cells(span)[w.column++];
                if (c.has_formula()) {
                    d = {static_cast<uint32_t>(c.formula), false};
                    return true;
                }
            }
            ++w.row;
            w.column = n.first.column;
        }
        w.in_stand_in_edge = true;
    }
    return false;
}

// Orders the formulas reachable from `root` by Tarjan's method: a strongly
// connected component is complete only after every formula it reads, so the
// components come out in an order that evaluates each formula after its
// inputs. A spill candidate still on the path cannot have filled the cell
// yet and gives no order.
void Sheet::order_from(uint32_t root) {
    uint32_t& next_index = next_index_;
    auto enter = [&](uint32_t i) {
        Visit& v = visits_[i];
        v.index = v.low = next_index++;
        v.on_stack = v.on_path = true;
        tarjan_stack_.push_back(i);
        path_.push_back({i, Walk{}});
    };
    enter(root);
    while (!path_.empty()) {
        const uint32_t i = path_.back().formula;
        Formula& f = formulas_[i];
        Visit& v = visits_[i];
        Dependency d{};
        if (next_dependency(f, path_.back().walk, d)) {
            const Visit& gv = visits_[d.formula];
            if (gv.index == unvisited) {
                enter(d.formula);
            } else if (gv.on_stack) {
                if (gv.on_path && d.spill_candidate) continue;
                if (d.formula == i) f.self_loop = true;
                v.low = std::min(v.low, gv.index);
            }
            continue;
        }
        path_.pop_back();
        v.on_path = false;
        if (!path_.empty()) {
            Visit& parent = visits_[path_.back().formula];
            parent.low = std::min(parent.low, v.low);
        }
        if (v.low == v.index) close_component(i);
    }
}

void Sheet::close_component(uint32_t root) {
    std::size_t k = tarjan_stack_.size();
    while (tarjan_stack_[k - 1] != root) --k;
    --k;
    const auto size = static_cast<uint32_t>(tarjan_stack_.size() - k);
    const bool cyclic = size > 1 || formulas_[root].self_loop;
    for (std::size_t j = k; j < tarjan_stack_.size(); ++j) {
        Formula& member = formulas_[tarjan_stack_[j]];
        visits_[tarjan_stack_[j]].on_stack = false;
        member.cyclic = cyclic && member.stand_in_for < 0;
    }
    if (cyclic) report_cycle(root, size);
    // Members of a cycle are errors and need no order among themselves.
    for (std::size_t j = k; j < tarjan_stack_.size(); ++j) {
        formulas_[tarjan_stack_[j]].order = static_cast<uint32_t>(order_.size());
        order_.push_back(tarjan_stack_[j]);
    }
    tarjan_stack_.resize(k);
}

// One warning per cycle: the shortest way from the component's first formula
// back to it, found breadth first among the component's members.
void Sheet::report_cycle(uint32_t root, uint32_t component_size) {
    std::vector<uint32_t> queue{root}, parent;
    std::vector<uint32_t> members(tarjan_stack_.end() - component_size, tarjan_stack_.end());
    std::sort(members.begin(), members.end());
    auto member = [&](uint32_t i) {
        const auto it = std::lower_bound(members.begin(), members.end(), i);
        return it != members.end() && *it == i ? static_cast<std::size_t>(it - members.begin()) : members.size();
    };
    parent.assign(members.size(), unvisited);
    uint32_t last = unvisited;
    for (std::size_t q = 0; q < queue.size() && last == unvisited; ++q) {
        const Formula& f = formulas_[queue[q]];
        Walk walk;
        Dependency d{};
        while (next_dependency(f, walk, d)) {
            if (d.formula == root && !d.spill_candidate) {
                last = queue[q];
                break;
            }
            const std::size_t m = member(d.formula);
            if (m == members.size() || parent[m] != unvisited || d.formula == root) continue;
            parent[m] = queue[q];
            queue.push_back(d.formula);
        }
    }
    std::vector<uint32_t> chain;
    for (uint32_t i = last; i != unvisited && i != root; i = parent[member(i)]) chain.push_back(i);
    chain.push_back(root);
    std::string path = "circular reference: ";
    auto name = [&](uint32_t i) {
        const CellRef& w = formulas_[i].where;
        if (formulas_[i].stand_in_for >= 0) return std::string("(spill)");
        return (pages_.size() > 1 ? names_[static_cast<std::size_t>(w.sheet)] + "!" : std::string()) +
               cell_name(w.row, w.column);
    };
    for (std::size_t j = chain.size(); j > 0; --j) path += name(chain[j - 1]) + " -> ";
    path += name(root);
    cell_warnings_.emplace_back(root, std::move(path));
}

// The levels of the formulas in the evaluation order, for evaluating each
// level at once. A formula is a level above what it reads that comes before
// it in the order, and above every array before it in the order that is at
// or above and left of an empty cell it reads (the ordering leaves some of
// those unordered where a chain of stand-ins would close a cycle, and one
// thread still computes the reader after the array); an array is no lower
// than the arrays of its sheet before it, whose spills may take its room
// and are stored first; a serial formula is a level above the serial one
// before it. Needed after the general ordering or with serial formulas: the
// order in place finds the levels of any other sheet as it goes.
void Sheet::assign_levels(bool in_place) {
    if (in_place && !has_serial_) return;
    top_level_ = -1;
    kinds_.clear();
    // Per sheet, over each spill column's run of spillers_: the highest
    // level + 1 of the arrays met so far in the order, by place in the run
    // (a tree of maxima over each run's prefixes).
    std::vector<std::vector<uint32_t>> met(spillers_.size());
    std::vector<std::pair<uint32_t, uint32_t>> spiller_place(formulas_.size(), {UINT32_MAX, 0});
    for (std::size_t p = 0; p < spillers_.size(); ++p) {
        met[p].assign(spillers_[p].size(), 0);
        for (uint32_t k = 0; k < spillers_[p].size(); ++k) spiller_place[spillers_[p][k]] = {static_cast<uint32_t>(p), k};
    }
    // The run of spiller k of sheet p: [first, end).
    auto run_of = [&](uint32_t p, uint32_t k) {
        const std::vector<uint32_t>& starts = pages_[p].column_starts;
        const auto next = std::upper_bound(starts.begin(), starts.end(), k);
        return std::pair{*(next - 1), *next};
    };
    auto raise = [&](uint32_t p, uint32_t k, uint32_t value) {
        const auto [first, end] = run_of(p, k);
        for (uint32_t i = k - first; first + i < end; i |= i + 1) met[p][first + i] = std::max(met[p][first + i], value);
    };
    auto highest = [&](uint32_t p, uint32_t k) {
        const uint32_t first = run_of(p, k).first;
        uint32_t most = 0;
        for (int64_t i = k - first; i >= 0; i = (i & (i + 1)) - 1) most = std::max(most, met[p][first + static_cast<uint32_t>(i)]);
        return most;
    };
    std::vector<uint32_t> spill_level(spillers_.size(), 0);
    uint32_t serial_level = 0;
    bool any_serial = false;
    for (uint32_t i : order_) {
        Formula& f = formulas_[i];
        f.level = 0;
        if (f.cyclic || f.stand_in_for >= 0) continue;  // an error; a stand-in computes nothing
        Walk walk;
        Dependency d{};
        while (next_dependency(f, walk, d)) {
            const Formula& g = formulas_[d.formula];
            if (g.stand_in_for >= 0) f.level = std::max(f.level, highest(static_cast<uint32_t>(g.stand_in_for), g.stand_in_rank));
            else if (g.order < f.order) f.level = std::max(f.level, g.level + 1);
        }
        const auto [p, k] = spiller_place[i];
        if (p != UINT32_MAX) f.level = std::max(f.level, spill_level[p]);
        if (f.serial) {
            if (any_serial) f.level = std::max(f.level, serial_level + 1);
            serial_level = f.level;
            any_serial = true;
        }
        if (p != UINT32_MAX) {
            spill_level[p] = f.level;
            raise(p, k, f.level + 1);
        }
    }
}

// The order of a sheet whose formulas each read only formulas before them
// (no spills, no cycles): the formulas' own, which is what the ordering
// walk gives such a sheet, found by checking the formulas in blocks on the
// threads. False for any other sheet.
// Each block finds its levels on its own, taking a formula read in an
// earlier block to be of level 0; the blocks are then checked in turn, and
// one that read a higher formula there has its levels found again.
bool Sheet::order_in_place(unsigned threads) {
    if (formulas_.size() != cell_formulas_) return false;
    const std::size_t blocks = (cell_formulas_ + formula_block - 1) / formula_block;
    // Per block, its formulas that read an earlier block, and what they read
    // there; and its highest level.
    std::vector<std::vector<std::pair<uint32_t, uint32_t>>> earlier(blocks);
    std::vector<uint32_t> tops(blocks, 0);
    order_.resize(cell_formulas_);
    // For grouping by level, which one thread does not do.
    const bool keep_kinds = threads > 1;
    kinds_.resize(keep_kinds ? cell_formulas_ : 0);
    std::atomic<bool> backward{true};
    auto block_levels = [&](std::size_t k, bool final) {
        const std::size_t first = k * formula_block, last = std::min(cell_formulas_, (k + 1) * formula_block);
        std::vector<std::pair<uint32_t, uint32_t>> reads;  // moved in at the end: the vectors side by side share cache lines
        uint32_t top = 0;
        for (std::size_t i = first; i < last; ++i) {
            if (!backward.load(std::memory_order_relaxed)) return;
            Formula& f = formulas_[i];
            Walk walk;
            uint32_t level = 0;
            Dependency d{};
            while (next_dependency(f, walk, d)) {
                if (d.formula >= i) {
                    backward.store(false, std::memory_order_relaxed);
                    return;
                }
                if (d.formula >= first || final) {
                    level = std::max(level, formulas_[d.formula].level + 1);
                } else {
                    level = std::max(level, 1u);
                    reads.emplace_back(static_cast<uint32_t>(i), d.formula);
                }
            }
            f.level = level;
            f.order = static_cast<uint32_t>(i);
            order_[i] = static_cast<uint32_t>(i);
            if (keep_kinds) kinds_[i] = 2 * level + (f.serial ? 1 : 0);
            top = std::max(top, level);
        }
        tops[k] = top;
        if (!final) earlier[k] = std::move(reads);
    };
    run_parallel(blocks, threads, [&](std::size_t k) { block_levels(k, false); });
    if (!backward.load()) {
        order_.clear();
        kinds_.clear();
        return false;
    }
    uint32_t top = 0;
    for (std::size_t k = 0; k < blocks; ++k) {
        bool again = false;
        for (const auto& [i, g] : earlier[k]) again = again || formulas_[g].level + 1 > formulas_[i].level;
        if (again) block_levels(k, true);
        top = std::max(top, tops[k]);
    }
    top_level_ = static_cast<int64_t>(top);
    return true;
}

// The formulas in evaluation order, grouped by level: level l's run is
// [starts[l], starts[l + 1]) of `by_level`, in evaluation order, its serial
// formulas last, from serial_starts[l]. With few levels for the formulas
// (a wide sheet), blocks of the order count their levels on the threads
// and then place their formulas at their offsets; a deep sheet (a chain
// down it) is grouped on this thread, as counts per block and level would
// outgrow the formulas.
void Sheet::group_by_level(std::vector<uint32_t>& starts, std::vector<uint32_t>& serial_starts,
                           std::vector<uint32_t, UnwrittenAllocator<uint32_t>>& by_level, unsigned threads) const {
    const std::size_t count = order_.size();
    const std::size_t blocks = (count + formula_block - 1) / formula_block;
    // The level and kind of the formula at a place in the order, from the
    // ordering's own small store when it kept one.
    auto kind = [&](std::size_t j) {
        if (!kinds_.empty()) return kinds_[j];
        const Formula& f = formulas_[order_[j]];
        return 2 * f.level + (f.serial ? 1 : 0);
    };
    // The highest level, when the ordering did not find it.
    std::vector<uint32_t> tops(top_level_ >= 0 ? 0 : blocks, 0);
    run_parallel(tops.size(), threads, [&](std::size_t k) {
        uint32_t t = 0;
        for (std::size_t j = k * formula_block; j < std::min(count, (k + 1) * formula_block); ++j)
            t = std::max(t, formulas_[order_[j]].level);
        tops[k] = t;
    });
    const uint32_t top = top_level_ >= 0 ? static_cast<uint32_t>(top_level_)
                         : tops.empty()   ? 0
                                          : *std::max_element(tops.begin(), tops.end());
    const std::size_t levels = std::size_t{top} + 1;
    const std::size_t groups = blocks > 1 && levels * blocks <= count ? blocks : 1;
    const std::size_t per_group = groups == 1 ? count : formula_block;
    // Per group and level: its ordinary formulas, then its serial ones.
    std::vector<uint32_t> counts(groups * 2 * levels, 0);
    auto level_counts = [&](std::size_t k) { return counts.data() + k * 2 * levels; };
    run_parallel(groups, threads, [&](std::size_t k) {
        uint32_t* c = level_counts(k);
        for (std::size_t j = k * per_group; j < std::min(count, (k + 1) * per_group); ++j) ++c[kind(j)];
    });
    starts.assign(levels + 1, 0);
    serial_starts.assign(levels, 0);
    // Each count becomes the group's first place for its kind of formula in the level.
    uint32_t at = 0;
    for (std::size_t l = 0; l < levels; ++l) {
        starts[l] = at;
        for (int serial = 0; serial < 2; ++serial) {
            if (serial == 1) serial_starts[l] = at;
            for (std::size_t k = 0; k < groups; ++k) {
                uint32_t& c = level_counts(k)[2 * l + static_cast<std::size_t>(serial)];
                const uint32_t n = c;
                c = at;
                at += n;
            }
        }
    }
    starts[levels] = at;
    by_level.resize(count);
    run_parallel(groups, threads, [&](std::size_t k) {
        uint32_t* c = level_counts(k);
        for (std::size_t j = k * per_group; j < std::min(count, (k + 1) * per_group); ++j)
            by_level[c[kind(j)]++] = order_[j];
    });
}

void Sheet::evaluate(const FunctionTable& functions, unsigned threads) {
    threads_ = std::max(threads_, threads);
    prepare(functions, threads);
    order_.clear();
    kinds_.clear();
    next_index_ = 0;
    top_level_ = -1;
    const bool in_place = order_in_place(threads);
    if (!in_place) {
        order_.reserve(formulas_.size());
        visits_.assign(formulas_.size(), Visit{});
        for (uint32_t i = 0; i < formulas_.size(); ++i)
            if (visits_[i].index == unvisited) order_from(i);
        // What the ordering kept while it ran.
        visits_ = {};
        path_ = {};
        tarjan_stack_ = {};
    }
    Context context;
    if (threads <= 1 || formulas_.size() < 2) {
        for (uint32_t i : order_) compute(formulas_[i], context, false);
    } else {
        functions.set_parallel(true);
        assign_levels(in_place);
        // Formulas by level, each level in evaluation order, its serial
        // formulas last.
        std::vector<uint32_t> starts, serial_starts;
        std::vector<uint32_t, UnwrittenAllocator<uint32_t>> by_level;  // every place written by the grouping
        group_by_level(starts, serial_starts, by_level, threads);
        const uint32_t top = static_cast<uint32_t>(serial_starts.size() - 1);

        WorkerPool::Team team(std::min<unsigned>(threads, static_cast<unsigned>(order_.size())));
        const unsigned workers = team.size();
        // A level with work for every thread runs in parallel; a run of
        // narrower levels (a chain down the sheet, say) runs on one thread,
        // without waiting for the others at every level.
        struct Segment {
            uint32_t first_level, last_level;
            bool wide;
        };
        std::vector<Segment> segments;
        const uint32_t wide = 4 * workers;
        for (uint32_t l = 0; l <= top; ++l) {
            const bool is_wide = serial_starts[l] - starts[l] >= wide;
            if (!is_wide && !segments.empty() && !segments.back().wide) segments.back().last_level = l;
            else segments.push_back({l, l, is_wide});
        }
        std::vector<Context> contexts(workers);
        std::atomic<uint32_t> next{starts[0]};
        std::size_t segment = 0;
        // The last to arrive moves everyone on to the next segment.
        auto advance = [&]() noexcept {
            ++segment;
            next.store(segment < segments.size() ? starts[segments[segment].first_level] : 0, std::memory_order_relaxed);
        };
        std::barrier sync(static_cast<std::ptrdiff_t>(workers), advance);
        std::barrier serial_done(static_cast<std::ptrdiff_t>(workers));
        auto alone = [&](uint32_t from, uint32_t to, Context& c) {
            functions.set_parallel(false);
            for (uint32_t j = from; j < to; ++j) compute(formulas_[by_level[j]], c, false);
            functions.set_parallel(true);
        };
        // The texts and arrays of a level, stored in evaluation order.
        auto store_deferred = [&]() {
            std::vector<std::pair<uint32_t, Value>> all;
            for (Context& c : contexts) {
                std::move(c.deferred.begin(), c.deferred.end(), std::back_inserter(all));
                c.deferred.clear();
            }
            std::sort(all.begin(), all.end(),
                      [&](const auto& a, const auto& b) { return formulas_[a.first].order < formulas_[b.first].order; });
            for (auto& [i, v] : all) store_result(formulas_[i], std::move(v), contexts[0]);
        };
        // A thread that fails (out of memory, say) stops every thread's
        // computing; all still pass the barriers, and the failure is
        // rethrown here once they are joined.
        std::atomic<bool> failed{false};
        std::exception_ptr failure;
        std::mutex failure_lock;
        auto guarded = [&](auto&& body) {
            if (failed.load(std::memory_order_relaxed)) return;
            try {
                body();
            } catch (...) {
                failed.store(true, std::memory_order_relaxed);
                const std::lock_guard<std::mutex> hold(failure_lock);
                if (!failure) failure = std::current_exception();
            }
        };
        auto work = [&](unsigned w) {
            for (const Segment& g : segments) {
                const uint32_t l = g.first_level;
                if (!g.wide) {
                    if (w == 0) guarded([&] { alone(starts[l], starts[g.last_level + 1], contexts[w]); });
                    sync.arrive_and_wait();
                    continue;
                }
                const uint32_t end = serial_starts[l];
                const uint32_t chunk = std::max<uint32_t>(1, (end - starts[l]) / (8 * workers));
                guarded([&] {
                    for (uint32_t k; !failed.load(std::memory_order_relaxed) &&
                                     (k = next.fetch_add(chunk, std::memory_order_relaxed)) < end;)
                        for (uint32_t j = k; j < std::min(end, k + chunk); ++j)
                            compute(formulas_[by_level[j]], contexts[w], true);
                });
                // Then, with the others waiting, the level's texts and arrays
                // are stored and its serial formulas run alone, with the
                // add-ins in their single-thread mode.
                serial_done.arrive_and_wait();
                if (w == 0)
                    guarded([&] {
                        store_deferred();
                        if (end != starts[l + 1]) alone(end, starts[l + 1], contexts[w]);
                    });
                sync.arrive_and_wait();
            }
        };
        team.run(work);
        functions.set_parallel(false);
        if (failure) std::rethrow_exception(failure);
        for (Context& c : contexts)
            context.messages.insert(context.messages.end(), std::make_move_iterator(c.messages.begin()),
                                    std::make_move_iterator(c.messages.end()));
    }
    cell_warnings_.insert(cell_warnings_.end(), std::make_move_iterator(context.messages.begin()),
                          std::make_move_iterator(context.messages.end()));
    std::stable_sort(cell_warnings_.begin(), cell_warnings_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& w : cell_warnings_) warnings_.push_back(std::move(w.second));
    cell_warnings_.clear();
}

void Sheet::compute(Formula& f, Context& context, bool parallel) {
    if (f.stand_in_for >= 0) return;
    const auto self = static_cast<uint32_t>(&f - formulas_.data());
    context.message.clear();
    Value v = f.cyclic ? Value::of_error(HostError::ref) : eval(root_of(f), 0, context);
    if (v.kind == Value::Kind::array && v.rows() == 1 && v.columns() == 1) v = Value(v.elements()[0]);
    // A formula that reads an empty cell shows 0, as in a spreadsheet.
    if (v.kind == Value::Kind::empty) v = Value::of_number(0);
    if (!context.message.empty() && v.kind == Value::Kind::error)
        context.messages.emplace_back(self, place_of(f) + ": " + error_text(v.error) + ": " + context.message);
    if (v.kind == Value::Kind::number || v.kind == Value::Kind::error || v.kind == Value::Kind::boolean) {
        // Each thread writes only its own formulas' cells, which no formula
        // of the same level reads.
        Cell& c = *at(f.where.sheet, f.where.row, f.where.column);
        c.kind = v.kind;
        if (v.kind == Value::Kind::error) c.error = v.error;
        else c.number = v.number;
        return;
    }
    // Texts and arrays grow the sheet's stores, which the other threads are
    // reading: they are stored once the level is done.
    if (parallel) context.deferred.emplace_back(self, std::move(v));
    else store_result(f, std::move(v), context);
}

void Sheet::store_result(Formula& f, Value v, Context& context) {
    if (v.kind != Value::Kind::array) {
        set_value(*at(f.where.sheet, f.where.row, f.where.column), std::move(v));
    } else if (std::string why = spill(f, v); !why.empty()) {
        context.messages.emplace_back(static_cast<uint32_t>(&f - formulas_.data()), place_of(f) + ": " + why);
    }
}

std::string Sheet::place_of(const Formula& f) const {
    return (pages_.size() > 1 ? names_[static_cast<std::size_t>(f.where.sheet)] + "!" : std::string()) +
           cell_name(f.where.row, f.where.column);
}

std::string Sheet::spill(Formula& f, const Value& result) {
    const CellRef& where = f.where;
    const int row = where.row, column = where.column;
    const std::size_t rows = result.rows(), columns = result.columns();
    bool fits = row + rows <= static_cast<std::size_t>(max_rows) &&
                column + columns <= static_cast<std::size_t>(max_columns) && rows * columns <= max_range_cells;
    for (std::size_t r = 0; fits && r < rows; ++r)
        for (std::size_t c = 0; fits && c < columns; ++c) {
            if (r == 0 && c == 0) continue;
            const Cell* t = at(where.sheet, row + static_cast<int>(r), column + static_cast<int>(c));
            if (t && (t->has_content || t->spilled)) fits = false;
        }
    if (!fits) {
        set_value(*at(where.sheet, row, column), Value::of_error(HostError::spill));
        return "the array result has no room to spill";
    }
    f.spill_rows = static_cast<uint32_t>(rows);
    f.spill_columns = static_cast<uint32_t>(columns);
    for (std::size_t r = 0; r < rows; ++r)
        for (std::size_t c = 0; c < columns; ++c) {
            Cell& t = ensure(where.sheet, row + static_cast<int>(r), column + static_cast<int>(c));
            if (r || c) t.spilled = true;
            set_value(t, result.elements()[r * columns + c]);
        }
    return {};
}

Value Sheet::range_value(const CellRef& a, const CellRef& b) const {
    const std::size_t rows = static_cast<std::size_t>(b.row - a.row) + 1;
    const std::size_t columns = static_cast<std::size_t>(b.column - a.column) + 1;
    if (rows > 0xFFFF || columns > 0xFFFF || rows * columns > max_range_cells) return Value::of_error(HostError::value);
    std::vector<Value> elements(rows * columns);
    for (std::size_t r = 0; r < rows; ++r)
        for (std::size_t c = 0; c < columns; ++c)
            if (const Cell* cell = at(a.sheet, a.row + static_cast<int>(r), a.column + static_cast<int>(c)))
                elements[r * columns + c] = cell_value(*cell);
    return Value::of_array(static_cast<uint32_t>(rows), static_cast<uint32_t>(columns), std::move(elements));
}

Value Sheet::eval(const Node& n, int depth, Context& context) const {
    switch (n.kind) {
        case Node::Kind::number: return Value::of_number(n.number);
        case Node::Kind::boolean: return Value::of_boolean(n.number != 0);
        case Node::Kind::text: return Value::of_text(pool_.texts[n.text]);
        case Node::Kind::omitted: return Value{};
        case Node::Kind::error: return Value::of_error(n.error);
        case Node::Kind::ref: {
            const Cell* c = at(n.first);
            return c ? cell_value(*c) : Value{};
        }
        case Node::Kind::range: return range_value(n.first, n.last());
        case Node::Kind::negate: return negate_value(eval(pool_.args(n)[0], depth + 1, context), context.message);
        case Node::Kind::percent: return percent_value(eval(pool_.args(n)[0], depth + 1, context), context.message);
        case Node::Kind::binary: {
            const Value left = eval(pool_.args(n)[0], depth + 1, context);
            const Value right = eval(pool_.args(n)[1], depth + 1, context);
            return apply_operator(n.op, left, right, context.message);
        }
        case Node::Kind::call: return call_value(n, depth, context);
    }
    return Value::of_error(HostError::value);
}

Value Sheet::call_value(const Node& n, int depth, Context& context) const {
    const Node* args = pool_.args(n);
    const int builtin = pool_.builtin(n);
    const Callable* function = builtin >= 0 ? nullptr : pool_.function(n);
    if (builtin < 0 && !function) return Value::of_error(HostError::name);
    if (builtin == static_cast<int>(Builtin::if_) && n.arg_count >= 1 && n.arg_count <= 3) {
        // Only the branch taken is evaluated.
        bool truth = false;
        HostError error = HostError::value;
        const Value condition = eval(args[0], depth + 1, context);
        if (!truth_of(condition, truth, error)) {
            if (error == HostError::value && context.message.empty())
                context.message = "argument 1 of IF is not a logical value";
            return Value::of_error(error);
        }
        const std::size_t branch = truth ? 1 : 2;
        if (branch >= n.arg_count) return Value::of_boolean(truth);
        const Value v = eval(args[branch], depth + 1, context);
        return v.kind == Value::Kind::empty && args[branch].kind == Node::Kind::omitted ? Value::of_number(0) : v;
    }
    if (builtin == static_cast<int>(Builtin::iferror) && n.arg_count == 2) {
        std::string inner;
        std::swap(inner, context.message);
        Value v = eval(args[0], depth + 1, context);
        // The error it replaces needs no explaining.
        context.message = std::move(inner);
        if (v.kind == Value::Kind::array && v.rows() == 1 && v.columns() == 1) v = Value(v.elements()[0]);
        return v.kind == Value::Kind::error ? eval(args[1], depth + 1, context) : v;
    }
    if (function && n.arg_count > function->arity()) {
        if (context.message.empty())
            context.message = pool_.names[n.text] + " takes " + std::to_string(function->arity()) + " arguments, " +
                              std::to_string(n.arg_count) + " given";
        return Value::of_error(HostError::value);
    }
    const bool reads_ranges = builtin >= 0 && builtin_info(builtin).reads_ranges;
    // Nested calls use the stack above this call's arguments and leave it as
    // they found it.
    std::vector<Value>& stack = context.arguments;
    const std::size_t base = stack.size();
    for (const Node *a = args, *end = a + n.arg_count; a != end; ++a) {
        // Numbers and references to numbers, the usual arguments, go straight
        // onto the stack.
        if (a->kind == Node::Kind::number) {
            stack.push_back(Value::of_number(a->number));
            continue;
        }
        if (a->kind == Node::Kind::ref) {
            const Cell* c = at(a->first);
            if (c && c->kind == Value::Kind::number) {
                stack.push_back(Value::of_number(c->number));
                continue;
            }
            if (reads_ranges) {
                stack.push_back(range_value(a->first, a->first));
                continue;
            }
        }
        stack.push_back(eval(*a, depth + 1, context));
    }
    Value result;
    if (builtin >= 0) {
        result = call_builtin(builtin, stack.data() + base, n.arg_count, context.message);
    } else {
        std::size_t bad = 0;
        result = function->call(stack.data() + base, n.arg_count, &bad);
        if (bad && context.message.empty()) {
            const std::string& names = function->registration().argument_text();
            std::string name;
            std::size_t at = 0;
            for (std::size_t k = 1; k < bad && at != std::string::npos; ++k) at = names.find(',', at + 1);
            if (at != std::string::npos) {
                const std::size_t from = bad == 1 ? 0 : at + 1;
                name = names.substr(from, names.find(',', from) - from);
                while (!name.empty() && name.front() == ' ') name.erase(0, 1);
            }
            context.message = "argument " + std::to_string(bad) + (name.empty() ? "" : " (" + name + ")") + " of " +
                              pool_.names[n.text] + " could not be converted";
        }
    }
    stack.resize(base);
    return result;
}

Value Sheet::cell_value(const Cell& c) const {
    switch (c.kind) {
        case Value::Kind::empty: return Value{};
        case Value::Kind::number: return Value::of_number(c.number);
        case Value::Kind::boolean: return Value::of_boolean(c.number != 0);
        case Value::Kind::error: return Value::of_error(c.error);
        default: return c.payload >= 0 ? payloads_[static_cast<std::size_t>(c.payload)] : Value{};
    }
}

void Sheet::set_value(Cell& c, Value v) {
    c.kind = v.kind;
    c.payload = -1;
    if (v.kind == Value::Kind::number || v.kind == Value::Kind::boolean) {
        c.number = v.number;
    } else if (v.kind == Value::Kind::error) {
        c.error = v.error;
    } else if (v.kind != Value::Kind::empty) {
        c.payload = static_cast<int32_t>(payloads_.size());
        payloads_.push_back(std::move(v));
    }
}

Value Sheet::value(int sheet, int row, int column) const {
    const Cell* c = at(sheet, row, column);
    return c ? cell_value(*c) : Value{};
}

std::string Sheet::formula(int sheet, int row, int column) const {
    const Cell* c = at(sheet, row, column);
    if (!c || !c->has_formula()) return {};
    // A formula's text has the formula's own place among the starts.
    const auto k = static_cast<std::size_t>(c->formula);
    const Formula& f = formulas_[k];
    const auto& text = source_blocks_[f.block];
    // The next formula's text follows in the same block, or the block ends.
    const std::size_t end =
        k + 1 < source_starts_.size() && formulas_[k + 1].block == f.block ? source_starts_[k + 1] : text.size();
    return std::string(text.data() + source_starts_[k], end - source_starts_[k]);
}

void Sheet::result_extent(int sheet, int row, int column, int& rows, int& columns) const {
    const Cell* c = at(sheet, row, column);
    rows = columns = 1;
    if (!c || !c->has_formula()) return;
    rows = formulas_[static_cast<std::size_t>(c->formula)].spill_rows;
    columns = formulas_[static_cast<std::size_t>(c->formula)].spill_columns;
}

bool Sheet::is_spilled(int sheet, int row, int column) const {
    const Cell* c = at(sheet, row, column);
    return c && c->spilled;
}

bool Sheet::has_errors() const {
    // By the rows, whose runs are the cells (a row that moved left its old
    // run behind in its store).
    for (const Page& page : pages_)
        for (const RowSpan& span : page.rows)
            for (const Cell* c = row_cells(span), *end = c + span.size; c != end; ++c)
                if (c->kind == Value::Kind::error) return true;
    return false;
}

int Sheet::rows(int sheet) const {
    const std::vector<RowSpan>& page_rows = pages_[static_cast<std::size_t>(sheet)].rows;
    for (std::size_t r = page_rows.size(); r > 0; --r) {
        const RowSpan& span = page_rows[r - 1];
        for (uint32_t c = 0; c < span.size; ++c)
            if (row_cells(span)[c].kind != Value::Kind::empty) return static_cast<int>(r);
    }
    return 0;
}

int Sheet::columns(int sheet) const {
    uint32_t n = 0;
    for (const RowSpan& span : pages_[static_cast<std::size_t>(sheet)].rows)
        for (uint32_t c = span.size; c > n; --c)
            if (row_cells(span)[c - 1].kind != Value::Kind::empty) {
                n = c;
                break;
            }
    return static_cast<int>(n);
}

std::string Sheet::to_table(int sheet, int digits) const {
    const int nr = rows(sheet), nc = columns(sheet);
    std::vector<std::vector<std::string>> text(static_cast<std::size_t>(nr),
                                               std::vector<std::string>(static_cast<std::size_t>(nc)));
    std::vector<std::size_t> width(static_cast<std::size_t>(nc), 0);
    for (int c = 0; c < nc; ++c) width[static_cast<std::size_t>(c)] = column_name(c).size();
    const std::size_t label = std::to_string(nr).size();
    for (int r = 0; r < nr; ++r)
        for (int c = 0; c < nc; ++c) {
            auto& t = text[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
            const Value v = value(sheet, r, c);
            // The add-ins' error value shows as the number it is, not rounded
            // to -1e+08.
            t = v.kind == Value::Kind::number && kedo::is_error(v.number) ? format_value(v) : format_value(v, digits);
            width[static_cast<std::size_t>(c)] = std::max(width[static_cast<std::size_t>(c)], t.size());
        }
    std::string out(label, ' ');
    for (int c = 0; c < nc; ++c) {
        const std::string name = column_name(c);
        out += "  " + name + std::string(width[static_cast<std::size_t>(c)] - name.size(), ' ');
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    out += '\n';
    for (int r = 0; r < nr; ++r) {
        std::string line = std::to_string(r + 1);
        line.insert(0, label - line.size(), ' ');
        for (int c = 0; c < nc; ++c) {
            const std::string& t = text[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
            const std::size_t pad = width[static_cast<std::size_t>(c)] - t.size();
            line += "  ";
            if (value(sheet, r, c).kind == Value::Kind::text) line += t + std::string(pad, ' ');
            else line += std::string(pad, ' ') + t;
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out += line + '\n';
    }
    return out;
}

// Rows are written in runs, on as many threads as read or evaluated the
// sheet, and the runs then joined into a text of the size they add up to
// (one text grown cell by cell was copied over and over as it doubled).
std::string Sheet::to_csv(int sheet) const {
    const int nr = rows(sheet), nc = columns(sheet);
    constexpr int run = 2048;
    std::vector<std::string> runs(static_cast<std::size_t>((nr + run - 1) / run));
    run_parallel(runs.size(), threads_, [&](std::size_t k) {
        std::string& out = runs[k];
        const int first = static_cast<int>(k) * run;
        for (int r = first; r < std::min(nr, first + run); ++r) {
            for (int c = 0; c < nc; ++c) {
                if (c) out += ',';
                const Cell* cell = at(sheet, r, c);
                if (!cell || cell->kind == Value::Kind::empty) continue;
                if (cell->kind == Value::Kind::number && std::isfinite(cell->number)) {
                    // The usual cell, written where it goes, as format_number does.
                    char digits[32];
                    out.append(digits, std::to_chars(digits, digits + sizeof digits, cell->number).ptr);
                    continue;
                }
                const Value v = cell_value(*cell);
                std::string t = format_value(v);
                const bool quote = v.kind == Value::Kind::text &&
                                   (t.find_first_of(",\"\n\r") != std::string::npos || std::string_view(t) != trim(t) ||
                                    (!t.empty() && t[0] == '='));
                if (quote) {
                    out += '"';
                    for (char ch : t) {
                        if (ch == '"') out += '"';
                        out += ch;
                    }
                    out += '"';
                } else {
                    out += t;
                }
            }
            out += '\n';
        }
    });
    std::size_t size = 0;
    for (const std::string& text : runs) size += text.size();
    std::string out;
    out.reserve(size);
    for (std::string& text : runs) {
        out += text;
        std::string().swap(text);
    }
    return out;
}

}  // namespace kedo::host
